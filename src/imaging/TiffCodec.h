// TIFF encoding of a finished canvas, in memory, through libtiff.
// The canvas arrives in one of the canvas formats of the save step (8-bit,
// 16-bit or 32-bit float components, with or without alpha); the file keeps
// that sample layout, the requested compression and the requested byte order.
#pragma once

#include <QByteArray>
#include <QImage>

namespace qrv {

struct TiffWriteOptions {
    int bits = 8;           // 8, 16 or 32 (32 = IEEE float samples)
    int compression = 5;    // 1 none, 5 LZW, 32773 PackBits; anything else writes uncompressed
    int byteOrder = 0;      // 8192 little-endian file, 16384 big-endian file, 0 libtiff's default
    bool grayscale = false; // write one grey sample (plus alpha) instead of RGB
};

// Encodes `canvas` into `out`. Alpha (straight, not premultiplied) is written
// as an extra sample when the canvas has an alpha channel. Returns false and
// leaves `out` empty when libtiff reports an error.
bool encodeTiff(const QImage& canvas, const TiffWriteOptions& options, QByteArray* out);

} // namespace qrv
