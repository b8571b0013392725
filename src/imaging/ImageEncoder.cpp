/*
 * Turns a finished canvas into the bytes of one output format and then adds metadata to those
 * bytes. encodeCanvas chooses by type identifier: TIFF through encodeTiff with its write options,
 * PNG and BMP through Qt's writer after eightBit normalises the pixels, GIF through encodeGif, and
 * any other type as JPEG. addMetadata must run on the already encoded bytes; it only acts for
 * JPEG, TIFF and PNG, and hands the packet, profile and edits to embedMetadata.
 */
#include "imaging/ImageEncoder.h"

#include <QBuffer>
#include <QImageWriter>

#include "imaging/GifCodec.h"
#include "imaging/ImageInfo.h"
#include "imaging/JpegCodec.h"
#include "imaging/Metadata.h"

namespace qrv {

namespace {

bool encodeWithQt(const QImage& image, const char* format, QByteArray* out)
{
    // The buffer writes straight into *out, so the writer's output needs no copy.
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image);
}

QImage eightBit(const QImage& canvas, bool grayscale)
{
    // Grey is written only when there is no alpha; grey with alpha stays in a colour format.
    if (grayscale && !canvas.hasAlphaChannel())
        return canvas.convertToFormat(QImage::Format_Grayscale8);
    // Formats that are already 32-bit RGB are passed through without conversion.
    if (canvas.depth() == 32 && (canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32 ||
                                 canvas.format() == QImage::Format_ARGB32_Premultiplied))
        return canvas;
    return canvas.convertToFormat(canvas.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

} // namespace

bool typeCarriesMetadata(const QString& type)
{
    return type == QLatin1String(kUTTypeJPEG) || type == QLatin1String(kUTTypeTIFF) ||
           type == QLatin1String(kUTTypePNG);
}

bool encodeCanvas(const QImage& canvas, const EncodeRequest& request, QByteArray* out)
{
    out->clear();
    if (canvas.isNull())
        return false;
    bool ok = false;
    if (request.type == QLatin1String(kUTTypeTIFF)) {
        TiffWriteOptions options = request.tiff.value_or(TiffWriteOptions());
        options.grayscale = request.grayscale;
        ok = encodeTiff(canvas, options, out);
    } else if (request.type == QLatin1String(kUTTypePNG)) {
        QImage image = eightBit(canvas, request.grayscale);
        // PNG and BMP store unpremultiplied alpha, so premultiplied pixels are converted before
        // writing.
        if (image.format() == QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32);
        ok = encodeWithQt(image, "png", out);
    } else if (request.type == QLatin1String(kUTTypeGIF)) {
        ok = encodeGif(canvas, out);
    } else if (request.type == QLatin1String(kUTTypeBMP)) {
        QImage image = eightBit(canvas, false);
        if (image.format() == QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32);
        ok = encodeWithQt(image, "bmp", out);
    } else {
        // The 0..1 quality is rounded to 0..100, for example 0.856 gives 85.6 + 0.5 = 86.1, which
        // truncates to 86.
        const int quality = int(request.quality * 100.0 + 0.5);
        ok = encodeJpeg(eightBit(canvas, request.grayscale), quality, out);
    }
    // Cleared on failure so a caller never sees partial bytes.
    if (!ok)
        out->clear();
    return ok;
}

bool addMetadata(QByteArray* encoded, const QString& type, const MetadataToWrite& metadata)
{
    // Formats that cannot carry metadata count as a success with nothing done.
    if (!typeCarriesMetadata(type))
        return true;
    if (!metadata.packet && metadata.iccProfile.isEmpty())
        return true;
    MetadataEdits edits;
    edits.resetOrientation = metadata.resetOrientation;
    edits.pixelWidth = metadata.pixelWidth;
    edits.pixelHeight = metadata.pixelHeight;
    // PNG is the remaining case, because typeCarriesMetadata has already passed.
    const MetadataTarget target = type == QLatin1String(kUTTypeJPEG)   ? MetadataTarget::Jpeg
                                  : type == QLatin1String(kUTTypeTIFF) ? MetadataTarget::Tiff
                                                                       : MetadataTarget::Png;
    return embedMetadata(encoded, target, metadata.packet, metadata.iccProfile, edits);
}

} // namespace qrv
