// GIF encoding of a finished canvas through giflib, with a real colour
// quantizer (libimagequant) choosing at most 256 colours. Pixels that are
// mostly transparent become the one transparent palette entry.
#pragma once

#include <QByteArray>
#include <QImage>

namespace qrv {

// Encodes `canvas` (any QImage format) into `out` as a single-frame GIF89a.
// Returns false and leaves `out` empty on failure.
bool encodeGif(const QImage& canvas, QByteArray* out);

} // namespace qrv
