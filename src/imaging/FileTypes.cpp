/*
 * Holds the fixed extension list for the open panel and a set of decodable extensions, built on
 * first use in lower and upper case, which the path checks consult. SupportFileAtPath keys a path
 * by its suffix, or by its whole name when it has none, and looks the key up case-sensitively;
 * IsPNGFileAtPath adds a case-insensitive png test on top of that.
 */
#include "imaging/FileTypes.h"

#include <QFileInfo>
#include <QSet>

#include "imaging/ImageDecoder.h"

namespace qrv {

const QStringList& supportedTypes()
{
    static const QStringList types = {
        QStringLiteral("jpg"),   QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("bmp"),
        QStringLiteral("png"),   QStringLiteral("gif"),  QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("pict"),  QStringLiteral("pct"),  QStringLiteral("pic"), QStringLiteral("icns"),
        QStringLiteral("ico"),   QStringLiteral("dng"),  QStringLiteral("cr2"), QStringLiteral("crw"),
        QStringLiteral("fpx"),   QStringLiteral("fpix"), QStringLiteral("raf"), QStringLiteral("dcr"),
        QStringLiteral("ptng"),  QStringLiteral("pnt"),  QStringLiteral("mac"), QStringLiteral("mrw"),
        QStringLiteral("nef"),   QStringLiteral("orf"),  QStringLiteral("exr"), QStringLiteral("psd"),
        QStringLiteral("hdr"),   QStringLiteral("sgi"),  QStringLiteral("srf"), QStringLiteral("tga"),
        QStringLiteral("targa"), QStringLiteral("xbm")};
    return types;
}

const QStringList& imageUnfilteredFileTypes()
{
    // Built once from the decoders' own extensions plus aliases and extra raw and Photoshop types.
    static const QStringList types = [] {
        QStringList lower = decodableExtensions();
        lower << QStringLiteral("jpe") << QStringLiteral("tiff") << QStringLiteral("jpeg") << QStringLiteral("arw")
              << QStringLiteral("rw2") << QStringLiteral("pef") << QStringLiteral("cr3") << QStringLiteral("nrw")
              << QStringLiteral("raw") << QStringLiteral("psb");
        // Duplicates are dropped before the upper-case copies are added, so each type appears once
        // per case; mixed case such as "Jpg" is in neither half.
        lower.removeDuplicates();
        QStringList all = lower;
        for (const QString& t : lower)
            all << t.toUpper();
        return all;
    }();
    return types;
}

QString fileTypeKey(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Example: "photo.JPG" gives "JPG" and "a.tar.gz" gives "gz", since only the last suffix
    // counts; "iTunesArtwork" gives its whole name.
    return suffix.isEmpty() ? info.fileName() : suffix;
}

bool SupportFileAtPath(const QString& path)
{
    const QString key = fileTypeKey(path);
    if (key == QLatin1String("iTunesArtwork"))
        return true;
    // The lookup set is built once, on the first call, from the list above.
    static const QSet<QString> types(imageUnfilteredFileTypes().cbegin(), imageUnfilteredFileTypes().cend());
    return types.contains(key);
}

bool IsPNGFileAtPath(const QString& path)
{
    if (!SupportFileAtPath(path))
        return false;
    const QString key = fileTypeKey(path);
    // "PNG" passes the first check through the upper-case list, while "Png" has already failed
    // there, so the lowering here only matters for the two listed cases.
    return key == QLatin1String("iTunesArtwork") || key.toLower() == QLatin1String("png");
}

} // namespace qrv
