/*
 * Creates canvases in the save step's formats, starts painters in bottom-up canvas coordinates,
 * draws images through the resampler and paints blurred shadows. drawImageInRect picks a plain
 * pixel copy, one resample onto device pixels, or a pre-shrink followed by the painter's own
 * transform. drawShadow paints a shape into an offscreen layer, blurs its coverage with blurAlpha,
 * tints it and composites it in device pixels. Both read the painter's current transform, normally
 * the flip set up by beginCanvasPainting.
 */
#include "imaging/Drawing.h"

#include <cmath>

#include "imaging/PixelLimits.h"
#include "imaging/Resampler.h"

namespace qrv {

QImage::Format qImageFormat(const CanvasFormat& f)
{
    // Any depth other than 16 or 32 gets the 8-bit formats; the RGBX and RGB32 formats are the
    // no-alpha variants.
    switch (f.bits) {
    case 16:
        return f.alpha ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64;
    case 32:
        return f.alpha ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBX32FPx4;
    default:
        return f.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    }
}

QImage createCanvas(int width, int height, const CanvasFormat& format)
{
    // The pixel limit is checked before allocating, so an oversized request returns a null image
    // rather than trying.
    if (!withinPixelLimit(width, height))
        return {};
    QImage canvas(width, height, qImageFormat(format));
    if (canvas.isNull())
        return {};
    // On formats without alpha the transparent fill comes out black.
    canvas.fill(Qt::transparent);
    return canvas;
}

void beginCanvasPainting(QPainter& painter, QImage& canvas)
{
    painter.begin(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Canvas coordinates: y grows upward from the bottom edge.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, canvas.height()));
}

namespace {

bool nearInteger(double v)
{
    // The tolerance absorbs floating-point error from composing transforms, so 12.0000001 still
    // counts as a whole pixel.
    return std::abs(v - std::round(v)) < 1e-6;
}

// The sample depth of what the painter draws on; other devices get 8 bits.
int paintedBits(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    // Only QImage devices report a depth; widgets, pixmaps and other devices are resampled at 8
    // bits.
    if (device && device->devType() == QInternal::Image)
        return canvasBitsOf(static_cast<const QImage*>(device)->format());
    return 8;
}

} // namespace

void drawImageInRect(QPainter& painter, const QRectF& rect, const QImage& image)
{
    // A null image or a rect with no area draws nothing, which also keeps the scale factors below
    // from dividing by zero.
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // Image pixels → rect, flipped so the image's first row lands at the top.
    const QTransform local = QTransform::fromTranslate(rect.x(), rect.y() + rect.height())
                                 .scale(rect.width() / image.width(), -rect.height() / image.height());
    // Composing the local and painter transforms maps image pixels straight to device pixels,
    // which is what the branch test and the resampler need.
    const QTransform device = local * painter.transform();
    const int bits = paintedBits(painter);

    // Only translation and scaling qualify, with neither axis collapsed to zero; any rotation or
    // shear takes the general path.
    if (device.type() <= QTransform::TxScale && device.m11() != 0 && device.m22() != 0) {
        const QRectF target = device.mapRect(QRectF(0, 0, image.width(), image.height()));
        // Under beginCanvasPainting the local y flip and the canvas flip cancel, so m22 is
        // positive; mirroring appears only when the caller's transform adds its own flip.
        const bool mirrorX = device.m11() < 0;
        const bool mirrorY = device.m22() < 0;
        painter.save();
        // The patch is placed in device pixels, so the transform is cleared for this draw and
        // restored afterwards.
        painter.resetTransform();
        if (!mirrorX && !mirrorY && nearInteger(target.x()) && nearInteger(target.y()) &&
            std::abs(target.width() - image.width()) < 1e-6 && std::abs(target.height() - image.height()) < 1e-6) {
            // Drawn at its own size on whole pixels: the pixels are copied as they are.
            painter.drawImage(QPoint(int(std::lround(target.x())), int(std::lround(target.y()))), image);
        } else {
            // Axis-aligned: resample once straight onto the device pixels the
            // picture covers, fractional edges included, and composite.
            QRect bounds(0, 0, painter.device()->width(), painter.device()->height());
            // Only pixels inside the clip are resampled, so a clipped draw does no work for hidden
            // pixels.
            if (painter.hasClipping())
                bounds &= painter.clipBoundingRect().toAlignedRect();
            const ResampledPatch patch = resampleIntoPlacement(image, target, bounds, bits, mirrorX, mirrorY);
            if (!patch.image.isNull())
                painter.drawImage(patch.topLeft, patch.image);
        }
        painter.restore();
        return;
    }

    // General case (rotation, shear): shrink first with the low-pass filter to
    // the drawn size, then let the painter transform what is left.
    const double sx = std::hypot(device.m11(), device.m12());
    const double sy = std::hypot(device.m21(), device.m22());
    QImage source = image;
    // Only shrinking is prefiltered; enlargement is left to the painter's smooth transform.
    // Example: sx 0.5 on a 400-pixel-wide image gives a 200-pixel source.
    if (sx < 1.0 || sy < 1.0) {
        const QSize reduced(std::max(1, int(std::lround(image.width() * std::min(1.0, sx)))),
                            std::max(1, int(std::lround(image.height() * std::min(1.0, sy)))));
        // When rounding gives back the original size, no resample is done.
        if (reduced != image.size()) {
            const QImage shrunk = resampledImage(image, reduced, bits);
            // If the resample fails, the full-size image is drawn instead.
            if (!shrunk.isNull())
                source = shrunk;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The scale is recomputed from the source's own size, so a shrunk source still fills exactly
    // rect.
    painter.setTransform(QTransform::fromTranslate(rect.x(), rect.y() + rect.height())
                             .scale(rect.width() / source.width(), -rect.height() / source.height()) *
                         painter.transform());
    painter.drawImage(QPointF(0, 0), source);
    painter.restore();
}

} // namespace qrv

#include <vector>

namespace qrv {

void blurAlpha(QImage& alpha, double sigma)
{
    // The negated test also turns away NaN; a sigma of 0.2 or less leaves the image untouched.
    if (!(sigma > 0.2) || alpha.isNull())
        return;
    // The cap keeps the radius at 768 or less, bounding the kernel size and the work per pixel.
    sigma = std::min(sigma, 256.0);
    // The kernel reaches three standard deviations; for sigma 2 the radius is 6, so 13 taps.
    const int radius = int(std::ceil(sigma * 3.0));
    std::vector<int> kernel(size_t(2 * radius + 1));
    double sum = 0;
    std::vector<double> k(kernel.size());
    for (int i = -radius; i <= radius; ++i) {
        k[size_t(i + radius)] = std::exp(-0.5 * double(i * i) / (sigma * sigma));
        sum += k[size_t(i + radius)];
    }
    for (size_t i = 0; i < k.size(); ++i)
        kernel[i] = int(std::lround(k[i] / sum * 65536.0));

    const int w = alpha.width(), h = alpha.height();
    // Each row or column is copied out first, so results written back do not feed later taps of
    // the same pass.
    std::vector<uint8_t> line(size_t(std::max(w, h)));
    // Horizontal pass.
    for (int y = 0; y < h; ++y) {
        uchar* row = alpha.scanLine(y);
        std::copy(row, row + w, line.begin());
        for (int x = 0; x < w; ++x) {
            int64_t acc = 0;
            // Taps beyond the image edge are dropped and the rest are not renormalised, so
            // coverage fades towards the borders.
            const int from = std::max(0, x - radius), to = std::min(w - 1, x + radius);
            for (int i = from; i <= to; ++i)
                acc += int64_t(kernel[size_t(i - x + radius)]) * line[size_t(i)];
            // Adding 32768 rounds to nearest; the clamp catches overshoot from rounded weights.
            row[x] = uchar(std::min<int64_t>(255, (acc + 32768) >> 16));
        }
    }
    // Vertical pass.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[size_t(y)] = alpha.constScanLine(y)[x];
        for (int y = 0; y < h; ++y) {
            int64_t acc = 0;
            const int from = std::max(0, y - radius), to = std::min(h - 1, y + radius);
            for (int i = from; i <= to; ++i)
                acc += int64_t(kernel[size_t(i - y + radius)]) * line[size_t(i)];
            alpha.scanLine(y)[x] = uchar(std::min<int64_t>(255, (acc + 32768) >> 16));
        }
    }
}

void drawShadow(QPainter& painter, const ShadowDescription& shadow, const QRectF& bounds,
                const std::function<void(QPainter&)>& shape)
{
    QPaintDevice* device = painter.device();
    // A fully transparent shadow colour would draw nothing visible, so no layer is built.
    if (!device || shadow.color.alpha() == 0)
        return;
    const QTransform transform = painter.transform();
    // The offset moves the shadow, in device pixels (y grows downward there).
    const QPointF deviceOffset = transform.map(shadow.offset) - transform.map(QPointF(0, 0));
    // The blur reaches about three standard deviations: the layer covers the
    // shadow's area grown by that much (so edges fade in properly), and no
    // more of the canvas than that.
    const int pad = int(std::ceil(shadow.blurRadius / 2.0 * 3.0)) + 1;
    // The device grown by pad on all sides; the shadow layer never extends beyond it.
    const QRectF reach = QRectF(0, 0, device->width(), device->height()).adjusted(-pad, -pad, pad, pad);
    QRectF area = reach;
    // An invalid or empty bounds uses the whole padded device; otherwise the shape's bounds,
    // shifted and padded, are clipped to it.
    if (bounds.isValid() && !bounds.isEmpty())
        area = transform.mapRect(bounds).translated(deviceOffset).adjusted(-pad, -pad, pad, pad).intersected(reach);
    const QRect region = area.toAlignedRect();
    // Nothing is drawn when the area misses the device or the layer would exceed the pixel limit.
    if (region.isEmpty() || !withinPixelLimit(region.width(), region.height()))
        return;
    const int w = region.width();
    const int h = region.height();
    QImage coverage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull())
        return;
    coverage.fill(Qt::transparent);
    {
        QPainter layer(&coverage);
        layer.setRenderHints(painter.renderHints());
        // The shape is drawn with the caller's transform, then shifted by the offset and by minus
        // the region origin, so the region's top-left lands at layer pixel (0, 0).
        layer.setTransform(transform *
                           QTransform::fromTranslate(deviceOffset.x() - region.x(), deviceOffset.y() - region.y()));
        // The inner scope ends the layer painter before the coverage image is converted.
        shape(layer);
    }
    // Only the coverage is kept; the colour layer is released at once to save memory.
    QImage alpha = coverage.convertToFormat(QImage::Format_Alpha8);
    coverage = QImage();
    blurAlpha(alpha, shadow.blurRadius / 2.0);
    // Tint: colour with its own alpha times the blurred coverage.
    QImage tinted(w, h, QImage::Format_ARGB32_Premultiplied);
    if (tinted.isNull())
        return;
    const QColor c = shadow.color;
    const int ca = c.alpha();
    for (int y = 0; y < h; ++y) {
        const uchar* a = alpha.constScanLine(y);
        QRgb* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The blurred coverage is scaled by the colour's own alpha, rounded: coverage 255 with
            // alpha 153 gives (255·153 + 127) / 255 = 153.
            const int alphaValue = (a[x] * ca + 127) / 255;
            out[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), alphaValue));
        }
    }
    painter.save();
    painter.resetTransform();
    // With the transform cleared, region's top-left is a device pixel, matching where the layer
    // was rendered.
    painter.drawImage(region.topLeft(), tinted);
    painter.restore();
}

} // namespace qrv
