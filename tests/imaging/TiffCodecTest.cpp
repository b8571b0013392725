// TIFF encoder: the bytes are read back with libtiff itself (and tiffinfo) to
// check the sample layout, compression, byte order and pixel values.
#include "imaging/TiffCodec.h"
#include "TestSupport.h"

#include <QFile>
#include <QRgbaFloat32>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using qrv::TiffWriteOptions;

// byteOrder values that the layout test expects to give "II" and "MM" headers; 0 is expected to
// give the host's order.
constexpr int kLittle = 8192;
constexpr int kBig = 16384;

// Everything a test wants to know about a written file, decoded by libtiff.
struct DecodedTiff {
    // Set only after every scanline was read; stays false when the temporary file cannot be
    // written or libtiff cannot open it.
    bool ok = false;
    QByteArray header; // first two bytes: "II" or "MM"
    uint32_t width = 0, height = 0;
    // The defaulted reads fill libtiff's default when a tag is absent, so an unwritten
    // SampleFormat still reads back as unsigned integer.
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, sampleFormat = 0, compression = 0;
    uint16_t photometric = 0, planar = 0, predictor = 0, resolutionUnit = 0;
    float xResolution = 0, yResolution = 0;
    // Empty when the file has no ExtraSamples tag, which is what an opaque canvas must give.
    std::vector<uint16_t> extraSamples;
    std::vector<unsigned char> pixels; // host-order samples, rows packed
    // Bytes in one decoded row, as reported by TIFFScanlineSize; the stride used by sample().
    qsizetype rowBytes = 0;

    // Byte offset is y × rowBytes + (x × samplesPerPixel + channel) × sizeof(T). For 16-bit RGB 67
    // pixels wide, rowBytes is 402, and x 2, y 1, channel 1 lands at 402 + 7 × 2 = 416. memcpy
    // avoids reading a possibly misaligned T in place.
    template <typename T> T sample(int x, int y, int channel) const
    {
        T v;
        const size_t offset =
            size_t(y) * size_t(rowBytes) + (size_t(x) * samplesPerPixel + size_t(channel)) * sizeof(T);
        std::memcpy(&v, pixels.data() + offset, sizeof(T));
        return v;
    }
};

// TIFFOpen takes a path, so the bytes go through a file in a temporary directory that is removed
// when the function returns.
DecodedTiff decodeTiff(const QByteArray& bytes)
{
    DecodedTiff d;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.tif"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return d;
    f.close();
    d.header = bytes.left(2);

    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif)
        return d;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    // Read without a default, so it stays 0 when the writer left the tag out.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
    // Predictor is read only for LZW files; for other compressions it stays 0 and the test does
    // not check it.
    if (d.compression == COMPRESSION_LZW)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &d.predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resolutionUnit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.yResolution);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    // The array belongs to libtiff, so it is copied before TIFFClose.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra)
        d.extraSamples.assign(extra, extra + extraCount);

    d.rowBytes = TIFFScanlineSize(tif);
    d.pixels.resize(size_t(d.rowBytes) * d.height);
    bool rowsOk = true;
    // Every row is attempted even after a failure; one bad row is enough to leave ok false.
    for (uint32_t y = 0; y < d.height; ++y) {
        if (TIFFReadScanline(tif, d.pixels.data() + size_t(y) * size_t(d.rowBytes), y, 0) < 0)
            rowsOk = false;
    }
    TIFFClose(tif);
    d.ok = rowsOk;
    return d;
}

// The header a byteOrder of 0 is expected to produce.
QByteArray hostHeader()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArray("II") : QByteArray("MM");
}

// 16-bit values that an 8-bit round trip could not produce (not multiples of 257).
quint16 gradient16(int x, int y, int c)
{
    // Example: pixel (1,0) channel 0 gives 980, which is not a multiple of 257, so an 8-bit detour
    // would change it.
    return quint16((x * 977 + y * 131 + c * 4099 + 3) % 65536);
}
quint8 gradient8(int x, int y, int c)
{
    // Wraps modulo 256 so every byte value can occur.
    return quint8((x * 7 + y * 13 + c * 71) % 256);
}
// Floats outside 0..1 too: a float file must keep scene-referred values as they are.
float gradientF(int x, int y, int c)
{
    // Example: x 66, channel 2 gives about 1.88, and y 44 at x 0, channel 0 gives about −0.18, so
    // both sides of the 0..1 range are covered.
    return float(x) * 0.0173f - float(y) * 0.0041f + float(c) * 0.37f;
}

// An opaque canvas of the native layout for `bits`, filled with the gradient for that depth.
QImage nativeCanvas(int bits, int w, int h)
{
    // Any depth other than 8 or 16 gets the float format.
    const QImage::Format format = bits == 8    ? QImage::Format_RGB32
                                  : bits == 16 ? QImage::Format_RGBX64
                                               : QImage::Format_RGBX32FPx4;
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (bits == 8) {
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] =
                    qRgb(gradient8(x, y, 0), gradient8(x, y, 1), gradient8(x, y, 2));
            } else if (bits == 16) {
                reinterpret_cast<QRgba64*>(img.scanLine(y))[x] =
                    QRgba64::fromRgba64(gradient16(x, y, 0), gradient16(x, y, 1), gradient16(x, y, 2), 65535);
            } else {
                reinterpret_cast<QRgbaFloat32*>(img.scanLine(y))[x] =
                    QRgbaFloat32{gradientF(x, y, 0), gradientF(x, y, 1), gradientF(x, y, 2), 1.0f};
            }
        }
    }
    return img;
}

struct LayoutCase {
    int bits;
    int compression;
    int byteOrder;
};

// Builds test names such as "Bits16_Comp5_BE"; a byteOrder of 0 shows as "Default".
std::string layoutName(const testing::TestParamInfo<LayoutCase>& info)
{
    const LayoutCase& c = info.param;
    const char* order = c.byteOrder == kLittle ? "LE" : c.byteOrder == kBig ? "BE" : "Default";
    return "Bits" + std::to_string(c.bits) + "_Comp" + std::to_string(c.compression) + "_" + order;
}

// Three depths × three compressions × three byte orders give 27 cases.
std::vector<LayoutCase> allLayouts()
{
    std::vector<LayoutCase> cases;
    for (int bits : {8, 16, 32})
        for (int compression : {1, 5, 32773})
            for (int order : {kLittle, kBig, 0})
                cases.push_back({bits, compression, order});
    return cases;
}

class TiffLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Each depth × compression × byte order gives the right tags and header, and
// the samples read back by libtiff are exactly the canvas samples.
TEST_P(TiffLayoutTest, TagsHeaderAndSamplesRoundTrip)
{
    const LayoutCase c = GetParam();
    const int w = 67, h = 45; // odd sizes catch stride and strip-boundary mistakes
    const QImage canvas = nativeCanvas(c.bits, w, h);

    QByteArray bytes;
    // The fourth option is false here for colour output; the greyscale test passes true and
    // expects one sample.
    ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{c.bits, c.compression, c.byteOrder, false}, &bytes));
    const DecodedTiff d = decodeTiff(bytes);
    ASSERT_TRUE(d.ok);

    const QByteArray expectedHeader = c.byteOrder == kLittle ? QByteArray("II")
                                      : c.byteOrder == kBig  ? QByteArray("MM")
                                                             : hostHeader();
    EXPECT_EQ(d.header, expectedHeader);
    EXPECT_EQ(d.width, uint32_t(w));
    EXPECT_EQ(d.height, uint32_t(h));
    EXPECT_EQ(d.bitsPerSample, c.bits);
    // 32-bit samples must be IEEE floats; 8- and 16-bit must be unsigned integers.
    EXPECT_EQ(d.sampleFormat, c.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    EXPECT_EQ(d.compression, c.compression);
    EXPECT_EQ(d.samplesPerPixel, 3);
    EXPECT_EQ(d.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(d.planar, PLANARCONFIG_CONTIG);
    // An opaque canvas must not gain an alpha sample.
    EXPECT_TRUE(d.extraSamples.empty());
    if (c.compression == 5) {
        // LZW files must carry the floating-point predictor for float data and the horizontal one
        // for integer data.
        EXPECT_EQ(d.predictor, c.bits == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    }

    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                bool same = false;
                if (c.bits == 8)
                    same = d.sample<uint8_t>(x, y, ch) == gradient8(x, y, ch);
                else if (c.bits == 16)
                    same = d.sample<uint16_t>(x, y, ch) == gradient16(x, y, ch);
                else
                    same = d.sample<float>(x, y, ch) == gradientF(x, y, ch);
                // Only the first three differences are reported, to keep output short; the full
                // count is still checked below.
                if (!same && ++mismatches <= 3)
                    ADD_FAILURE() << "sample differs at " << x << "," << y << " channel " << ch;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffLayoutTest, testing::ValuesIn(allLayouts()), layoutName);

// Compression values the writer does not offer fall back to an uncompressed file.
TEST(TiffCodec, UnknownCompressionWritesUncompressed)
{
    for (int compression : {0, 7, 8, 34925, -1}) {
        QByteArray bytes;
        // Every listed value, including a negative one, must still encode and read back as
        // uncompressed.
        ASSERT_TRUE(qrv::encodeTiff(nativeCanvas(8, 9, 7), TiffWriteOptions{8, compression, 0, false}, &bytes));
        const DecodedTiff d = decodeTiff(bytes);
        ASSERT_TRUE(d.ok) << compression;
        EXPECT_EQ(d.compression, COMPRESSION_NONE) << compression;
    }
}

// A canvas of one depth asked for another is converted: 8→16 scales by 257,
// 8→float divides by 255, 16→8 rounds; other QImage formats are accepted too.
TEST(TiffCodec, ConvertsCanvasToRequestedDepth)
{
    const QColor colours[] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(12, 130, 251), QColor(77, 3, 200)};
    struct Case {
        QImage::Format format;
        int bits;
    };
    // Covers widening 8-bit to 16-bit and float, narrowing 16-bit and float to 8-bit, and a packed
    // 24-bit source kept at 8 bits.
    const Case cases[] = {
        {QImage::Format_RGB32, 16}, {QImage::Format_RGB32, 32},     {QImage::Format_RGB888, 16},
        {QImage::Format_RGBX64, 8}, {QImage::Format_RGBX32FPx4, 8}, {QImage::Format_RGB888, 8},
    };
    for (const Case& c : cases) {
        QImage canvas(4, 1, c.format);
        for (int x = 0; x < 4; ++x)
            canvas.setPixelColor(x, 0, colours[x]);
        QByteArray bytes;
        ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{c.bits, 5, 0, false}, &bytes));
        const DecodedTiff d = decodeTiff(bytes);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.bitsPerSample, c.bits);
        ASSERT_EQ(d.samplesPerPixel, 3);
        for (int x = 0; x < 4; ++x) {
            const int rgb[3] = {colours[x].red(), colours[x].green(), colours[x].blue()};
            for (int ch = 0; ch < 3; ++ch) {
                SCOPED_TRACE(testing::Message()
                             << "format " << c.format << " bits " << c.bits << " pixel " << x << " channel " << ch);
                if (c.bits == 8)
                    EXPECT_EQ(d.sample<uint8_t>(x, 0, ch), rgb[ch]);
                else if (c.bits == 16)
                    EXPECT_EQ(d.sample<uint16_t>(x, 0, ch), rgb[ch] * 257);
                else
                    EXPECT_NEAR(d.sample<float>(x, 0, ch), rgb[ch] / 255.0f, 1e-6f);
            }
        }
    }
}

// A 16-bit canvas written as 8-bit keeps the nearest 8-bit value.
TEST(TiffCodec, SixteenBitToEightBitRounds)
{
    const QImage canvas = nativeCanvas(16, 31, 5);
    QByteArray bytes;
    ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{8, 1, 0, false}, &bytes));
    const DecodedTiff d = decodeTiff(bytes);
    ASSERT_TRUE(d.ok);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 31; ++x)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(d.sample<uint8_t>(x, y, ch), gradient16(x, y, ch) / 257.0, 1.0);
}

// Translucent canvases gain an unassociated alpha sample holding straight
// (un-premultiplied) colour, at every depth.
TEST(TiffCodec, AlphaIsWrittenStraight)
{
    struct Case {
        QImage::Format format;
        int bits;
        double tolerance; // in units of the written samples
    };
    const Case cases[] = {
        {QImage::Format_ARGB32_Premultiplied, 8, 1.0},
        {QImage::Format_RGBA64_Premultiplied, 16, 2.0},
        {QImage::Format_RGBA32FPx4_Premultiplied, 32, 1e-5},
        {QImage::Format_ARGB32_Premultiplied, 16, 257.0}, // 8-bit premultiplied source: 8-bit accuracy
        {QImage::Format_ARGB32, 8, 0.0},
    };
    // Opaque, half, mostly and fully transparent pixels; the last has zero alpha so its colour is
    // skipped.
    const QColor colours[] = {QColor(200, 100, 50, 255), QColor(10, 250, 128, 128), QColor(255, 0, 90, 200),
                              QColor(33, 66, 99, 160), QColor(0, 0, 0, 0)};
    const int n = int(std::size(colours));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits);
        QImage canvas(n, 2, c.format);
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < 2; ++y)
                canvas.setPixelColor(x, y, colours[x]);
        QByteArray bytes;
        ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{c.bits, 5, kBig, false}, &bytes));
        const DecodedTiff d = decodeTiff(bytes);
        ASSERT_TRUE(d.ok);
        // Alpha adds a fourth sample, declared as unassociated so readers take the colour as
        // straight.
        ASSERT_EQ(d.samplesPerPixel, 4);
        ASSERT_EQ(d.extraSamples, std::vector<uint16_t>{EXTRASAMPLE_UNASSALPHA});
        // Maps the 8-bit expectations into written units: ×257 for 16 bits, /255 for floats; green
        // 250 at 16 bits expects 64250.
        const double scale = c.bits == 8 ? 1.0 : c.bits == 16 ? 257.0 : 1.0 / 255.0;
        for (int x = 0; x < n; ++x) {
            const int expected[4] = {colours[x].red(), colours[x].green(), colours[x].blue(), colours[x].alpha()};
            for (int ch = 0; ch < 4; ++ch) {
                if (expected[3] == 0 && ch < 3)
                    continue; // colour under zero alpha is undefined
                double got = 0;
                // Row 1 is checked, the same colours as row 0, so the second row's offset is
                // exercised.
                if (c.bits == 8)
                    got = d.sample<uint8_t>(x, 1, ch);
                else if (c.bits == 16)
                    got = d.sample<uint16_t>(x, 1, ch);
                else
                    got = d.sample<float>(x, 1, ch);
                EXPECT_NEAR(got, expected[ch] * scale, c.tolerance) << "pixel " << x << " channel " << ch;
            }
        }
    }
}

// Greyscale writes one sample (two with alpha), keeps neutral greys exactly
// and ranks pure primaries by brightness as the eye does (green > red > blue).
TEST(TiffCodec, GrayscaleWritesOneSample)
{
    struct Case {
        QImage::Format format;
        int bits;
    };
    const Case cases[] = {
        {QImage::Format_RGB32, 8},       {QImage::Format_ARGB32_Premultiplied, 8},
        {QImage::Format_RGBX64, 16},     {QImage::Format_RGBA64_Premultiplied, 16},
        {QImage::Format_RGBX32FPx4, 32}, {QImage::Format_RGBA32FPx4_Premultiplied, 32},
    };
    const QColor colours[] = {QColor(0, 0, 0),   QColor(255, 255, 255), QColor(93, 93, 93),
                              QColor(255, 0, 0), QColor(0, 255, 0),     QColor(0, 0, 255)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits);
        // Asked of an empty image of the same format, so the expected sample count follows the
        // format, not the pixels.
        const bool alpha = QImage(1, 1, c.format).hasAlphaChannel();
        QImage canvas(6, 1, c.format);
        for (int x = 0; x < 6; ++x)
            canvas.setPixelColor(x, 0, colours[x]);
        QByteArray bytes;
        ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{c.bits, 5, 0, true}, &bytes));
        const DecodedTiff d = decodeTiff(bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.photometric, PHOTOMETRIC_MINISBLACK);
        ASSERT_EQ(d.samplesPerPixel, alpha ? 2 : 1);
        EXPECT_EQ(d.extraSamples.size(), alpha ? 1u : 0u);
        // Normalises the first sample to 0..1 whatever the depth, so one set of checks serves all
        // cases.
        auto grey = [&](int x) {
            return c.bits == 8    ? double(d.sample<uint8_t>(x, 0, 0)) / 255.0
                   : c.bits == 16 ? double(d.sample<uint16_t>(x, 0, 0)) / 65535.0
                                  : double(d.sample<float>(x, 0, 0));
        };
        EXPECT_NEAR(grey(0), 0.0, 1e-6);
        EXPECT_NEAR(grey(1), 1.0, 1e-6);
        // A neutral grey must map to itself: 93 stays 93/255.
        EXPECT_NEAR(grey(2), 93 / 255.0, 1e-6);
        // Pure green must be brighter than pure red, red brighter than blue, and blue still above
        // black.
        EXPECT_GT(grey(4), grey(3));
        EXPECT_GT(grey(3), grey(5));
        EXPECT_GT(grey(5), 0.0);
        if (alpha) {
            const double a = c.bits == 8    ? d.sample<uint8_t>(0, 0, 1) / 255.0
                             : c.bits == 16 ? d.sample<uint16_t>(0, 0, 1) / 65535.0
                                            : d.sample<float>(0, 0, 1);
            // Every colour is opaque, so the alpha sample of the first pixel must read back as
            // full.
            EXPECT_NEAR(a, 1.0, 1e-6);
        }
    }
}

// The canvas resolution travels as dots per inch.
TEST(TiffCodec, WritesResolutionInDpi)
{
    QImage canvas = nativeCanvas(8, 3, 3);
    canvas.setDotsPerMeterX(11811); // 300 dpi
    canvas.setDotsPerMeterY(2835);  // 72 dpi
    QByteArray bytes;
    ASSERT_TRUE(qrv::encodeTiff(canvas, TiffWriteOptions{}, &bytes));
    const DecodedTiff d = decodeTiff(bytes);
    ASSERT_TRUE(d.ok);
    // 11811 dots per metre × 0.0254 ≈ 299.9994 dpi and 2835 × 0.0254 ≈ 72.009 dpi, both inside the
    // 0.05 tolerance.
    EXPECT_EQ(d.resolutionUnit, RESUNIT_INCH);
    EXPECT_NEAR(d.xResolution, 300.0, 0.05);
    EXPECT_NEAR(d.yResolution, 72.0, 0.05);
}

// Images large enough to need many strips decode cleanly with an independent
// reader that checks every strip.
TEST(TiffCodec, TiffinfoDecodesEveryStrip)
{
    // One directory for all three encodings; each pass overwrites the same file, opened with
    // Truncate.
    QTemporaryDir dir;
    for (const TiffWriteOptions& options :
         {TiffWriteOptions{16, 5, kBig, false}, TiffWriteOptions{32, 5, kLittle, false},
          TiffWriteOptions{8, 32773, 0, true}}) {
        QByteArray bytes;
        // 301×257 is large enough to need many strips, and odd widths test row padding.
        ASSERT_TRUE(qrv::encodeTiff(nativeCanvas(options.bits, 301, 257), options, &bytes));
        const QString path = dir.filePath(QStringLiteral("big.tif"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QByteArray output;
        // tiffinfo -D decodes the image data; it must exit with 0, and its output is printed on
        // failure.
        ASSERT_EQ(qrvtest::runProgram(QStringLiteral("tiffinfo"), {QStringLiteral("-D"), path}, &output), 0)
            << output.toStdString();
        EXPECT_FALSE(output.contains("Error")) << output.toStdString();
        EXPECT_FALSE(output.contains("Warning")) << output.toStdString();
        EXPECT_TRUE(output.contains(QByteArray("Bits/Sample: ") + QByteArray::number(options.bits)))
            << output.toStdString();
        const DecodedTiff d = decodeTiff(bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.height, 257u);
    }
}

// Nothing is written for an image that has no pixels, and a stale buffer is cleared.
TEST(TiffCodec, RejectsEmptyImages)
{
    // A null image, a zero-width one and a zero-height one.
    for (const QImage& image : {QImage(), QImage(0, 5, QImage::Format_RGB32), QImage(5, 0, QImage::Format_RGBX64)}) {
        // Pre-filled so the test can confirm that a refused encode leaves the buffer empty.
        QByteArray bytes("stale");
        EXPECT_FALSE(qrv::encodeTiff(image, TiffWriteOptions{}, &bytes));
        EXPECT_TRUE(bytes.isEmpty());
    }
}

} // namespace
