/*
 * Small helpers over strings and the file system: blank tests, null to empty, upper-case UUID
 * text, readable byte counts, and path checks that differ in whether links are followed.
 * incramentFilePathIfExists tries numberedFilePath candidates with n = 1, 2, 3 … against a
 * predicate, by default itemExistsAtPath, so a dangling link also blocks a name.
 */
#include "convert/StringHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <sys/stat.h>

namespace qrv {

bool IsEmpty(const QString& s)
{
    return s.trimmed().isEmpty();
}

QString safeString(const QString& s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString CapacityString(uint64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("0");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes <= 1023)
        return QStringLiteral("%1 bytes").arg(bytes);
    // 1024 is the first value shown in KB: 1536 bytes gives 1536 / 1024 = 1.50, so "1.50 KB"; MB
    // and GB follow with two decimals.
    if (bytes < 1048576ull)
        return QString::asprintf("%.2f KB", double(bytes) / 1024.0);
    if (bytes < 1073741824ull)
        return QString::asprintf("%.2f MB", double(bytes) / 1048576.0);
    return QString::asprintf("%.2f GB", double(bytes) / 1073741824.0);
}

bool IsFolderAtPath(const QString& path)
{
    const QFileInfo info(path);
    // isDir follows links, so the link test keeps a link to a folder from counting.
    return !info.isSymLink() && info.isDir();
}

qint64 fileSizeAtPath(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool copyFile(const QString& source, const QString& target, QString* error)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder for '%1'.").arg(target);
        return false;
    }
    QFile in(source);
    if (!in.copy(target)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    return true;
}

bool fileExistsAtPath(const QString& path)
{
    const QFileInfo info(path);
    // exists follows links and is false for a dangling one, so isSymLink is checked too; isDir
    // also follows links, which leaves out a link to a folder.
    return (info.exists() || info.isSymLink()) && !info.isDir();
}

QString numberedFilePath(const QString& path, quint32 number)
{
    const QFileInfo info(path);
    const QString ext = info.suffix();
    // The suffix is what follows the last dot of the file name: "a/photo.tar.gz" with number 2
    // gives stem "a/photo.tar" and "a/photo.tar (2).gz".
    const QString stem = ext.isEmpty() ? path : path.left(path.size() - ext.size() - 1);
    QString candidate = stem + QStringLiteral(" (%1)").arg(number);
    if (!ext.isEmpty())
        candidate += QLatin1Char('.') + ext;
    return candidate;
}

QString incramentFilePathIfExists(const QString& path)
{
    return incramentFilePathIfExists(path, [](const QString& p) { return itemExistsAtPath(p); });
}

QString incramentFilePathIfExists(const QString& path, const std::function<bool(const QString&)>& taken)
{
    if (path.isNull())
        return {};
    if (!taken(path))
        return path;
    for (quint32 n = 1;; ++n) {
        QString candidate = numberedFilePath(path, n);
        if (!taken(candidate))
            return candidate;
    }
}

bool itemExistsAtPath(const QString& path)
{
    struct stat st;
    // lstat looks at the link itself, not its target.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace qrv
