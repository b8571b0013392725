#include "convert/DataFile.h"

#include <QFile>

#include "convert/AlertController.h"
#include "platform/AtomicFile.h"

namespace qrv {

std::optional<QByteArray> dataFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        AlertController::controller().MsgBoxWithTitle(QStringLiteral("Error to read '%1'").arg(path),
                                                      file.errorString());
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        AlertController::controller().MsgBoxWithTitle(QStringLiteral("Error to read '%1'").arg(path),
                                                      file.errorString());
        return std::nullopt;
    }
    return data;
}

bool writeToFile(const QByteArray& data, const QString& path)
{
    QString error;
    if (writeFileAtomically(path, data, &error))
        return true;
    // A failure is a failure even when the system gave no description.
    if (error.isEmpty())
        error = QStringLiteral("The file could not be written.");
    AlertController::controller().MsgBoxWithTitle(QStringLiteral("Error to write '%1'").arg(path), error);
    return false;
}

} // namespace qrv
