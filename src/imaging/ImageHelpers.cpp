/*
 * Computes the fit size for a w × h box and scales an image to it, returning the input itself when
 * the size does not change.
 */
#include "imaging/ImageHelpers.h"

#include <cmath>

namespace qrv {

QSize fittedSize(QSize size, int w, int h)
{
    // The test is strict, so an image exactly w wide is still fitted; a square image (r == 1)
    // takes the second branch and becomes h × h.
    if (size.width() < w && size.height() < h)
        return size;
    if (size.width() <= 0 || size.height() <= 0)
        return QSize();
    const float r = float(size.width()) / float(size.height());
    if (r > 1.0f)
        return QSize(w, int(std::ceil(float(w) / r)));
    return QSize(int(std::ceil(float(h) * r)), h);
}

QImage resizedImageOfSize(const QImage& image, int w, int h)
{
    if (image.isNull())
        return {};
    const QSize target = fittedSize(image.size(), w, h);
    if (target == image.size())
        return image;
    if (target.isEmpty())
        return {};
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace qrv
