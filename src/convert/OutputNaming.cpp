/*
 * Builds output paths for a conversion job. The folder setting may start with a placeholder that
 * is replaced by each source's own folder. The file name comes from one of three rules chosen by
 * number. OutputNamingRules reads the settings once, so the job and its dry run pass the same
 * values to GetNewFile().
 */
#include "convert/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "convert/Settings.h"

namespace qrv {

QString originalPathTemplate()
{
    return QStringLiteral("<SourceFilePath>");
}

QString outputFolderFor(const QString& folderSetting, const QString& sourcePath)
{
    // A setting without the placeholder at its start is used exactly as written.
    if (!folderSetting.startsWith(originalPathTemplate()))
        return folderSetting;
    QString folder = folderSetting;
    // Example: the setting "<SourceFilePath>/../out" with the source "/p/q/a.jpg" gives
    // "/p/q/../out", which cleanPath turns into "/p/out".
    folder.replace(originalPathTemplate(), QFileInfo(sourcePath).absolutePath());
    return QDir::cleanPath(folder);
}

QString resolveOutputFolder(const QString& folderSetting, const QString& sourcePath)
{
    const QString folder = outputFolderFor(folderSetting, sourcePath);
    // Only a folder built from the placeholder is created. A fixed folder is returned even when it
    // is missing.
    if (folderSetting.startsWith(originalPathTemplate()) && !QFileInfo::exists(folder))
        QDir().mkpath(folder); // a failure shows up as a failed save
    return folder;
}

bool isUsableOutputFolderSetting(const QString& folderSetting)
{
    // indexOf() gives -1 when the placeholder is absent and 0 when it leads, and both are
    // accepted. "x/<SourceFilePath>" gives 2 and is refused.
    return folderSetting.indexOf(originalPathTemplate()) <= 0;
}

namespace {
QString join(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}
} // namespace

QString GenerateNewFileWithFileTitle(const QString& source, const QString& folder, const QString& ext)
{
    const QString last = QFileInfo(source).fileName();
    // A dot is only taken as an extension at index 1 or later, so ".profile" stays whole.
    // "a.tar.gz" becomes "a.tar", since only the last extension is dropped.
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    // "photo.jpeg" → "photo"; a name without an extension stays whole.
    const QString title = dot > 0 ? last.left(dot) : last;
    return join(folder, QStringLiteral("%1.%2").arg(title, ext));
}

QString GenerateNewFileWithFileName(const QString& source, const QString& folder, const QString& ext)
{
    // The whole name is kept, extension included, so "photo.jpeg" with "png" becomes
    // "photo.jpeg.png".
    return join(folder, QStringLiteral("%1.%2").arg(QFileInfo(source).fileName(), ext));
}

QString GenerateNewFileWithPrefix(const QString& prefix, const QString& folder, int32_t total, int32_t number,
                                  const QString& ext)
{
    // Width of the number: the decimal digits of the total.
    int digits = 1;
    // For a total of 120 the loop goes 120→12→1, giving a width of 3, so number 7 becomes "007". A
    // total of 0 or below gives width 1. arg() pads to the width but never cuts a longer number.
    for (int64_t t = total; t >= 10; t /= 10)
        ++digits;
    const QString num = QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
    return join(folder, prefix + num + QLatin1Char('.') + ext);
}

QString fileTemplateProblem(const QString& prefix)
{
    if (prefix.contains(QLatin1Char('/')))
        return QStringLiteral("it contains '/', which would put files outside the output folder");
    if (prefix.contains(QChar(0)))
        return QStringLiteral("it contains a NUL character");
    // Room for ten digits of number and a four-letter extension in a file
    // name of 255 bytes.
    if (QFile::encodeName(prefix).size() > 255 - 10 - 5)
        return QStringLiteral("it is too long for a file name");
    // Reached only when all checks pass, an empty prefix included. The length limit counts encoded
    // bytes (at most 240), so a non-ASCII prefix reaches it with fewer characters.
    return {};
}

QString GetNewFile(int filenameRule, const QString& source, const QString& folder, const QString& prefix,
                   const QString& ext, int32_t total, int32_t current)
{
    // Rule 1 and any unknown value both use the full source name, which matches the struct's
    // default of 1.
    switch (filenameRule) {
    case 0:
        return GenerateNewFileWithFileTitle(source, folder, ext);
    case 2:
        return GenerateNewFileWithPrefix(prefix, folder, total, current, ext);
    default:
        return GenerateNewFileWithFileName(source, folder, ext);
    }
}

OutputNamingRules OutputNamingRules::fromSettings(const Settings& settings, int32_t total)
{
    OutputNamingRules rules;
    rules.folderSetting = settings.outputPath();
    // false drops the dot, because the generators add "." themselves.
    rules.extension = settings.getOutputFormatExt(false);
    rules.prefix = settings.fileTemplate();
    rules.filenameRule = settings.filenameRule();
    rules.total = total;
    return rules;
}

} // namespace qrv
