#include "convert/DataFile.h"

#include <QFile>
#include <algorithm>

#include "platform/AlertController.h"
#include "platform/AtomicFile.h"

namespace qrv {

std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxSize, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QString tooLarge =
        QStringLiteral("The file is larger than %1 bytes, more than a definition file holds.").arg(maxSize);
    // A regular file says its size: a larger one is refused unread.
    if (!file.isSequential() && file.size() > maxSize) {
        *error = tooLarge;
        return std::nullopt;
    }
    // Pipes, devices and files that grow while being read are read up to one
    // byte past the limit, never further.
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), maxSize + 1 - data.size());
        const qint64 got = file.read(chunk, want);
        if (got < 0) {
            *error = file.errorString();
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.append(chunk, got);
        if (data.size() > maxSize) {
            *error = tooLarge;
            return std::nullopt;
        }
    }
    return data;
}

std::optional<QByteArray> dataFromFile(const QString& path, qint64 maxSize)
{
    QString error;
    std::optional<QByteArray> data = readBoundedFile(path, maxSize, &error);
    if (!data)
        AlertController::controller().MsgBoxWithTitle(QStringLiteral("Error to read '%1'").arg(path), error);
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
