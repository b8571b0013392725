/*
 * Loads an image into an ImageInfo record and saves or renders that record through its drawing
 * callbacks. IICreateImage reads the metadata first, so a caller's size request, given in upright
 * terms, can be translated into the stored layout. It then decodes, fills the properties and
 * profile, and optionally turns the pixels upright using EXIF orientation values 1–8. IISaveImage2
 * and IIRenderImage share the same sequence: calcLayout sizes the canvas, then the background
 * callback, the transformed picture and the foreground callback are drawn. Only saving goes on to
 * encode, add metadata and write the file atomically.
 */
#include "imaging/ImageInfo.h"

#include <QFileInfo>
#include <QPainter>
#include <cmath>

#include "imaging/Drawing.h"
#include "imaging/ImageEncoder.h"
#include "imaging/Metadata.h"
#include "platform/AtomicFile.h"

namespace qrv {

// Orientations 5 to 8 involve a quarter turn, so width and height swap.
QSize orientedSize(QSize size, int orientation)
{
    return orientation > 4 && orientation <= 8 ? size.transposed() : size;
}

QImage orientedImage(const QImage& image, int orientation)
{
    QTransform quarter;
    quarter.rotate(90);
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5: // transpose: first stored row becomes the first column
        return image.transformed(quarter).mirrored(true, false);
    case 6: // turned 90° clockwise to display
        return image.transformed(quarter);
    case 7: // transverse
        return image.transformed(quarter).mirrored(false, true);
    case 8: {
        QTransform threeQuarters;
        threeQuarters.rotate(270);
        return image.transformed(threeQuarters);
    }
    default:
        return image;
    }
}

// A missing record, missing key or non-numeric value all give 1, upright.
int32_t IIGetImageOrientation(const ImageInfo& info)
{
    if (!info.properties)
        return 1;
    const QVariant v = info.properties->value(QLatin1String(kPropertyOrientation));
    bool ok = false;
    const int o = v.toInt(&ok);
    return ok ? o : 1;
}

void FixupImageOrientation(ImageInfo& info)
{
    const int32_t o = IIGetImageOrientation(info);
    // The orientation is recorded even when it is out of range and nothing is turned.
    info.orientation = o;
    if (o < 2 || o > 8)
        return; // 1 is upright; other values mean nothing and are left alone
    QImage turned = orientedImage(info.image, o);
    if (turned.isNull())
        return; // out of memory: keep the image as decoded
    info.image = std::move(turned);
    // imageSize is transposed with the pixels so both stay in the same orientation.
    info.imageSize = orientedSize(info.imageSize, o);
}

namespace {

// Decoded facts override whatever the source metadata says about size, depth and colour model; the
// size is the full stored size, not that of a reduced decode.
QVariantMap topLevelProperties(const DecodedImage& decoded, const std::optional<SourceMetadata>& meta)
{
    QVariantMap props = meta ? meta->properties : QVariantMap();
    props.insert(QLatin1String(kPropertyPixelWidth), decoded.fullSize.width());
    props.insert(QLatin1String(kPropertyPixelHeight), decoded.fullSize.height());
    props.insert(QLatin1String(kPropertyDepth), decoded.bitsPerSample);
    props.insert(QLatin1String(kPropertyColorModel), decoded.colorModel);
    if (decoded.image.hasAlphaChannel())
        props.insert(QLatin1String(kPropertyHasAlpha), true);
    const QImage& img = decoded.image;
    // Resolution comes from the decoder only when the metadata gave none: 0.0254 m per inch, so
    // 2835 dots per metre gives 72.
    if (!props.contains(QLatin1String(kPropertyDPIWidth)) && img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
        props.insert(QLatin1String(kPropertyDPIWidth), std::round(img.dotsPerMeterX() * 0.0254));
        props.insert(QLatin1String(kPropertyDPIHeight), std::round(img.dotsPerMeterY() * 0.0254));
    }
    return props;
}

} // namespace

std::unique_ptr<ImageInfo> IICreateImage(const QString& path, bool fixOrientation, const DecodeSizeRequest& request,
                                         QString* error)
{
    const std::optional<SourceMetadata> meta = readMetadata(path);
    int storedOrientation = 1;
    if (meta) {
        bool ok = false;
        storedOrientation = meta->properties.value(QLatin1String(kPropertyOrientation)).toInt(&ok);
        // Missing or out-of-range values are treated as upright.
        if (!ok || storedOrientation < 1 || storedOrientation > 8)
            storedOrientation = 1;
    }
    // The caller's request is in upright terms; the decoder works on the stored layout.
    DecodeSizeRequest storedRequest;
    if (request) {
        const int o = fixOrientation ? storedOrientation : 1;
        // The lambda holds `request` by reference; it is only called inside decodeImageFile below,
        // while this call is still running. With orientation 6 and a stored size of 4000×3000, the
        // caller sees 3000×4000, may ask for 1500×2000, and the decoder then gets 2000×1500.
        storedRequest = [&request, o](QSize full) {
            const QSize want = request(orientedSize(full, o));
            // An invalid answer means full size and passes through untouched.
            return want.isValid() ? orientedSize(want, o) : want;
        };
    }
    std::optional<DecodedImage> decoded = decodeImageFile(path, storedRequest, error);
    if (!decoded)
        return nullptr;

    auto info = std::make_unique<ImageInfo>();
    info->properties = topLevelProperties(*decoded, meta);
    info->image = std::move(decoded->image);
    info->imageSize = decoded->fullSize;
    info->sourceColorModel = decoded->colorModel;
    if (meta) {
        info->metadata = meta->packet;
        info->iccProfile = meta->iccProfile;
    }
    if (decoded->pixelProfile) // the decoder changed the colour space (CMYK became sRGB)
        info->iccProfile = *decoded->pixelProfile;
    // Without fixing, orientation is forced to 1 so later code treats the stored layout as
    // upright.
    if (fixOrientation)
        FixupImageOrientation(*info);
    else
        info->orientation = 1;
    info->orientationFixed = fixOrientation;
    return info;
}

std::optional<DecodedImage> loadRawImage(const QString& path, const DecodeSizeRequest& request)
{
    return decodeCameraRaw(path, request);
}

// Applies the offset, then rotation and scale about the centre of `rect`, and draws the picture in
// a box of info.imageSize centred on `rect`, whatever the pixel size of info.image.
void IIDrawImageTransformed(const ImageInfo& info, QPainter& context, const QRectF& rect)
{
    context.save();
    context.translate(info.offsetX, info.offsetY);
    const QPointF centre = rect.center();
    context.translate(centre);
    context.rotate(info.rotation);
    context.translate(-centre);
    context.translate(centre);
    context.scale(info.scaleX, info.scaleY);
    context.translate(-centre);
    const double iw = info.imageSize.width();
    const double ih = info.imageSize.height();
    drawImageInRect(context, QRectF(rect.x() + (rect.width() - iw) / 2, rect.y() + (rect.height() - ih) / 2, iw, ih),
                    info.image);
    context.restore();
}

// Matching is on the exact lower-case suffix; any suffix not listed here maps to JPEG.
QString GetImageTypeFromPath(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp"))
        return QLatin1String(kUTTypeBMP);
    if (ext == QLatin1String("png"))
        return QLatin1String(kUTTypePNG);
    if (ext == QLatin1String("gif"))
        return QLatin1String(kUTTypeGIF);
    if (ext == QLatin1String("tif"))
        return QLatin1String(kUTTypeTIFF);
    return QLatin1String(kUTTypeJPEG);
}

namespace {

// The drawing passes of a save on a canvas of the record's layout: the
// background pass and the picture (unless the canvas already holds it), then
// the foreground pass.
void drawOnCanvas(ImageInfo& info, QImage& canvas, const QRectF& imageRect, bool drawPicture)
{
    QPainter painter;
    beginCanvasPainting(painter, canvas);
    const QRectF canvasRect(0, 0, canvas.width(), canvas.height());
    // When the canvas already holds the picture, the background pass is skipped too, since it
    // would paint over the picture.
    if (drawPicture) {
        if (info.beforeDraw)
            info.beforeDraw(painter, canvasRect, imageRect, info.userData);
        IIDrawImageTransformed(info, painter, imageRect);
    }
    if (info.afterDraw)
        info.afterDraw(painter, canvasRect, imageRect, info.userData);
    painter.end();
}

} // namespace

bool IISaveImage2(ImageInfo& info, const QString& path, int64_t width, int64_t height, const QString& type,
                  bool withMetadata, const std::optional<QVariantMap>& tiffOptions, QString* error)
{
    // The checks keep the int32 conversions below exact.
    if (info.image.isNull() || path.isEmpty() || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;

    CanvasFormat format;
    format.alpha = info.image.hasAlphaChannel();
    EncodeRequest request;
    request.type = type;
    request.quality = info.quality;
    request.grayscale = info.sourceColorModel == QLatin1String("Gray");

    if (tiffOptions && type == QLatin1String(kUTTypeTIFF)) {
        const int bits = tiffOptions->value(QStringLiteral("bits")).toInt();
        const int compression = tiffOptions->value(QStringLiteral("Compression")).toInt();
        int byteOrder = tiffOptions->value(QStringLiteral("byteOrder")).toInt();
        TiffWriteOptions tiff;
        if (bits == 16) {
            // 32-bit word orders become their 16-bit counterparts.
            if (byteOrder == 16384)
                byteOrder = 12288;
            else if (byteOrder == 8192)
                byteOrder = 4096;
            format.bits = 16;
        } else if (bits == 32) {
            format.bits = 32;
        } else {
            byteOrder = 0; // 8-bit samples have no byte order
        }
        tiff.bits = format.bits;
        // Each pair of orders collapses to one value: 8192 and 4096 become 8192, 16384 and 12288
        // become 16384, and anything else becomes 0.
        tiff.byteOrder = (byteOrder == 8192 || byteOrder == 4096)     ? 8192
                         : (byteOrder == 16384 || byteOrder == 12288) ? 16384
                                                                      : 0;
        // A negative compression value falls back to 1.
        tiff.compression = compression >= 0 ? compression : 1;
        request.tiff = tiff;
    }

    int32_t W = int32_t(width);
    int32_t H = int32_t(height);
    QRectF imageRect(0, 0, W, H);
    // The layout callback may change the canvas size and where the picture goes, so the reuse test
    // below uses its results.
    if (info.calcLayout)
        info.calcLayout(&W, &H, &imageRect, info.userData);

    // An opaque picture drawn 1:1 over the whole canvas hides everything the
    // background pass could draw; when the record's pixels are not needed
    // again they can serve as the canvas, which halves the memory of
    // full-size conversions of large photos.
    const bool reusePixels = info.releaseImageOnSave && !info.image.hasAlphaChannel() &&
                             info.image.format() == qImageFormat(format) && info.image.size() == QSize(W, H) &&
                             info.imageSize == QSize(W, H) && imageRect == QRectF(0, 0, W, H) && info.rotation == 0.0 &&
                             info.offsetX == 0.0 && info.offsetY == 0.0;
    // After the move the record holds no pixels; this only happens when releaseImageOnSave allowed
    // it.
    QImage canvas = reusePixels ? std::move(info.image) : createCanvas(W, H, format);
    if (canvas.isNull())
        return false;
    // The output keeps the picture's resolution (written into JPEG and TIFF headers).
    if (info.image.dotsPerMeterX() > 0 && info.image.dotsPerMeterY() > 0 && !reusePixels) {
        canvas.setDotsPerMeterX(info.image.dotsPerMeterX());
        canvas.setDotsPerMeterY(info.image.dotsPerMeterY());
    }
    drawOnCanvas(info, canvas, imageRect, !reusePixels);

    QByteArray bytes;
    if (!encodeCanvas(canvas, request, &bytes))
        return false;
    canvas = QImage(); // release the pixels before the metadata pass

    MetadataToWrite metadata;
    metadata.iccProfile = info.iccProfile; // the profile belongs to the pixels, not to the optional metadata
    if (withMetadata) {
        metadata.packet = info.metadata.get();
        // Orientation is reset only when the pixels were actually turned upright on load.
        metadata.resetOrientation = info.orientationFixed && info.orientation != 1;
        metadata.pixelWidth = W;
        metadata.pixelHeight = H;
    }
    // The result is ignored: on failure the encoded image is still written, without metadata.
    addMetadata(&bytes, type, metadata);
    QString writeError;
    if (writeFileAtomically(path, bytes, &writeError, info.outputClaim))
        return true;
    if (error)
        *error = writeError;
    return false;
}

void ImageInfoRelease(std::unique_ptr<ImageInfo>& info)
{
    info.reset();
}

// Uses the same layout and drawing passes as saving, but always on a new canvas with alpha, and
// returns it without encoding.
QImage IIRenderImage(ImageInfo& info, int64_t width, int64_t height)
{
    if (info.image.isNull() || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return {};
    int32_t W = int32_t(width);
    int32_t H = int32_t(height);
    QRectF imageRect(0, 0, W, H);
    if (info.calcLayout)
        info.calcLayout(&W, &H, &imageRect, info.userData);
    CanvasFormat format;
    format.alpha = true; // room a frame adds stays see-through
    QImage canvas = createCanvas(W, H, format);
    if (canvas.isNull())
        return {};
    drawOnCanvas(info, canvas, imageRect, true);
    return canvas;
}

} // namespace qrv
