/*
 * Drives one image through a job. load decodes a file, with camera-raw decoding as the fallback,
 * or setImage adopts pixels already in memory. The resize methods then set the output size and the
 * record's scale, and save or render hand the record to IISaveImage2 or IIRenderImage. Before each
 * of those two calls, the record's three hooks are pointed at this class's static passes, with the
 * wrapper as user data, so layout and drawing run over the add-ons in list order. The helpers at
 * the end build decode-size callbacks that let a decoder stop at a reduced scale, with a margin
 * above the output size.
 */
#include "imaging/ImageWrapper.h"

#include <QPainter>
#include <cmath>

#include "imaging/ResizeGeometry.h"
#include "platform/AtomicFile.h"

namespace qrv {

ImageWrapper::ImageWrapper() = default;
ImageWrapper::~ImageWrapper() = default;

bool ImageWrapper::load(const QString& path, bool fixupOrientation)
{
    // The old record goes first, so a failed load leaves nothing loaded rather than the previous
    // image.
    ImageInfoRelease(m_imgInfo);
    QString error;
    m_imgInfo = IICreateImage(path, fixupOrientation, m_decodeRequest, &error);
    if (!m_imgInfo) {
        // The raw path gets the same decode-size request but yields no properties or metadata, so
        // orientation stays 1 and nothing is turned upright even when fixupOrientation is set.
        if (std::optional<DecodedImage> raw = loadRawImage(path, m_decodeRequest)) {
            // A raw record: no metadata, no orientation work, quality 0.
            auto info = std::make_unique<ImageInfo>();
            info->image = std::move(raw->image);
            // imageSize is the full size rather than the decoded pixels' size, so the resize
            // methods and drawing use the geometry of the whole image.
            info->imageSize = raw->fullSize;
            info->orientation = 1;
            info->orientationFixed = false;
            info->quality = 0.0;
            m_imgInfo = std::move(info);
        }
    }
    m_filename = path;
    // The raw fallback supplies no reason of its own, so the message is the ordinary decoder's, or
    // a generic one when it gave none.
    m_error = m_imgInfo ? QString() : error.isEmpty() ? QStringLiteral("cannot decode") : error;
    return m_imgInfo != nullptr;
}

void ImageWrapper::setImage(const QImage& image, const QString& path)
{
    ImageInfoRelease(m_imgInfo);
    m_filename = path;
    m_error.clear();
    if (image.isNull())
        return;
    // With a null image no record is made, so later resize, render and save calls behave as if
    // nothing were loaded.
    auto info = std::make_unique<ImageInfo>();
    info->image = image;
    info->imageSize = image.size();
    m_imgInfo = std::move(info);
    // The new size starts at the image's own size, so render draws it unscaled until a resize
    // method runs.
    m_newWidth = image.width();
    m_newHeight = image.height();
}

QImage ImageWrapper::render()
{
    if (!m_imgInfo)
        return {};
    // The hooks are set on every render because records from setImage or the raw fallback start
    // with them null.
    m_imgInfo->afterDraw = &ImageWrapper::DrawFrameInContext;
    m_imgInfo->beforeDraw = &ImageWrapper::DrawBackgroundInContext;
    m_imgInfo->calcLayout = &ImageWrapper::CalcNewImageInfo;
    m_imgInfo->userData = this;
    return IIRenderImage(*m_imgInfo, m_newWidth, m_newHeight);
}

void ImageWrapper::resizeToWidth(int32_t width, int32_t height, bool keepAspect, bool ignoreSmaller)
{
    if (!m_imgInfo)
        return;
    // The fit is computed from imageSize, the full upright size, even when fewer pixels were
    // decoded.
    const ResizeResult r = fitIntoBoxKeepingSmaller(m_imgInfo->imageSize.width(), m_imgInfo->imageSize.height(), width,
                                                    height, keepAspect, ignoreSmaller);
    m_newWidth = r.width;
    m_newHeight = r.height;
    // When the helper reports keptOriginal, the scale factors are left untouched, so the record
    // keeps whatever scale it already held (1.0 for a fresh record).
    if (!r.keptOriginal) {
        m_imgInfo->scaleX = r.scaleX;
        m_imgInfo->scaleY = r.scaleY;
    }
}

void ImageWrapper::resizeToWidth(int32_t width, int32_t height, bool keepAspect)
{
    resizeToWidth(width, height, keepAspect, false);
}

void ImageWrapper::resizeToPercentOfWidth(float pw, float ph)
{
    if (!m_imgInfo)
        return;
    const ResizeResult r = scaleByPercent(m_imgInfo->imageSize.width(), m_imgInfo->imageSize.height(), pw, ph);
    m_newWidth = r.width;
    m_newHeight = r.height;
    // Unlike the box fit, the percentage path always overwrites both scale factors.
    m_imgInfo->scaleX = r.scaleX;
    m_imgInfo->scaleY = r.scaleY;
}

bool ImageWrapper::save(const QString& path, bool withExif, double jpegCompression)
{
    if (!m_imgInfo) {
        m_error = QStringLiteral("nothing loaded");
        return false;
    }
    const QString type = GetImageTypeFromPath(path);
    // TIFF options reach the record only for TIFF outputs and are cleared otherwise, so options
    // from an earlier TIFF save of the same record never reach another format.
    if (type == QLatin1String(kUTTypeTIFF))
        m_imgInfo->tiffOptions = m_tiffOptions;
    else
        m_imgInfo->tiffOptions.reset();
    // Without a claim of the caller's, what is at the path is replaced: a
    // link itself, never the file it points to.
    FileClaim replace;
    // `replace` lives only for this call, so the record's pointer to it is cleared again before
    // returning.
    m_imgInfo->outputClaim = m_claim ? m_claim : &replace;
    m_imgInfo->quality = jpegCompression;
    m_imgInfo->afterDraw = &ImageWrapper::DrawFrameInContext;
    m_imgInfo->beforeDraw = &ImageWrapper::DrawBackgroundInContext;
    m_imgInfo->calcLayout = &ImageWrapper::CalcNewImageInfo;
    m_imgInfo->userData = this;
    // When true, the save may use up the pixels, so the record must not be drawn again afterward.
    m_imgInfo->releaseImageOnSave = m_saveOnce;
    QString error;
    const bool saved =
        IISaveImage2(*m_imgInfo, path, m_newWidth, m_newHeight, type, withExif, m_imgInfo->tiffOptions, &error);
    // Examples: "cannot write" when the saver gave no reason, "cannot write: No space left on
    // device" when it did.
    m_error = saved             ? QString()
              : error.isEmpty() ? QStringLiteral("cannot write")
                                : QStringLiteral("cannot write: ") + error;
    m_imgInfo->outputClaim = nullptr;
    return saved;
}

void ImageWrapper::CalcNewImageInfo(int32_t* width, int32_t* height, QRectF* imageRect, void* userData)
{
    auto* self = static_cast<ImageWrapper*>(userData);
    // The canvas starts as the requested size at the origin; each add-on that offers a frame
    // receives the image rectangle by pointer, so it may move it for the add-ons after it, and its
    // frame is united into the canvas.
    QRectF canvas(0, 0, *width, *height);
    QRectF p = *imageRect;
    for (const std::shared_ptr<AddOn>& addon : self->m_addons) {
        if (!addon->offersFrameForRect())
            continue;
        canvas = unionRect(canvas, addon->frameForRect(&p));
    }
    *imageRect = snapImageRect(p);
    *width = canvasSide(canvas.width());
    *height = canvasSide(canvas.height());
}

void ImageWrapper::DrawBackgroundInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                           void* userData)
{
    auto* self = static_cast<ImageWrapper*>(userData);
    for (const std::shared_ptr<AddOn>& addon : self->m_addons) {
        if (!addon->canDrawBackground())
            continue;
        // Each add-on draws between save and restore, so pen, clip or transform changes made by
        // one add-on reach neither the next add-on nor the picture; the last argument marks this
        // as the background pass.
        context.save();
        addon->drawInContext(context, canvasRect, imageRect, self->m_filename, true);
        context.restore();
    }
}

void ImageWrapper::DrawFrameInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                      void* userData)
{
    auto* self = static_cast<ImageWrapper*>(userData);
    for (const std::shared_ptr<AddOn>& addon : self->m_addons) {
        if (!addon->canDrawForegroud())
            continue;
        // Same isolation as the background pass; the last argument false selects the foreground
        // drawing.
        context.save();
        addon->drawInContext(context, canvasRect, imageRect, self->m_filename, false);
        context.restore();
    }
}

namespace {

// Reduced decoding asks for at least 1.75 times the output size: a JPEG
// scaled while decoding is averaged in blocks, which leaves aliasing and
// block edges that the Lanczos resampling of the drawing step can only
// remove when it still has about a halving of its own to do. Decoded at the
// bare output size, photos came out 5 to 10 dB further from a clean
// reduction; with this margin they are as close as the best peers.
constexpr double kDecodeMargin = 1.75;

QSize withDecodeMargin(int32_t width, int32_t height, QSize full)
{
    // Each side is the margin-scaled output, rounded up and capped at the full size. For an
    // 800×600 output from a 4000×3000 file this gives 1400×1050; from a 1000×700 file it gives
    // 1000×700, the full size.
    return QSize(int(std::min<double>(full.width(), std::ceil(width * kDecodeMargin))),
                 int(std::min<double>(full.height(), std::ceil(height * kDecodeMargin))));
}

} // namespace

DecodeSizeRequest decodeRequestForBox(int32_t width, int32_t height, bool keepAspect, bool ignoreSmaller)
{
    // The box is captured by value, and the same fit the resize step uses runs on the full size
    // passed in, so the request matches the output the job will produce.
    return [=](QSize full) {
        const ResizeResult r =
            fitIntoBoxKeepingSmaller(full.width(), full.height(), width, height, keepAspect, ignoreSmaller);
        // A fit with a non-positive side asks for an invalid QSize() instead of a size.
        if (r.width <= 0 || r.height <= 0)
            return QSize();
        return withDecodeMargin(r.width, r.height, full);
    };
}

DecodeSizeRequest decodeRequestForPercent(float pw, float ph)
{
    return [=](QSize full) {
        // Same as the box request, with the percentage scaling in place of the fit.
        const ResizeResult r = scaleByPercent(full.width(), full.height(), pw, ph);
        if (r.width <= 0 || r.height <= 0)
            return QSize();
        return withDecodeMargin(r.width, r.height, full);
    };
}

} // namespace qrv
