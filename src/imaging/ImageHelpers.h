// Small image operations the definition editors and files share.
#pragma once

#include <QImage>
#include <QSize>

namespace qrv {

// The fit rule: an image smaller than w × h in both dimensions is returned
// unchanged; otherwise, with r = width / height in single precision, a
// landscape image (r > 1) becomes w × ceil(w / r) and any other ceil(h × r) × h.
QImage resizedImageOfSize(const QImage& image, int w, int h);
QSize fittedSize(QSize size, int w, int h);

} // namespace qrv
