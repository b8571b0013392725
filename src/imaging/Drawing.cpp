#include "imaging/Drawing.h"

#include <cmath>

#include "imaging/PixelLimits.h"

namespace qrv {

QImage::Format qImageFormat(const CanvasFormat& f)
{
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
    if (!withinPixelLimit(width, height))
        return {};
    QImage canvas(width, height, qImageFormat(format));
    if (canvas.isNull())
        return {};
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
bool nearInteger(double v) { return std::abs(v - std::round(v)) < 1e-6; }
} // namespace

void drawImageInRect(QPainter& painter, const QRectF& rect, const QImage& image)
{
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // Image pixels → rect, flipped so the image's first row lands at the top.
    const QTransform local = QTransform::fromTranslate(rect.x(), rect.y() + rect.height())
                                 .scale(rect.width() / image.width(), -rect.height() / image.height());
    const QTransform device = local * painter.transform();

    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        const QRectF target = device.mapRect(QRectF(0, 0, image.width(), image.height()));
        if (nearInteger(target.x()) && nearInteger(target.y()) && nearInteger(target.width())
            && nearInteger(target.height())) {
            // Axis-aligned on whole pixels: resample once at the exact size and blit.
            const QSize size(int(std::lround(target.width())), int(std::lround(target.height())));
            const QImage scaled = size == image.size()
                                      ? image
                                      : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.save();
            painter.resetTransform();
            painter.drawImage(QPoint(int(std::lround(target.x())), int(std::lround(target.y()))), scaled);
            painter.restore();
            return;
        }
    }

    // General case (rotation, fractional placement): shrink first with the
    // area filter to about the drawn size, then let the painter transform.
    const double sx = std::hypot(device.m11(), device.m12());
    const double sy = std::hypot(device.m21(), device.m22());
    QImage source = image;
    if (sx < 0.5 || sy < 0.5) {
        const QSize reduced(std::max(1, int(std::ceil(image.width() * std::min(1.0, sx) * 1.5))),
                            std::max(1, int(std::ceil(image.height() * std::min(1.0, sy) * 1.5))));
        if (reduced.width() < image.width() || reduced.height() < image.height())
            source = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(QTransform::fromTranslate(rect.x(), rect.y() + rect.height())
                             .scale(rect.width() / source.width(), -rect.height() / source.height())
                         * painter.transform());
    painter.drawImage(QPointF(0, 0), source);
    painter.restore();
}

} // namespace qrv
