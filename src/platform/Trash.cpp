#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

#include "platform/Logging.h"

namespace qrv {

namespace {

QString canonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// Whether `folder` is a trash of the freedesktop.org layout: the home trash,
// "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid".
bool isTrashFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString uid = QString::number(::getuid());
    if (canonicalFolder(folder) == canonicalFolder(homeTrashPath()))
        return true;
    if (info.fileName() == QStringLiteral(".Trash-") + uid)
        return true;
    return info.fileName() == uid && QFileInfo(info.absolutePath()).fileName() == QLatin1String(".Trash");
}

} // namespace

QString homeTrashPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

bool moveToTrash(const QString& path, QString* pathInTrash)
{
    const QString home = homeTrashPath();
    // The home trash is made when it is missing, as the trash's rules ask; a
    // home trash that cannot be made must not let Qt fall back to the
    // working folder.
    if (!QDir().mkpath(home + QStringLiteral("/files")) || !QDir().mkpath(home + QStringLiteral("/info"))) {
        qCWarning(lcPlatform) << "no trash folder at" << home;
        return false;
    }
    QString moved;
    if (!QFile::moveToTrash(path, &moved))
        return false;
    const QFileInfo landed(moved);
    const QString trash = landed.absolutePath(); // ".../files"
    if (QFileInfo(trash).fileName() == QLatin1String("files") && isTrashFolder(QFileInfo(trash).absolutePath())) {
        if (pathInTrash)
            *pathInTrash = moved;
        return true;
    }
    // Not a trash: put it back and drop the record written beside it.
    qCWarning(lcPlatform) << "moving to the trash put" << path << "at" << moved << "; moved back";
    QFile::remove(QFileInfo(trash).absolutePath() + QStringLiteral("/info/") + landed.fileName() +
                  QStringLiteral(".trashinfo"));
    if (!QFile::rename(moved, path))
        qCWarning(lcPlatform) << "could not move" << moved << "back to" << path;
    return false;
}

} // namespace qrv
