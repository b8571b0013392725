// Shared by the CgBI targets: mutations rarely keep chunk checksums right,
// so each input is also tried with every checksum recomputed, which lets the
// fuzzer reach the image data and the pixel decoding behind them.
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

namespace qrvfuzz {

inline QByteArray withFreshChecksums(QByteArray png)
{
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12))
            break;
        const auto* typeAndData = reinterpret_cast<const Bytef*>(png.constData() + pos + 4);
        qToBigEndian<quint32>(quint32(crc32(0, typeAndData, length + 4)), png.data() + pos + 8 + length);
        pos += qsizetype(length) + 12;
    }
    return png;
}

} // namespace qrvfuzz
