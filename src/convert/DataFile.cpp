#include "convert/DataFile.h"

#include <QFile>
#include <QSaveFile>

#include "convert/AlertController.h"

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
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(data) != data.size()) {
        error = file.errorString();
        file.cancelWriting();
        file.commit();
    } else if (!file.commit()) {
        error = file.errorString();
    } else {
        return true;
    }
    // A failure is a failure even when the system gave no description.
    if (error.isEmpty())
        error = QStringLiteral("The file could not be written.");
    AlertController::controller().MsgBoxWithTitle(QStringLiteral("Error to write '%1'").arg(path), error);
    return false;
}

} // namespace qrv
