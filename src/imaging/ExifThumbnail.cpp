/*
 * Reads a file's embedded EXIF thumbnail and its orientation with Exiv2 while holding the
 * process-wide Exiv2 lock, then decodes and turns the thumbnail upright after the lock is
 * released. Only the raw bytes and the orientation leave the locked block, so Qt decoding does not
 * hold up other Exiv2 callers. Any Exiv2 exception, unreadable file or refused container type
 * yields a null image.
 */
#include "imaging/ExifThumbnail.h"

#include <QFile>

#include "imaging/Exiv2Session.h"
#include "imaging/ImageInfo.h"

namespace qrv {

QImage readExifThumbnail(const QString& path)
{
    QByteArray bytes;
    int orientation = 1;
    {
        const auto lock = lockExiv2();
        try {
            Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
            // Opening once checks that the file can be read; getType then sniffs the type so
            // refused containers are turned away before any parser runs.
            if (io->open() != 0)
                return {};
            io->close();
            if (!metadata::isReadableImageType(Exiv2::ImageFactory::getType(*io)))
                return {};
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
            if (!image.get())
                return {};
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            const auto entry = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            // A missing or empty orientation tag leaves the default 1, which means no rotation.
            if (entry != exif.end() && entry->count() > 0)
                orientation = int(entry->toLong());
            const Exiv2::ExifThumbC thumb(exif);
            const Exiv2::DataBuf data = thumb.copy();
            // An empty buffer means the file has no thumbnail, which ends in a null image below.
            if (data.pData_ && data.size_ > 0)
                bytes = QByteArray(reinterpret_cast<const char*>(data.pData_), qsizetype(data.size_));
        } catch (...) {
            return {};
        }
    }
    if (bytes.isEmpty())
        return {};
    const QImage decoded = QImage::fromData(bytes);
    // Bytes Qt cannot decode give a null image; otherwise the thumbnail is rotated by the
    // orientation read above.
    return decoded.isNull() ? QImage() : orientedImage(decoded, orientation);
}

} // namespace qrv
