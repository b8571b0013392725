/*
 * Decides whether a file is an image by its name, then by the file itself, then by its header.
 * hasDecodableType matches the name's MIME types against a set built once from the decoders'
 * extensions, and isImageFile adds the on-disk checks and a probe.
 */
#include "library/ImageFileCheck.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include "imaging/FileTypes.h"
#include "imaging/ImageDecoder.h"
#include "library/ImportWalk.h"

namespace qrv {

namespace {

const QSet<QString>& decodableTypeSet()
{
    // Each decoder extension is mapped through a dummy name "x.<ext>" in lower case, since the
    // database matches file names, not bare extensions.
    static const QSet<QString> types = [] {
        const QMimeDatabase db;
        QSet<QString> set;
        for (const QString& ext : imageUnfilteredFileTypes())
            for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + ext.toLower()))
                set.insert(t.name());
        return set;
    }();
    return types;
}

} // namespace

QStringList decodableMimeTypes()
{
    // QSet has no fixed order, hence the sort.
    QStringList list(decodableTypeSet().cbegin(), decodableTypeSet().cend());
    list.sort();
    return list;
}

bool hasDecodableType(const QString& path)
{
    const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(QFileInfo(path).fileName());
    if (types.isEmpty()) {
        // A name the desktop's database does not know: our decoders' own
        // list of extensions stands in for it (it also knows the
        // extension-less "iTunesArtwork").
        return hasImageFileName(path);
    }
    const QSet<QString>& decodable = decodableTypeSet();
    for (const QMimeType& t : types) {
        if (decodable.contains(t.name()))
            return true;
        // A type with a decodable ancestor also counts, so a subtype of a decodable type passes.
        for (const QString& ancestor : t.allAncestors())
            if (decodable.contains(ancestor))
                return true;
    }
    return false;
}

bool isImageFile(const QString& path)
{
    // The name test goes first, so a non-image name never costs a stat or a file open.
    if (!hasDecodableType(path))
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return probeImageFile(path).has_value();
}

bool isPNGFileName(const QString& path)
{
    const QString key = fileTypeKey(path);
    return key == QLatin1String("iTunesArtwork") || key.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

} // namespace qrv
