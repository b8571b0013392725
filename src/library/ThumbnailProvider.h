// ThumbnailProvider: thumbnails for the library browser, shared with the
// desktop's other programs through the freedesktop thumbnail cache
// ($XDG_CACHE_HOME/thumbnails). A thumbnail is a PNG named by the MD5 of the
// file's URI in the folder of its size, and is valid while its Thumb::URI
// and Thumb::MTime match the file. Valid thumbnails any program wrote are
// used as they are; on a miss the thumbnail is made (the embedded EXIF
// thumbnail when it is big enough, else a reduced-size decode, turned
// upright) and written for the others. A file that cannot be thumbnailed is
// recorded under fail/ so that it is not tried again until it changes.
//
// Threading: the provider holds no mutable state; any number of threads may
// call one instance at once (files appear whole through a rename).
#pragma once

#include <QImage>
#include <QString>

namespace qrv {

class ThumbnailProvider {
public:
    // The sizes of the cache: the folder name and the longest side.
    enum class Size { Normal, Large, XLarge, XXLarge };
    static int pixels(Size size);
    static QString folderName(Size size);

    // `cacheRoot` holds normal/, large/, ...; empty: defaultCacheRoot().
    explicit ThumbnailProvider(const QString& cacheRoot = {});
    // $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails).
    static QString defaultCacheRoot();
    QString cacheRoot() const { return m_root; }

    // The thumbnail of `path` fitted into the size (never enlarged), from
    // the cache or made and stored; null when the file cannot be read as an
    // image (or failed before and has not changed since).
    QImage thumbnail(const QString& path, Size size) const;

    // Where the cache keeps the thumbnail of `path` at `size`, and the
    // record of a failure to make one.
    QString thumbnailPath(const QString& path, Size size) const;
    QString failurePath(const QString& path) const;
    // The URI the cache names files by (file:// and percent-encoded).
    static QByteArray fileUri(const QString& path);

private:
    QString m_root;
};

} // namespace qrv
