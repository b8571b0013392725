/*
 * Checks readJpegStructure, which reads a JPEG's marker segments from a QIODevice. It reports the
 * frame size and component count, an Adobe-marker CMYK inversion, and any ICC profile assembled
 * from APP2 chunks. It also reports whether the coding can be embedded. Hand-built byte streams
 * cover valid and malformed layouts, and a malformed layout yields an empty optional. A file from
 * Qt's JPEG writer and a CMYK corpus sample check output from real encoders.
 */
#include "pdf/JpegStructure.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "TestSupport.h"

using qrv::JpegStructure;
using qrv::readJpegStructure;

namespace {

std::optional<JpegStructure> structureOf(QByteArray bytes)
{
    // The buffer reads the local copy in place; readJpegStructure only needs a device that is open
    // for reading.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readJpegStructure(buffer);
}

QByteArray segment(uchar marker, const QByteArray& body)
{
    QByteArray s;
    s += char(0xFF);
    s += char(marker);
    // The two-byte big-endian length counts its own two bytes, hence body size + 2; a 17-byte body
    // gives 00 13.
    s += char((body.size() + 2) >> 8);
    s += char((body.size() + 2) & 0xFF);
    return s + body;
}

// SOF body: precision, height, width, components (ids and tables made up).
QByteArray frame(int precision, int width, int height, int components)
{
    QByteArray b;
    b += char(precision);
    b += char(height >> 8);
    b += char(height & 0xFF);
    b += char(width >> 8);
    b += char(width & 0xFF);
    b += char(components);
    // Each component adds three bytes: its id (1, 2, 3, …) followed by two fixed bytes. A
    // 3-component body is therefore 6 + 9 = 15 bytes.
    for (int c = 0; c < components; ++c)
        b += QByteArray::fromHex("011100").replace(0, 1, QByteArray(1, char(c + 1)));
    return b;
}

const QByteArray kSoi = QByteArray::fromHex("FFD8");
// An SOS segment for one component, followed by arbitrary bytes that never form a marker.
const QByteArray kScan = segment(0xDA, QByteArray::fromHex("010100003F00")) + QByteArray("entropy-coded data");

QByteArray iccChunk(int sequence, int count, const QByteArray& data)
{
    // Each chunk carries the 12-byte identifier with its terminating zero, then its one-based
    // sequence number, then the chunk count.
    return segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(sequence) + char(count) + data);
}

} // namespace

TEST(JpegStructure, ReadsTheFrameAdobeMarkerAndProfileBeforeTheScan)
{
    // Invalid cases give only what, bytes and valid; the defaults fill in the rest and are never
    // compared.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool valid;
        bool embeddable = false;
        QSize size = {};
        int components = 0;
        bool inverted = false;
        QByteArray icc = {};
    } cases[] = {
        {"baseline RGB",
         kSoi + segment(0xE0, "JFIF\0") + segment(0xC0, frame(8, 640, 480, 3)) + kScan,
         true,
         true,
         {640, 480},
         3,
         false,
         {}},
        {"progressive grey", kSoi + segment(0xC2, frame(8, 10, 20, 1)) + kScan, true, true, {10, 20}, 1, false, {}},
        {"Adobe CMYK",
         kSoi + segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\x02", 12)) + segment(0xC0, frame(8, 5, 5, 4)) + kScan,
         true,
         true,
         {5, 5},
         4,
         true,
         {}},
        {"CMYK without the Adobe marker",
         kSoi + segment(0xC1, frame(8, 5, 5, 4)) + kScan,
         true,
         true,
         {5, 5},
         4,
         false,
         {}},
        {"profile in two chunks out of order",
         kSoi + iccChunk(2, 2, "world") + iccChunk(1, 2, "hello ") + segment(0xC0, frame(8, 4, 4, 3)) + kScan,
         true,
         true,
         {4, 4},
         3,
         false,
         "hello world"},
        {"profile missing a chunk",
         kSoi + iccChunk(1, 3, "a") + iccChunk(3, 3, "c") + segment(0xC0, frame(8, 4, 4, 3)) + kScan,
         true,
         true,
         {4, 4},
         3,
         false,
         {}},
        {"12-bit samples", kSoi + segment(0xC1, frame(12, 8, 8, 3)) + kScan, true, false, {8, 8}, 3, false, {}},
        {"arithmetic coding", kSoi + segment(0xC9, frame(8, 8, 8, 3)) + kScan, true, false, {8, 8}, 3, false, {}},
        {"lossless", kSoi + segment(0xC3, frame(8, 8, 8, 3)) + kScan, true, false, {8, 8}, 3, false, {}},
        {"height given later (DNL)",
         kSoi + segment(0xC0, frame(8, 8, 0, 3)) + kScan,
         true,
         false,
         {8, 0},
         3,
         false,
         {}},
        {"no scan", kSoi + segment(0xC0, frame(8, 8, 8, 3)) + QByteArray::fromHex("FFD9"), false},
        {"scan before any frame", kSoi + kScan, false},
        {"segment running past the end", kSoi + segment(0xC0, frame(8, 8, 8, 3)).left(8), false},
        {"frame shorter than its components", kSoi + segment(0xC0, frame(8, 8, 8, 3).left(7)) + kScan, false},
        {"two frames", kSoi + segment(0xC0, frame(8, 8, 8, 3)) + segment(0xC0, frame(8, 8, 8, 3)) + kScan, false},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n"), false},
        {"empty", QByteArray(), false},
    };
    // SOF0, SOF1 and SOF2 with 8-bit samples are embeddable. 12-bit precision, arithmetic coding
    // (C9), lossless (C3) and a zero height left for a DNL marker are all read but not embeddable.
    // Chunks that arrive out of order are joined by sequence number. A missing chunk gives no
    // profile but still a valid structure.
    for (const Case& c : cases) {
        const std::optional<JpegStructure> s = structureOf(c.bytes);
        ASSERT_EQ(s.has_value(), c.valid) << c.what;
        // Fields are compared only for structures that parsed.
        if (!s)
            continue;
        EXPECT_EQ(s->embeddable(), c.embeddable) << c.what;
        EXPECT_EQ(s->size, c.size) << c.what;
        EXPECT_EQ(s->components, c.components) << c.what;
        EXPECT_EQ(s->invertedCmyk(), c.inverted) << c.what;
        EXPECT_EQ(s->iccProfile, c.icc) << c.what;
    }
}

TEST(JpegStructure, FilesOfTheEncoderAndTheCorpus)
{
    // Qt's own JPEG writer is expected to give an embeddable 33 × 21 file.
    QImage image(33, 21, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&out, "JPEG"));
    const std::optional<JpegStructure> s = structureOf(bytes);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->embeddable());
    EXPECT_EQ(s->size, QSize(33, 21));

    // Only the checks after this line need the test corpus.
    QRV_REQUIRE_CORPUS();
    QFile cmyk(qrvtest::corpusFile(QStringLiteral("formats/jpeg/pil_sample_cmyk.jpg")));
    ASSERT_TRUE(cmyk.open(QIODevice::ReadOnly));
    const std::optional<JpegStructure> c = readJpegStructure(cmyk);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->embeddable());
    // The corpus CMYK sample is expected to read as inverted, like the hand-built Adobe case.
    EXPECT_TRUE(c->invertedCmyk());
}
