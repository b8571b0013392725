/*
 * Integer resize arithmetic: fitting into a box, scaling by fractions, and sizing the canvas and
 * image rectangles. Ratios and products pass through single-precision float. Every conversion to
 * int32 goes through saturate, so NaN becomes 0 and out-of-range values clamp to the 32-bit
 * limits.
 */
#include "imaging/ResizeGeometry.h"

#include <climits>
#include <cmath>

namespace qrv {

namespace {
int32_t saturate(double t)
{
    if (std::isnan(t))
        return 0;
    if (t >= double(INT32_MAX))
        return INT32_MAX;
    if (t <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(t);
}
} // namespace

int32_t rnd(double x)
{
    // Example: 2.5 becomes 3; -2.5 becomes trunc(-2.0) = -2.
    return saturate(std::trunc(x + 0.5));
}

int32_t truncToInt(double x)
{
    return saturate(std::trunc(x));
}

ResizeResult fitIntoBox(int32_t iw, int32_t ih, int32_t W, int32_t H, bool keepAspect)
{
    ResizeResult res;
    int32_t fw = W;
    int32_t fh = H;
    if (keepAspect && iw > 0 && ih > 0) {
        const float r = float(iw) / float(ih);
        // Example: a 4000×3000 image (r ≈ 1.333) in an 800×500 box: fw = 800 gives fh = 600 > 500,
        // so fh = 500 and fw = rnd(666.7) = 667.
        if (W >= H) {
            fw = W;
            fh = rnd(float(W) / r);
            if (fh > H) {
                fh = H;
                fw = rnd(r * float(H));
            }
        } else {
            fh = H;
            fw = rnd(float(H) * r);
            if (fw > W) {
                fw = W;
                fh = rnd(float(W) / r);
            }
        }
    }
    res.width = fw;
    res.height = fh;
    // A zero or negative source side gives a scale of 0 rather than a division by zero.
    res.scaleX = iw > 0 ? double(float(fw) / float(iw)) : 0.0;
    res.scaleY = ih > 0 ? double(float(fh) / float(ih)) : 0.0;
    return res;
}

ResizeResult fitIntoBoxKeepingSmaller(int32_t iw, int32_t ih, int32_t W, int32_t H, bool keepAspect, bool ignoreSmaller)
{
    // The test is strict, so an image equal to the box on either side is still fitted.
    if (ignoreSmaller && iw < W && ih < H) {
        ResizeResult res;
        res.width = iw;
        res.height = ih;
        res.keptOriginal = true;
        return res;
    }
    return fitIntoBox(iw, ih, W, H, keepAspect);
}

ResizeResult scaleByPercent(int32_t iw, int32_t ih, float pw, float ph)
{
    ResizeResult res;
    // The product is truncated: 1001 × 0.5 = 500.5 gives 500.
    res.width = truncToInt(float(iw) * pw);
    res.height = truncToInt(float(ih) * ph);
    res.scaleX = double(pw);
    res.scaleY = double(ph);
    return res;
}

QRectF unionRect(const QRectF& na, const QRectF& nb)
{
    // A rectangle with no (or negative) width or height contributes nothing.
    if (!(na.width() > 0 && na.height() > 0))
        return nb;
    if (!(nb.width() > 0 && nb.height() > 0))
        return na;
    const double left = std::min(na.left(), nb.left());
    const double top = std::min(na.top(), nb.top());
    const double right = std::max(na.right(), nb.right());
    const double bottom = std::max(na.bottom(), nb.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

QRectF snapImageRect(const QRectF& r)
{
    // Example: x = 2.3 and width 9.2 give x = 2 and width 10.
    return QRectF(std::floor(float(r.x())), std::floor(float(r.y())), std::ceil(float(r.width())),
                  std::ceil(float(r.height())));
}

int32_t canvasSide(double side)
{
    // Example: 640.2 becomes 641.
    return truncToInt(std::ceil(float(side)));
}

} // namespace qrv
