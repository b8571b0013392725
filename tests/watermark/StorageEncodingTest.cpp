// The binary encoding shared by every definition file: exact bytes of each
// field, bounds-checked reads that stay failed, images, colours and the MD5
// trailer.
#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <functional>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Archives.h"
#include "watermark/StorageEncoding.h"

using namespace qrv;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaced and double-spaced
// tables below decode as plain byte runs.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// One row of the exact-bytes table: a name that becomes the test's suffix, the writer calls, and
// the bytes they must produce.
struct WriteCase {
    const char* name;
    std::function<void(StorageWriter&)> write;
    const char* bytes;
};

class StorageWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StorageWrite, WritesExactBytes)
{
    StorageWriter w;
    GetParam().write(w);
    // Comparing hex text instead of raw bytes makes a failure print both sides as readable spaced
    // hex.
    EXPECT_EQ(w.data().toHex(' '), hex(GetParam().bytes).toHex(' '));
}

// Worked rows: shorts and ints are little-endian two's complement, so 20 is 14 00 and -2 is FE FF;
// "Café" is five UTF-8 bytes because é takes two, hence the length 05; a null and an empty string
// both write only a zero length; dates are stored as seconds in a double, so 1500 ms is written as
// 1.5, and no date writes eight zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Fields, StorageWrite,
    ::testing::Values(
        WriteCase{"short", [](StorageWriter& w) { w.appendShort(20); }, "14 00"},
        WriteCase{"negativeShort", [](StorageWriter& w) { w.appendShort(-2); }, "FE FF"},
        WriteCase{"int", [](StorageWriter& w) { w.appendInt(10); }, "0A 00 00 00"},
        WriteCase{"negativeInt", [](StorageWriter& w) { w.appendInt(-2); }, "FE FF FF FF"},
        WriteCase{"float", [](StorageWriter& w) { w.appendFloat(1.0f); }, "00 00 80 3F"},
        WriteCase{"double", [](StorageWriter& w) { w.appendDouble(1.0); }, "00 00 00 00 00 00 F0 3F"},
        WriteCase{"boolTrue", [](StorageWriter& w) { w.appendBool(true); }, "01"},
        WriteCase{"boolFalse", [](StorageWriter& w) { w.appendBool(false); }, "00"},
        WriteCase{"noDate", [](StorageWriter& w) { w.appendDate(std::nullopt); }, "00 00 00 00 00 00 00 00"},
        WriteCase{"date", [](StorageWriter& w) { w.appendDate(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC)); },
                  "00 00 00 00 00 00 F8 3F"},
        WriteCase{"string", [](StorageWriter& w) { w.appendString(QStringLiteral("Caf\u00e9")); },
                  "05 00 00 00 43 61 66 C3 A9"},
        WriteCase{"noString", [](StorageWriter& w) { w.appendString(QString()); }, "00 00 00 00"},
        WriteCase{"emptyString", [](StorageWriter& w) { w.appendString(QStringLiteral("")); }, "00 00 00 00"},
        WriteCase{"block", [](StorageWriter& w) { w.appendDataWithLength(QByteArray("\x01\x02", 2)); },
                  "02 00 00 00 01 02"},
        WriteCase{"emptyBlockThenInt",
                  [](StorageWriter& w) {
                      // An empty block writes only its zero length, so the int that follows starts
                      // right after those four bytes.
                      w.appendDataWithLength(QByteArray());
                      w.appendInt(7);
                  },
                  "00 00 00 00 07 00 00 00"},
        WriteCase{"noImage", [](StorageWriter& w) { w.appendImage(QImage()); }, "00 00 00 00"},
        WriteCase{"noColor", [](StorageWriter& w) { w.appendColor(std::nullopt); }, "00 00 00 00"},
        // "QRVC" and four doubles: 36 bytes.
        WriteCase{"colorLength", [](StorageWriter& w) { w.appendColor(QColor(Qt::black)); },
                  "24 00 00 00 51 52 56 43"
                  " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                  " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 F0 3F"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reads consume the bytes in turn, so they must come in the same order as the writes.
TEST(StorageRead, ReadsTheFieldsItWrote)
{
    StorageWriter w;
    w.appendShort(-300);
    w.appendInt(123456789);
    w.appendFloat(-2.5f);
    w.appendDouble(6.02214076e23);
    w.appendBool(true);
    w.appendString(QStringLiteral("Caf\u00e9"));
    w.appendDataWithLength(QByteArray("xyz"));
    // Milliseconds are included so the date's round trip covers the part below a second.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-05-01T12:30:00.123Z"), Qt::ISODateWithMs);
    w.appendDate(when);
    StorageReader r(w.data());
    EXPECT_EQ(r.readShort(), -300);
    EXPECT_EQ(r.readInt(), 123456789);
    EXPECT_EQ(r.readFloat(), -2.5f);
    EXPECT_EQ(r.readDouble(), 6.02214076e23);
    EXPECT_TRUE(r.readBool());
    EXPECT_EQ(r.readString(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(r.readDataWithLength(), QByteArray("xyz"));
    EXPECT_EQ(r.readDate().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    EXPECT_TRUE(r.ok());
    // Zero remaining shows that each read took exactly the bytes its write produced.
    EXPECT_EQ(r.remaining(), 0);
}

TEST(StorageRead, DatesKeepEveryMillisecond)
{
    // Dates whose seconds times 1000 fall just below the whole millisecond.
    for (qint64 ms : {qint64(2147483648002), qint64(1714566600123), qint64(-1001), qint64(1)}) {
        StorageWriter w;
        w.appendDate(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
        StorageReader r(w.data());
        EXPECT_EQ(r.readDate().toMSecsSinceEpoch(), ms);
    }
}

TEST(StorageRead, AnyNonZeroByteIsTrue)
{
    // 02, 04, 08 and FF all read true and only 00 reads false: the test is for nonzero, not for 1.
    StorageReader r(hex("02 04 08 00 FF"));
    EXPECT_TRUE(r.readBool());
    EXPECT_TRUE(r.readBool());
    EXPECT_TRUE(r.readBool());
    EXPECT_FALSE(r.readBool());
    EXPECT_TRUE(r.readBool());
    EXPECT_TRUE(r.ok());
}

TEST(StorageRead, EmptyStringsAndBadTextReadAsNoneAndLeaveTheNextField)
{
    // Zero length; then two bytes that are not UTF-8; then the int 10.
    StorageReader r(hex("00 00 00 00  02 00 00 00 FF FE  0A 00 00 00"));
    // A zero length reads as no string rather than an empty one.
    EXPECT_EQ(r.readString(), std::nullopt);
    // Bytes that are not UTF-8 also read as no string, yet their two bytes are skipped, so the
    // next int reads as 10 and the reader stays ok.
    EXPECT_EQ(r.readString(), std::nullopt);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.readInt(), 10);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0);
}

struct BadLengthCase {
    const char* name;
    const char* bytes;
};

class StorageBadLength : public ::testing::TestWithParam<BadLengthCase> {};

// A length past the end or below zero fails the read, and every later read
// fails too, even one that would fit.
TEST_P(StorageBadLength, FailsAndStaysFailed)
{
    // Each row begins with the little-endian length its name describes; the bytes after it never
    // satisfy that length, and in truncatedLength the length itself is cut short.
    StorageReader r(hex(GetParam().bytes));
    EXPECT_TRUE(r.readDataWithLength().isEmpty());
    EXPECT_FALSE(r.ok());
    // After the failure, reads return zero and none, even the short, which the four bytes after
    // the length could hold.
    EXPECT_EQ(r.readShort(), 0);
    EXPECT_EQ(r.readString(), std::nullopt);
    EXPECT_FALSE(r.ok());
}

INSTANTIATE_TEST_SUITE_P(Lengths, StorageBadLength,
                         ::testing::Values(BadLengthCase{"pastTheEnd", "05 00 00 00 41 42 43 44"},
                                           BadLengthCase{"negative", "FF FF FF FF 41 42 43 44"},
                                           BadLengthCase{"mostNegative", "00 00 00 80 41 42 43 44"},
                                           BadLengthCase{"largest", "FF FF FF 7F 41 42 43 44"},
                                           BadLengthCase{"truncatedLength", "05 00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StorageRead, FixedFieldsPastTheEndFail)
{
    // Each of these needs more than the single byte given, so every one must fail.
    const std::function<void(StorageReader&)> reads[] = {
        [](StorageReader& r) { r.readShort(); }, [](StorageReader& r) { r.readInt(); },
        [](StorageReader& r) { r.readFloat(); }, [](StorageReader& r) { r.readDouble(); },
        [](StorageReader& r) { r.readDate(); },  [](StorageReader& r) { r.readBytes(4); },
    };
    for (const auto& read : reads) {
        StorageReader r(hex("01"));
        read(r);
        EXPECT_FALSE(r.ok());
    }
    // Braces, not parentheses: StorageReader empty(QByteArray()) would declare a function.
    // readBool needs one byte, so it is failed with an empty buffer.
    StorageReader empty{QByteArray()};
    empty.readBool();
    EXPECT_FALSE(empty.ok());
}

TEST(StorageImage, RoundTripsPixelsIncludingTranslucentOnes)
{
    // ARGB32 is not premultiplied, so the translucent source pixels hold their exact channels.
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128),    qRgba(0, 0, 255, 0),
                           qRgba(10, 20, 30, 40), qRgba(200, 100, 50, 255), qRgba(1, 2, 3, 254)};
    // i % 3 and i / 3 lay the six colours out as two rows of three.
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, pixels[i]);
    StorageWriter w;
    w.appendImage(image);
    // The trailing int checks that readImage took exactly the image's own bytes.
    w.appendInt(99);
    StorageReader r(w.data());
    const std::optional<QImage> back = r.readImage();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(r.readInt(), 99);
    EXPECT_TRUE(r.ok());
    // Converting both to RGBA8888 lets pixels compare whatever format the read image comes back
    // in.
    const QImage a = image.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = back->convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(b.size(), a.size());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // A fully transparent pixel has no colour to keep.
            if (a.pixelColor(x, y).alpha() != 0) {
                EXPECT_EQ(b.pixel(x, y), a.pixel(x, y)) << x << "," << y;
            } else {
                EXPECT_EQ(qAlpha(b.pixel(x, y)), 0);
            }
        }
    }
}

TEST(StorageImage, NoImageUndecodableBytesAndOversizedImagesReadAsNone)
{
    StorageWriter w;
    w.appendImage(QImage());
    // A length-prefixed block in an image slot that decodes to nothing.
    w.appendDataWithLength(QByteArray("not an image at all"));
    // One pixel wider than a definition file may carry.
    QImage wide(kMaxDefinitionImageSide + 1, 1, QImage::Format_RGBA8888);
    wide.fill(Qt::red);
    w.appendImage(wide);
    w.appendInt(5);
    StorageReader r(w.data());
    EXPECT_EQ(r.readImage(), std::nullopt);
    EXPECT_EQ(r.readImage(), std::nullopt);
    EXPECT_EQ(r.readImage(), std::nullopt);
    // None of the three unusable images failed the reader, so the int after them still reads as 5.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.readInt(), 5);
}

// A 115-byte animation whose size is known only once it is decoded: 6 × 262186
// pixels, far taller than a definition file may carry (found by fuzz-frameset).
TEST(StorageImage, ImagesOfUnannouncedSizeAreMeasuredAfterDecoding)
{
    const QByteArray tall = hex("8a4d4e470d0a1a0a0000000d49484452000000060004002a0806000000ad044e43000000097048597300"
                                "000ec400000ec401952b0e1b0000002549444154089963646764f8afc1c0c0808e59186c181818187831"
                                "309284140a469350876300ef7603e35b21a0cf0000000049454e4400000038");
    // QBuffer takes a non-const QByteArray, hence the copy.
    QByteArray copy = tall;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // Decoding here first proves the decoder is present and that the image really is too tall, so
    // the nullopt below comes from the size check, not a failed decode.
    QImageReader reader(&buffer);
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << "the MNG decoder of Qt's image-format plugins is missing";
    ASSERT_GT(decoded.height(), kMaxDefinitionImageSide);
    StorageWriter w;
    // Stored as a plain length-prefixed block, which readImage reads like the "not an image at
    // all" block above.
    w.appendDataWithLength(tall);
    StorageReader r(w.data());
    EXPECT_EQ(r.readImage(), std::nullopt);
    EXPECT_TRUE(r.ok());
}

TEST(StorageColor, RoundTripsEveryChannel)
{
    // Fully transparent black and alpha 254 check that alpha is kept byte for byte alongside the
    // colour.
    const QColor colors[] = {QColor(10, 20, 30, 40), QColor(255, 255, 255, 255), QColor(0, 0, 0, 0),
                             QColor(128, 64, 32, 254)};
    StorageWriter w;
    for (const QColor& c : colors)
        w.appendColor(c);
    w.appendColor(std::nullopt);
    // QRVX is not the QRVC tag the colorLength row shows a colour archive starting with, so this
    // block must not read as a colour.
    w.appendDataWithLength(QByteArray("QRVX1234"));
    StorageReader r(w.data());
    for (const QColor& c : colors) {
        const std::optional<QColor> back = r.readColor();
        ASSERT_TRUE(back.has_value());
        // rgba() packs all four 8-bit channels, so any channel that changed fails the comparison.
        EXPECT_EQ(back->rgba(), c.rgba());
    }
    EXPECT_EQ(r.readColor(), std::nullopt);
    EXPECT_EQ(r.readColor(), std::nullopt) << "a block that is not a colour archive";
    // Neither the absent colour nor the foreign block fails the reader.
    EXPECT_TRUE(r.ok());
}

TEST(StorageArchives, FontFamilyReadsBackAsWritten)
{
    // Quotes and commas are part of the stored name, not a list of families
    // (found by fuzz-storage: each round trip lost a pair of quotes).
    for (const char* family : {"DejaVu Sans", "'Quoted'", "Family, With Comma", ""}) {
        QFont font;
        font.setFamily(QString::fromUtf8(family));
        font.setPointSizeF(13.5);
        font.setBold(true);
        // Size, bold and italic are checked as well as the family, so the archive has to keep more
        // than the name.
        const std::optional<QFont> back = unarchiveFont(archiveFont(font));
        ASSERT_TRUE(back.has_value()) << family;
        EXPECT_EQ(back->family(), QString::fromUtf8(family));
        EXPECT_EQ(back->pointSizeF(), 13.5);
        EXPECT_TRUE(back->bold());
        EXPECT_FALSE(back->italic());
    }
}

TEST(StorageDigest, TrailerCoversEveryByteBeforeIt)
{
    StorageWriter w;
    w.appendString(QStringLiteral("frame"));
    w.appendInt(3);
    w.appendDigest();
    const QByteArray file = w.data();
    // 9 bytes for "frame" (five bytes plus a four-byte length), 4 for the int and 16 for the MD5
    // trailer.
    ASSERT_EQ(file.size(), 9 + 4 + 16);
    EXPECT_EQ(file.right(16), md5Hash(file.left(file.size() - 16)));
    EXPECT_TRUE(hasValidDigest(file));
    // Flipping bit 0x20 of any byte, digest bytes included, must break the match.
    for (qsizetype i = 0; i < file.size(); ++i) {
        QByteArray changed = file;
        changed[i] = char(changed[i] ^ 0x20);
        EXPECT_FALSE(hasValidDigest(changed)) << "byte " << i;
    }
    // Fifteen bytes are too few to hold a 16-byte digest, and an empty file holds none.
    EXPECT_FALSE(hasValidDigest(file.left(15)));
    EXPECT_FALSE(hasValidDigest(QByteArray()));
    // Sixteen bytes are the digest of nothing.
    EXPECT_TRUE(hasValidDigest(hex("d41d8cd98f00b204e9800998ecf8427e")));
}

} // namespace
