// The resize arithmetic of the pipeline: fitting into a box, scaling by
// percent and laying out the canvas around the image for the add-ons. Sizes
// are 32-bit integers and ratios single-precision floats on purpose: the
// output sizes users get must not depend on the precision of a platform.
#pragma once

#include <QRectF>
#include <cstdint>

namespace qrv {

// Round half up: convert to double, add 0.5 and truncate toward zero.
// Values beyond the 32-bit range saturate instead of being undefined.
int32_t rnd(double x);
// Truncate toward zero, saturating like rnd().
int32_t truncToInt(double x);

struct ResizeResult {
    int32_t width = 0;
    int32_t height = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool keptOriginal = false; // the image was smaller than the box and kept its size
};

// Fit iw × ih into W × H, keeping the aspect ratio or not.
ResizeResult fitIntoBox(int32_t iw, int32_t ih, int32_t W, int32_t H, bool keepAspect);
// As fitIntoBox, but an image strictly smaller than the box in both dimensions
// keeps its own size when ignoreSmaller is set.
ResizeResult fitIntoBoxKeepingSmaller(int32_t iw, int32_t ih, int32_t W, int32_t H, bool keepAspect,
                                      bool ignoreSmaller);
// Scale by fractions (1.0 = 100 %); the size is truncated.
ResizeResult scaleByPercent(int32_t iw, int32_t ih, float pw, float ph);

// The smallest rectangle containing both; a rectangle with no (or a
// negative) width or height leaves the other unchanged.
QRectF unionRect(const QRectF& a, const QRectF& b);
// Image rectangle snapped outward: origin floored, size ceiled, each value
// first converted to a 32-bit float.
QRectF snapImageRect(const QRectF& r);
// Canvas side from a union width or height: ceiling of the 32-bit float value.
int32_t canvasSide(double side);

} // namespace qrv
