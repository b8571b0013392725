/*
 * Reads a JPEG's header segments, from SOI up to the first scan, into a JpegStructure: the frame
 * header (coding type, precision, size, component count), the Adobe APP14 transform byte and an
 * ICC profile carried in APP2 chunks. Other segments are skipped by seeking. Any truncated or
 * malformed segment, a second frame, or a scan before any frame makes it return nothing.
 * embeddable() then decides from the result whether the file can go into the PDF unchanged.
 */
#include "pdf/JpegStructure.h"

#include <map>

namespace qrv {

bool JpegStructure::embeddable() const
{
    // Only the Huffman-coded frames qualify (baseline, extended sequential, progressive);
    // arithmetic-coded and lossless frames do not.
    const bool huffman = frameMarker == 0xC0 || frameMarker == 0xC1 || frameMarker == 0xC2;
    return huffman && precision == 8 && (components == 1 || components == 3 || components == 4) && size.width() > 0 &&
           size.height() > 0;
}

namespace {

bool readByte(QIODevice& device, uchar* byte)
{
    char c;
    if (!device.getChar(&c))
        return false;
    *byte = uchar(c);
    return true;
}

int be16(const QByteArray& b, int at)
{
    // Big-endian 16-bit value; the caller makes sure at + 1 lies inside b.
    return (uchar(b[at]) << 8) | uchar(b[at + 1]);
}

} // namespace

std::optional<JpegStructure> readJpegStructure(QIODevice& device)
{
    uchar b0 = 0;
    uchar b1 = 0;
    if (!readByte(device, &b0) || !readByte(device, &b1) || b0 != 0xFF || b1 != 0xD8)
        return std::nullopt;

    JpegStructure jpeg;
    bool haveFrame = false;
    std::map<int, QByteArray> iccChunks; // by sequence number
    int iccCount = 0;
    bool iccBroken = false;
    for (;;) {
        uchar byte = 0;
        if (!readByte(device, &byte))
            return std::nullopt;
        if (byte != 0xFF)
            return std::nullopt; // markers follow each other directly before the first scan
        uchar marker = 0xFF;
        // Any run of extra FF bytes before the marker code is fill.
        while (marker == 0xFF) { // fill bytes
            if (!readByte(device, &marker))
                return std::nullopt;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00)
            return std::nullopt; // a second SOI, or EOI, before any scan
        uchar hi = 0;
        uchar lo = 0;
        if (!readByte(device, &hi) || !readByte(device, &lo))
            return std::nullopt;
        const int length = (hi << 8) | lo;
        if (length < 2)
            return std::nullopt;
        // The length counts its own two bytes, so a length of 2 means an empty body.
        const int body = length - 2;

        if (marker == 0xDA) {
            if (!haveFrame)
                return std::nullopt;
            // A profile is used only when every announced chunk is present.
            if (!iccBroken && iccCount > 0 && int(iccChunks.size()) == iccCount) {
                for (const auto& [sequence, chunk] : iccChunks) {
                    Q_UNUSED(sequence);
                    jpeg.iccProfile += chunk;
                }
            }
            return jpeg;
        }

        // C4, C8 and CC sit in the frame range but are DHT, a reserved code and DAC.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        const bool wanted = frame || marker == 0xE2 || marker == 0xEE;
        if (!wanted) {
            // A skipped segment that reaches the end of the file counts as truncated, since a scan
            // must still follow.
            if (!device.seek(device.pos() + body) || device.atEnd())
                return std::nullopt;
            continue;
        }
        const QByteArray data = device.read(body);
        if (data.size() != body)
            return std::nullopt;
        if (frame) {
            if (haveFrame || body < 6)
                return std::nullopt;
            jpeg.frameMarker = marker;
            jpeg.precision = uchar(data[0]);
            // The body holds precision, height, width, then the component count. For example, 08
            // 01 E0 02 80 03 gives 640 × 480 with 3 components.
            jpeg.size = QSize(be16(data, 3), be16(data, 1));
            jpeg.components = uchar(data[5]);
            // Each component takes three bytes of the frame header.
            if (body < 6 + 3 * jpeg.components)
                return std::nullopt;
            haveFrame = true;
        } else if (marker == 0xEE) {
            if (body >= 12 && data.startsWith("Adobe")) {
                jpeg.adobe = true;
                jpeg.adobeTransform = uchar(data[11]);
            }
        } else if (body >= 14 && data.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
            const int sequence = uchar(data[12]);
            const int count = uchar(data[13]);
            // A chunk that repeats, is out of range or disagrees on the count marks the profile
            // broken. Later chunks are still stored but never used.
            if (sequence < 1 || sequence > count || (iccCount != 0 && count != iccCount) || iccChunks.count(sequence))
                iccBroken = true;
            iccCount = count;
            iccChunks[sequence] = data.mid(14);
        }
    }
}

} // namespace qrv
