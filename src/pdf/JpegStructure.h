// JpegStructure: what a PDF needs to know about a JPEG file to embed its
// bytes unchanged as a DCTDecode image — the frame (size, components,
// precision, coding), the Adobe marker (CMYK samples stored inverted) and the
// ICC profile carried in APP2 segments. Read from the markers before the
// first scan only; no pixel is decoded. Bounds-checked against any input.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <optional>

namespace qrv {

struct JpegStructure {
    QSize size;
    int components = 0;
    int precision = 0;
    int frameMarker = 0; // 0xC0.. of the SOF segment
    bool adobe = false;  // an APP14 "Adobe" segment is present
    int adobeTransform = -1;
    QByteArray iccProfile; // the APP2 chunks joined in order; empty when absent or incomplete

    // PDF readers decode baseline, extended and progressive Huffman JPEGs
    // of 8-bit grey, RGB (YCbCr) and CMYK (YCCK) samples; anything else
    // (arithmetic coding, lossless, 12-bit) must be decoded by us.
    bool embeddable() const;
    // Four-component JPEGs with the Adobe marker store their inks inverted.
    bool invertedCmyk() const { return components == 4 && adobe; }
};

// Reads the markers from the device's current position (the SOI) up to the
// first SOS. std::nullopt when the bytes are not a JPEG stream with a frame
// and a scan.
std::optional<JpegStructure> readJpegStructure(QIODevice& device);

} // namespace qrv
