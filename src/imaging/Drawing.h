// The drawing layer: canvases in the formats the save step uses, a painter
// set up for canvas coordinates (origin bottom-left, y up, one unit a pixel),
// and image drawing that resamples well when shrinking.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace qrv {

struct CanvasFormat {
    int bits = 8;       // 8, 16 or 32 (float) per component
    bool alpha = false; // premultiplied alpha channel
};

QImage::Format qImageFormat(const CanvasFormat& format);
// A canvas cleared to transparent (black where there is no alpha); a null
// image when the size is beyond the pixel limit or memory is short.
QImage createCanvas(int width, int height, const CanvasFormat& format);

// Starts painting on `canvas` in canvas coordinates with smooth rendering.
void beginCanvasPainting(QPainter& painter, QImage& canvas);

// Draws `image` upright so that it fills `rect` (canvas coordinates) under the
// painter's current transform. Axis-aligned drawing resamples straight onto
// the device pixels with the Lanczos filter of Resampler.h (in linear light,
// premultiplied), so the picture lands exactly on `rect`, fractional edges
// included, and fine detail does not alias; rotated drawing is shrunk with
// the same filter first and then transformed by the painter.
void drawImageInRect(QPainter& painter, const QRectF& rect, const QImage& image);

} // namespace qrv

#include <functional>

namespace qrv {

// How a shadow is drawn: colour (alpha included), blur radius and offset in
// canvas coordinates (origin bottom-left, y up).
struct ShadowDescription {
    QColor color;
    double blurRadius = 0.0;
    QPointF offset;
};

// Paints the shadow that `shape` would cast: `shape` draws into a transparent
// layer with the painter's transform, the layer's coverage is blurred
// (standard deviation blurRadius / 2), tinted with the shadow colour (its
// alpha included) and composited at the offset (canvas coordinates). `bounds`
// (canvas coordinates, before the offset) limits the work to the area the
// shape covers; an empty rectangle means the whole canvas. The caller then
// draws the shape itself on top.
void drawShadow(QPainter& painter, const ShadowDescription& shadow, const QRectF& bounds,
                const std::function<void(QPainter&)>& shape);

// Gaussian blur of an 8-bit coverage image, in place.
void blurAlpha(QImage& alpha8, double sigma);

} // namespace qrv
