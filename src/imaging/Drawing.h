// The drawing layer: canvases in the formats the save step uses, a painter
// set up for canvas coordinates (origin bottom-left, y up, one unit a pixel),
// and image drawing that resamples well when shrinking.
#pragma once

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
// painter's current transform. Large reductions are resampled with an area
// filter instead of bilinear sampling, so fine detail does not alias.
void drawImageInRect(QPainter& painter, const QRectF& rect, const QImage& image);

} // namespace qrv
