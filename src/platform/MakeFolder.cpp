#include "platform/MakeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qrv {

bool makeFolder(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Each missing level from the top down, so the reason is the one of the
    // level that failed.
    QString sofar;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        sofar += QLatin1Char('/') + part;
        if (QFileInfo(sofar).isDir())
            continue;
        if (::mkdir(QFile::encodeName(sofar).constData(), 0777) != 0 && errno != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (!QFileInfo(sofar).isDir()) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(ENOTDIR)); // a file is in the way
            return false;
        }
    }
    return true;
}

} // namespace qrv
