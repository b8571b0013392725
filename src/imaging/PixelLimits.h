// How large an image the program agrees to decode or draw. The limit keeps a
// hostile or broken file from claiming gigabytes, while photos of several
// hundred megapixels (stitched panoramas, medium-format scans) still load.
#pragma once

#include <QSize>
#include <QString>
#include <cstdint>

namespace qrv {

// 400 megapixels: 1.6 GB as 8-bit RGBA, 3.2 GB as 16-bit RGBA.
inline constexpr int64_t kMaxImagePixels = 400'000'000;
// Longest side accepted for any image or canvas.
inline constexpr int32_t kMaxImageSide = 65'000;
// Qt's image-reader allocation limit in megabytes, matched to the above for
// 16-bit RGBA, the largest format Qt's readers allocate for photos.
inline constexpr int kQtAllocationLimitMB = int(kMaxImagePixels * 8 / (1024 * 1024)) + 1;

inline bool withinPixelLimit(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}
inline bool withinPixelLimit(const QSize& s)
{
    return withinPixelLimit(s.width(), s.height());
}

// Why an image of w × h pixels is refused, in words for the user.
inline QString pixelLimitReason(int64_t w, int64_t h)
{
    return QStringLiteral("over the pixel limit: %1 \u00d7 %2").arg(w).arg(h);
}

} // namespace qrv
