/*
 * Looks up and makes thumbnails in a shared on-disk cache of PNG files. thumbnail() tries valid
 * cache files at the asked size and larger, then a failure marker. Failing both, it makes one from
 * the embedded EXIF thumbnail or a reduced decode and stores it through writeCacheFile(), which
 * writes a temporary file in the target folder and renames it into place. A cache file counts only
 * while its kUriKey and kMTimeKey entries match the file's URI and modification time, so an edited
 * file misses its old entries.
 */
#include "library/ThumbnailProvider.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "imaging/ExifThumbnail.h"
#include "imaging/ImageInfo.h"
#include "platform/Logging.h"

namespace qrv {

namespace {

constexpr char kUriKey[] = "Thumb::URI";
constexpr char kMTimeKey[] = "Thumb::MTime";

QString failureFolderName()
{
    // The version is part of the folder name, so failures recorded under another version are not
    // found and those files are tried again.
    return QStringLiteral("qrv-image-converter-") + QStringLiteral(QRV_VERSION_STRING);
}

QByteArray mtimeText(const QFileInfo& info)
{
    // Whole seconds as decimal text, compared byte for byte with the stored entry.
    return QByteArray::number(info.lastModified().toSecsSinceEpoch());
}

// A cache file that belongs to this version of the file: the right URI and
// modification time. Null otherwise.
QImage validCacheImage(const QString& cachePath, const QByteArray& uri, const QByteArray& mtime)
{
    if (!QFileInfo::exists(cachePath))
        return {};
    // Other programs may put their text after the pixels: read it all first.
    QImageReader reader(cachePath, "png");
    const QImage image = reader.read();
    // A mismatch in either entry means the file changed after the cache file was written; the old
    // cache file is ignored here, not deleted.
    if (image.isNull() || image.text(QLatin1String(kUriKey)).toUtf8() != uri ||
        image.text(QLatin1String(kMTimeKey)).toUtf8() != mtime)
        return {};
    return image;
}

QImage fitted(const QImage& image, int longest)
{
    // Images only shrink: 1024x768 fitted to 256 becomes 256x192, while 200x150 stays as it is.
    if (image.isNull() || (image.width() <= longest && image.height() <= longest))
        return image;
    return image.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Writes `image` as a PNG with the cache's text entries to `path`, readable
// by the user only, appearing whole or not at all.
bool writeCacheFile(const QString& path, QImage image, const QByteArray& uri, const QByteArray& mtime,
                    qint64 fileSize = -1, QSize original = {})
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // The folder is limited to its owner even when it already existed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    image.setText(QLatin1String(kUriKey), QString::fromUtf8(uri));
    image.setText(QLatin1String(kMTimeKey), QString::fromUtf8(mtime));
    if (fileSize >= 0)
        image.setText(QStringLiteral("Thumb::Size"), QString::number(fileSize));
    if (original.isValid()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(original.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(original.height()));
    }
    image.setText(QStringLiteral("Software"),
                  QStringLiteral("QRV Image Converter ") + QStringLiteral(QRV_VERSION_STRING));

    // QTemporaryFile creates its file with mode 0600.
    QTemporaryFile temp(folder + QStringLiteral("/.qrv-thumb-XXXXXX.png"));
    if (!temp.open())
        return false;
    QImageWriter writer(&temp, "png");
    // Qt turns the quality q into the zlib level (100 - q) * 9 / 91: 85 is
    // level 1, the fastest that still compresses. At the default level the
    // deflate of a thumbnail costs a third of the time of the reduced-size
    // decode it was made from, for files only a few percent smaller.
    writer.setQuality(85);
    if (!writer.write(image) || !temp.flush()) {
        qCWarning(lcLibrary) << "cannot write thumbnail" << path << writer.errorString();
        return false;
    }
    temp.close();
    // The temporary file lies in the same folder, so the rename replaces the target in one step.
    // If the rename fails, the temporary file is still removed when temp goes out of scope.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // After the rename the temporary name no longer exists, so auto-removal is turned off.
    temp.setAutoRemove(false);
    return true;
}

} // namespace

int ThumbnailProvider::pixels(Size size)
{
    switch (size) {
    case Size::Normal:
        return 128;
    case Size::Large:
        return 256;
    case Size::XLarge:
        return 512;
    case Size::XXLarge:
        return 1024;
    }
    return 128;
}

QString ThumbnailProvider::folderName(Size size)
{
    switch (size) {
    case Size::Normal:
        return QStringLiteral("normal");
    case Size::Large:
        return QStringLiteral("large");
    case Size::XLarge:
        return QStringLiteral("x-large");
    case Size::XXLarge:
        return QStringLiteral("xx-large");
    }
    return QStringLiteral("normal");
}

ThumbnailProvider::ThumbnailProvider(const QString& cacheRoot)
    : m_root(cacheRoot.isEmpty() ? defaultCacheRoot() : cacheRoot)
{
}

QString ThumbnailProvider::defaultCacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QByteArray ThumbnailProvider::fileUri(const QString& path)
{
    // The path is made absolute first, so relative and absolute spellings of one file get the same
    // URI and cache name.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

static QString md5Name(const QString& path)
{
    // The hex digits of the MD5 of the URI, followed by .png.
    return QString::fromLatin1(
               QCryptographicHash::hash(ThumbnailProvider::fileUri(path), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString ThumbnailProvider::thumbnailPath(const QString& path, Size size) const
{
    return m_root + QLatin1Char('/') + folderName(size) + QLatin1Char('/') + md5Name(path);
}

QString ThumbnailProvider::failurePath(const QString& path) const
{
    return m_root + QStringLiteral("/fail/") + failureFolderName() + QLatin1Char('/') + md5Name(path);
}

QImage ThumbnailProvider::thumbnail(const QString& path, Size size) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QByteArray uri = fileUri(path);
    const QByteArray mtime = mtimeText(info);
    const int longest = pixels(size);

    // Ours or another program's, at this size or a larger one.
    for (int s = int(size); s <= int(Size::XXLarge); ++s) {
        // Sizes run from small to large, so a Large request also accepts x-large and xx-large
        // files, which fitted() scales down.
        const QImage cached = validCacheImage(thumbnailPath(path, Size(s)), uri, mtime);
        if (!cached.isNull())
            return fitted(cached, longest);
    }
    // The failure marker is checked only after every size has missed, so a thumbnail made by
    // another program still wins.
    if (!validCacheImage(failurePath(path), uri, mtime).isNull())
        return {};

    QImage made;
    QSize original;
    const QImage embedded = readExifThumbnail(path);
    // A missing embedded thumbnail is null with width 0, so it always falls through to decoding.
    if (std::max(embedded.width(), embedded.height()) >= longest) {
        made = fitted(embedded, longest);
    } else {
        // The size hint asks the decoder for the fitted size. A 4000x3000 file at 256 gives k =
        // 0.064 and 256x192; images already small enough are asked for at full size.
        const auto request = [longest](QSize full) {
            const double k = double(longest) / std::max(full.width(), full.height());
            return k >= 1.0
                       ? full
                       : QSize(std::max(1, int(full.width() * k + 0.5)), std::max(1, int(full.height() * k + 0.5)));
        };
        QString error;
        const std::unique_ptr<ImageInfo> decoded = IICreateImage(path, true, request, &error);
        if (decoded && !decoded->image.isNull()) {
            made = fitted(decoded->image, longest);
            original = decoded->imageSize; // upright once the orientation is fixed
        } else {
            qCDebug(lcLibrary) << "no thumbnail for" << path << error;
            // A 1x1 transparent PNG carries the URI and time entries as the failure marker, so the
            // file is skipped until its modification time changes.
            QImage marker(1, 1, QImage::Format_ARGB32);
            marker.fill(Qt::transparent);
            writeCacheFile(failurePath(path), marker, uri, mtime);
            return {};
        }
    }
    // Normalising to ARGB32, or RGB32 without alpha, fixes the pixel format of what is written and
    // returned.
    if (made.format() != QImage::Format_ARGB32 && made.format() != QImage::Format_RGB32)
        made = made.convertToFormat(made.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The image is returned even if writing the cache file fails, and only the asked size's folder
    // receives the file.
    writeCacheFile(thumbnailPath(path, size), made, uri, mtime, info.size(), original);
    return made;
}

} // namespace qrv
