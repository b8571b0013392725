// Image resampling for drawing pictures into canvases: a separable Lanczos-3
// filter applied in linear light to premultiplied colour, so shrinking
// removes detail finer than the output can show instead of folding it into
// moiré, and transparent pixels leave no dark fringes.
//
// Pure functions over QImage values; safe to call from any thread.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

namespace qrv {

// Sample depth of the pixels a resampler produces: 8, 16 or 32 (float).
int canvasBitsOf(QImage::Format format);

// The premultiplied format resampled pixels are delivered in for a depth.
QImage::Format resampledFormat(int bits);

struct ResampledPatch {
    QImage image;   // premultiplied, in resampledFormat(bits); null when nothing is covered
    QPoint topLeft; // where image's first pixel lies in device pixels
};

// Resamples `source` onto the device pixel grid so that it covers exactly
// `placement` (device pixels, y down, fractional positions and sizes
// allowed). Only pixels inside `bounds` are produced. A pixel that the
// placement covers only in part keeps the matching fraction of its alpha, so
// compositing the patch over a canvas (SourceOver) puts the picture exactly
// where the placement says. `mirrorX` / `mirrorY` flip the source first.
ResampledPatch resampleIntoPlacement(const QImage& source, const QRectF& placement, const QRect& bounds, int bits,
                                     bool mirrorX = false, bool mirrorY = false);

// Resamples `source` to `size` (whole pixels), premultiplied, at depth `bits`.
QImage resampledImage(const QImage& source, const QSize& size, int bits);

} // namespace qrv
