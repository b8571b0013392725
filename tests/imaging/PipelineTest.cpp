// The image pipeline end to end on real files: orientation, output formats
// and their options, alpha, camera raw, hostile input and safe saving.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include "TestSupport.h"
#include "convert/FileConversion.h"
#include "imaging/ImageWrapper.h"
#include "imaging/ResizeGeometry.h"

using namespace qrv;

namespace {

using qrvtest::boxParams;

// Parameters for a conversion at the source's own size: resizeMethod 1 with 100 percent for both
// sides. Tests using it compare output dimensions with the source's.
ConversionParameters fullSizeParams()
{
    ConversionParameters p;
    p.resizeMethod = 1;
    p.percentWidth = p.percentHeight = 100.0f;
    return p;
}

// Mean absolute difference of two images of the same size, over RGB, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    // The conversion to RGB32 discards alpha, so only colour is compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // A size mismatch returns 255, the largest possible mean, so any threshold check fails.
    if (x.size() != y.size())
        return 255.0;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i)
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i])) +
                   std::abs(qBlue(p[i]) - qBlue(q[i]));
    }
    // Divides by three channels per pixel. For example, a 10×10 pair differing by 6 in one channel
    // everywhere gives 600/300 = 2.0.
    return sum / (3.0 * x.width() * x.height());
}

// ok is set only when the file opened. firstRow16 is filled only for 16-bit files whose first scan
// line reads.
struct TiffFacts {
    bool ok = false;
    uint16_t bits = 0, format = 0, samples = 0, extra = 0, compression = 0;
    bool bigEndian = false;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> firstRow16;
};

TiffFacts readTiff(const QString& path)
{
    TiffFacts f;
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return f;
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    // TIFFGetFieldDefaulted supplies the TIFF default when a tag is absent, so a file without
    // SampleFormat still reports unsigned integers.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &f.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.height);
    // ExtraSamples comes as a count and an array; only the count is kept, 1 for a single alpha
    // channel in the tests below.
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds))
        f.extra = count;
    // This is the byte order of the file itself; libtiff hands samples back in host order whatever
    // it is.
    f.bigEndian = TIFFIsBigEndian(t);
    if (f.bits == 16) {
        // TIFFScanlineSize is in bytes, so halving it gives one uint16 per sample.
        // TIFFReadScanline returns 1 on success.
        std::vector<uint16_t> row(size_t(TIFFScanlineSize(t)) / 2);
        if (TIFFReadScanline(t, row.data(), 0) == 1)
            f.firstRow16 = row;
    }
    TIFFClose(t);
    f.ok = true;
    return f;
}

// A PNG whose header claims a huge size; the rest is a tiny valid stream.
QByteArray pngClaiming(uint32_t w, uint32_t h)
{
    // The header claims 8-bit RGBA at w × h, while the data inflates to only 64 zero bytes. A
    // decoder that allocates from the header alone would ask for w·h·4 bytes, 40 billion for
    // 100000 × 100000.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&png](const char* type, const QByteArray& data) {
        char len[4];
        qToBigEndian(uint32_t(data.size()), len);
        png.append(len, 4);
        QByteArray body(type, 4);
        body += data;
        png += body;
        char crc[4];
        // The CRC covers type and data, not the length.
        qToBigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
        png.append(crc, 4);
    };
    QByteArray ihdr(13, 0);
    qToBigEndian(w, ihdr.data());
    qToBigEndian(h, ihdr.data() + 4);
    ihdr[8] = 8; // depth
    ihdr[9] = 6; // RGBA
    chunk("IHDR", ihdr);
    // qCompress prefixes its zlib stream with a four-byte big-endian length; mid(4) drops it so
    // the IDAT holds plain zlib data.
    chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4));
    chunk("IEND", QByteArray());
    return png;
}

// One ImageWrapper serves all steps of a test, so imgInfo() reflects the last load or conversion.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString out(const QString& name) const { return dir.filePath(name); }
    // Open and write errors are ignored. The full path is returned for use as a source.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile f(out(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
    ImageWrapper wrapper;
};

} // namespace

TEST_F(Pipeline, EveryOrientationLooksLikeTheUprightOriginal)
{
    QRV_REQUIRE_CORPUS();
    // Orientation 1 of each set is converted first as the reference. Files 2 to 8 store the same
    // scene under the other Exif orientations.
    for (const char* set : {"Landscape", "Portrait"}) {
        const QString base = qrvtest::corpusFile(QStringLiteral("exif/orientation/recurser/%1_1.jpg").arg(set));
        ASSERT_EQ(convertImageFile(wrapper, boxParams(300, 300), base, out(QStringLiteral("ref.png"))),
                  ConversionOutcome::Converted);
        const QImage reference(out(QStringLiteral("ref.png")));
        for (int o = 2; o <= 8; ++o) {
            SCOPED_TRACE(QStringLiteral("%1_%2").arg(set).arg(o).toStdString());
            const QString src =
                qrvtest::corpusFile(QStringLiteral("exif/orientation/recurser/%1_%2.jpg").arg(set).arg(o));
            const QString dst = out(QStringLiteral("o%1.png").arg(o));
            ASSERT_EQ(convertImageFile(wrapper, boxParams(300, 300), src, dst), ConversionOutcome::Converted);
            // The wrapper reports the orientation tag read from the source, not the upright
            // result.
            EXPECT_EQ(wrapper.imgInfo()->orientation, o);
            const QImage upright(dst);
            ASSERT_EQ(upright.size(), reference.size());
            // A mean RGB difference below 6 of 255 allows for JPEG loss and resampling, while a
            // wrong rotation or mirror would differ far more.
            EXPECT_LT(meanDifference(upright, reference), 6.0);
        }
    }
}

TEST_F(Pipeline, WithoutFixingTheStoredLayoutIsKept)
{
    QRV_REQUIRE_CORPUS();
    const QString src = qrvtest::corpusFile(QStringLiteral("exif/orientation/recurser/Landscape_6.jpg"));
    ConversionParameters p = fullSizeParams();
    // With fixOrientation off, the pixels keep their stored layout and the wrapper reports
    // orientation 1 with nothing fixed. The output keeps the source's stored size and its Exif
    // orientation 6, so viewers still rotate it.
    p.fixOrientation = false;
    ASSERT_EQ(convertImageFile(wrapper, p, src, out(QStringLiteral("kept.jpg"))), ConversionOutcome::Converted);
    EXPECT_FALSE(wrapper.imgInfo()->orientationFixed);
    EXPECT_EQ(wrapper.imgInfo()->orientation, 1);
    EXPECT_EQ(QImageReader(out(QStringLiteral("kept.jpg"))).size(), QImageReader(src).size());
    const QJsonObject tags = qrvtest::exiftool(out(QStringLiteral("kept.jpg")));
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 6);
}

TEST_F(Pipeline, TiffOptionsReachTheFile)
{
    // A 16-bit source whose values are not multiples of 257, so a trip through
    // 8 bits would show.
    QImage deep(64, 16, QImage::Format_RGBX64);
    // Red rises by 997 per column from 1000 to 63811 at x = 63, green falls by 301 from 50000, and
    // blue stays 12345. Exact 16-bit values read back from the file prove no 8-bit rounding
    // happened on the way.
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            deep.setPixelColor(x, y, QColor::fromRgba64(quint16(1000 + x * 997), quint16(50000 - x * 301), 12345));
    const QString src = out(QStringLiteral("deep.png"));
    ASSERT_TRUE(deep.save(src));
    ASSERT_EQ(QImage(src).format(), QImage::Format_RGBX64);

    // Each case gives the requested bits, Compression and byteOrder options, then the depth,
    // sample format and endianness the file must have. The compression codes are TIFF's own: 1
    // none, 5 LZW, 32773 PackBits. 32-bit output must be IEEE floating point.
    const struct {
        int bits, compression, byteOrder;
        uint16_t fileBits, sampleFormat;
        bool bigEndian;
    } cases[] = {
        {8, 5, 0, 8, SAMPLEFORMAT_UINT, false},
        {8, 1, 16384, 8, SAMPLEFORMAT_UINT, false},
        {16, 1, 8192, 16, SAMPLEFORMAT_UINT, false},
        {16, 5, 16384, 16, SAMPLEFORMAT_UINT, true},
        {16, 32773, 0, 16, SAMPLEFORMAT_UINT, false},
        {32, 5, 8192, 32, SAMPLEFORMAT_IEEEFP, false},
        {32, 32773, 16384, 32, SAMPLEFORMAT_IEEEFP, true},
        {32, 1, 0, 32, SAMPLEFORMAT_IEEEFP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", order "
                                        << c.byteOrder);
        ConversionParameters params = fullSizeParams();
        params.tiffOptions = QVariantMap{{QStringLiteral("bits"), c.bits},
                                         {QStringLiteral("Compression"), c.compression},
                                         {QStringLiteral("byteOrder"), c.byteOrder}};
        const QString dst = out(QStringLiteral("t.tif"));
        ASSERT_EQ(convertImageFile(wrapper, params, src, dst), ConversionOutcome::Converted);
        const TiffFacts f = readTiff(dst);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.bits, c.fileBits);
        EXPECT_EQ(f.format, c.sampleFormat);
        EXPECT_EQ(f.compression, c.compression);
        EXPECT_EQ(f.bigEndian, c.bigEndian);
        // The source is RGBX64 without alpha, so three samples per pixel are expected.
        EXPECT_EQ(f.samples, 3);
        if (c.bits == 16) {
            ASSERT_GE(f.firstRow16.size(), size_t(3 * 64));
            // Samples are interleaved RGB, so red of column x is at index 3x and blue at 3x+2; x
            // steps through 0, 9, ..., 63.
            for (int x = 0; x < 64; x += 9) {
                EXPECT_EQ(f.firstRow16[size_t(x) * 3], 1000 + x * 997) << "x " << x;
                EXPECT_EQ(f.firstRow16[size_t(x) * 3 + 2], 12345) << "x " << x;
            }
        }
    }
}

TEST_F(Pipeline, AlphaSurvivesInPngAndTiffAndBecomesGifTransparency)
{
    QImage src(80, 60, QImage::Format_ARGB32);
    // Columns 0 to 19 are fully clear. Elsewhere alpha is 55+2x (115 at x = 30, 213 at x = 79) and
    // green varies with the row.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, x < 20 ? qRgba(0, 0, 0, 0) : qRgba(200, 40 + y, 90, 55 + x * 2));
    const QString path = out(QStringLiteral("alpha.png"));
    ASSERT_TRUE(src.save(path));

    ASSERT_EQ(convertImageFile(wrapper, fullSizeParams(), path, out(QStringLiteral("a.png"))),
              ConversionOutcome::Converted);
    const QImage png = QImage(out(QStringLiteral("a.png"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(png.hasAlphaChannel());
    for (const QPoint& pt : {QPoint(5, 5), QPoint(30, 10), QPoint(79, 59)}) {
        const QRgb a = src.pixel(pt), b = png.pixel(pt);
        EXPECT_NEAR(qAlpha(a), qAlpha(b), 1);
        // Red is compared only where alpha exceeds 100, since colour at low alpha keeps few
        // distinguishable levels.
        if (qAlpha(a) > 100) {
            EXPECT_NEAR(qRed(a), qRed(b), 2);
        }
    }

    ConversionParameters tiff = fullSizeParams();
    tiff.tiffOptions = QVariantMap{
        {QStringLiteral("bits"), 16}, {QStringLiteral("Compression"), 5}, {QStringLiteral("byteOrder"), 8192}};
    ASSERT_EQ(convertImageFile(wrapper, tiff, path, out(QStringLiteral("a.tif"))), ConversionOutcome::Converted);
    const TiffFacts t = readTiff(out(QStringLiteral("a.tif")));
    // Four samples with one extra: RGB plus alpha.
    EXPECT_EQ(t.samples, 4);
    EXPECT_EQ(t.extra, 1);
    const QImage tif = QImage(out(QStringLiteral("a.tif"))).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(tif.pixel(5, 5)), 0);
    EXPECT_NEAR(qAlpha(tif.pixel(30, 10)), qAlpha(src.pixel(30, 10)), 1);

    ASSERT_EQ(convertImageFile(wrapper, fullSizeParams(), path, out(QStringLiteral("a.gif"))),
              ConversionOutcome::Converted);
    int err = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(out(QStringLiteral("a.gif"))).constData(), &err);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    // Uses the first frame's local colour map when present, else the global one.
    const ColorMapObject* map =
        gif->SavedImages[0].ImageDesc.ColorMap ? gif->SavedImages[0].ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    EXPECT_LE(map->ColorCount, 256);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
    // GIF has no partial alpha, so the clear area must map to a transparent palette index.
    ASSERT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    const GifByteType* px = gif->SavedImages[0].RasterBits;
    // The raster is row-major and 80 wide. Index 5*80+5 is (5,5), where alpha is 0; index 30*80+70
    // is (70,30), where alpha is 195.
    EXPECT_EQ(px[5 * 80 + 5], gcb.TransparentColor);   // clear on the left
    EXPECT_NE(px[30 * 80 + 70], gcb.TransparentColor); // mostly opaque on the right
    DGifCloseFile(gif, &err);
}

TEST_F(Pipeline, CameraRawDecodesThroughLibRaw)
{
    QRV_REQUIRE_CORPUS();
    const struct {
        const char* file;
        int minWidth;
    } cases[] = {{"raw/decodable/colorchart.dng", 1000}, {"raw/decodable/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString dst = out(QStringLiteral("raw.jpg"));
        ASSERT_EQ(convertImageFile(wrapper, fullSizeParams(), qrvtest::corpusFile(QLatin1String(c.file)), dst),
                  ConversionOutcome::Converted);
        EXPECT_GE(wrapper.imgInfo()->imageSize.width(), c.minWidth);
        const QImage img(dst);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), wrapper.imgInfo()->imageSize);
        // Not a black frame: a demosaiced picture has real tones.
        const QImage tiny = img.scaled(16, 16);
        // Downscaled to 16×16; more than 32 of the 256 cells must be brighter than gray 40.
        int bright = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                bright += qGray(tiny.pixel(x, y)) > 40;
        EXPECT_GT(bright, 32);
    }
    // Half-size decoding for a small output keeps the output geometry exact.
    const QString dng = qrvtest::corpusFile(QStringLiteral("raw/decodable/colorchart.dng"));
    // A 400×300 box lets the raw decoder work below full size. The decoded image is narrower than
    // the full size, yet the output must still match fitIntoBox applied to the full dimensions.
    ASSERT_EQ(convertImageFile(wrapper, boxParams(400, 300), dng, out(QStringLiteral("small.jpg"))),
              ConversionOutcome::Converted);
    const QSize full = wrapper.imgInfo()->imageSize;
    EXPECT_LT(wrapper.imgInfo()->image.width(), full.width());
    const ResizeResult expected = fitIntoBox(full.width(), full.height(), 400, 300, true);
    EXPECT_EQ(QImage(out(QStringLiteral("small.jpg"))).size(), QSize(expected.width, expected.height));
}

TEST_F(Pipeline, ReducedDecodingKeepsExactGeometry)
{
    QRV_REQUIRE_CORPUS();
    const QString src = qrvtest::corpusFile(QStringLiteral("exif/phones/Samsung SM-J327T1.jpg"));
    ASSERT_EQ(convertImageFile(wrapper, boxParams(1024, 768), src, out(QStringLiteral("s.jpg"))),
              ConversionOutcome::Converted);
    // 2576 × 1932 stored with orientation 6: 1932 × 2576 upright.
    EXPECT_EQ(wrapper.imgInfo()->imageSize, QSize(1932, 2576));
    EXPECT_LT(wrapper.imgInfo()->image.width(), 1932) << "the JPEG should have been decoded at a reduced scale";
    // The 1024×768 box is height-bound for the upright 1932×2576: 2576 scales to 768 by 0.75 ×
    // 768/576, and 1932 × 768/2576 is exactly 576.
    EXPECT_EQ(QSize(wrapper.newWidth(), wrapper.newHeight()), QSize(576, 768));
    EXPECT_EQ(QImage(out(QStringLiteral("s.jpg"))).size(), QSize(576, 768));
    // scaleX is relative to the full upright width, not to the reduced decode.
    EXPECT_NEAR(wrapper.imgInfo()->scaleX, 576.0 / 1932.0, 1e-6);
}

TEST_F(Pipeline, LongTailFormatsDecode)
{
    QRV_REQUIRE_CORPUS();
    QMap<QString, int> decoded, seen;
    QStringList failures;
    // Walks every file under formats, counting by lower-cased extension. Documentation files and
    // files without an extension are skipped.
    QDirIterator it(qrvtest::corpusFile(QStringLiteral("formats")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == QLatin1String("md") || ext == QLatin1String("json") || ext == QLatin1String("txt") || ext.isEmpty())
            continue;
        ++seen[ext];
        if (wrapper.load(path, true))
            ++decoded[ext];
        else
            failures << QFileInfo(path).fileName();
    }
    // Each listed extension needs at least one successful decode.
    for (const char* ext :
         {"psd", "exr", "hdr", "sgi", "tga", "ico", "icns", "xbm", "pict", "bmp", "gif", "tif", "jpg", "png"})
        EXPECT_GT(decoded.value(QLatin1String(ext)), 0) << "no ." << ext << " file decoded";
    int total = 0, ok = 0;
    for (auto i = seen.cbegin(); i != seen.cend(); ++i) {
        total += i.value();
        ok += decoded.value(i.key());
    }
    // At least 90 percent of all files must decode. Multiplying avoids division, so 45 of 50
    // passes (4500 ≥ 4500).
    EXPECT_GE(ok * 100, total * 90) << "undecoded: " << failures.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Pipeline, HostileInputFailsCleanly)
{
    QRV_REQUIRE_CORPUS();
    // Made here: the three classic lies a file can tell.
    const QStringList made{writeFile(QStringLiteral("empty.jpg"), QByteArray()),
                           writeFile(QStringLiteral("text.jpg"), QByteArray("this is not a picture\n")),
                           writeFile(QStringLiteral("huge.png"), pngClaiming(100000, 100000))};
    // Each made file must fail, leave no image info and still record its path as the filename.
    for (const QString& path : made) {
        EXPECT_FALSE(wrapper.load(path, true)) << path.toStdString();
        EXPECT_EQ(wrapper.imgInfo(), nullptr);
        EXPECT_EQ(wrapper.filename(), path);
    }
    // Collected broken files: each either fails or yields a sane image within
    // the limits, and the whole walk finishes.
    QDirIterator it(qrvtest::corpusFile(QStringLiteral("bad")), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".md")) || path.endsWith(QLatin1String(".tsv")))
            continue;
        ++files;
        SCOPED_TRACE(path.toStdString());
        // A file that loads must give a non-null image of at most 400 million pixels. It is then
        // resized to fit 64 wide and saved, but only when both new sides are positive.
        if (wrapper.load(path, true)) {
            EXPECT_FALSE(wrapper.imgInfo()->image.isNull());
            EXPECT_LE(qint64(wrapper.imgInfo()->imageSize.width()) * wrapper.imgInfo()->imageSize.height(),
                      qint64(400'000'000));
            wrapper.resizeToWidth(64, 64, true);
            // A sliver (193 × 31423) rounds to zero width: refusing it is right.
            if (wrapper.newWidth() > 0 && wrapper.newHeight() > 0) {
                EXPECT_TRUE(wrapper.save(out(QStringLiteral("bad-out.png")), true, 0.75));
            }
        }
    }
    // More than 80 files must have been tried, so an empty or missing folder cannot pass.
    EXPECT_GT(files, 80);
}

TEST_F(Pipeline, PhotosOfAHundredMegapixelsStillLoad)
{
    // 11000 × 10000 RGB: beyond Qt's default allocation limit, within ours.
    QImage big(11000, 10000, QImage::Format_RGB32);
    // 110 million pixels, or 440,000,000 bytes in RGB32. The image is saved and then released
    // before loading, so only the wrapper's copy is held in memory.
    ASSERT_FALSE(big.isNull());
    big.fill(qRgb(90, 140, 200));
    const QString path = out(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(path, "png", 0));
    big = QImage();
    ASSERT_TRUE(wrapper.load(path, true));
    EXPECT_EQ(wrapper.imgInfo()->imageSize, QSize(11000, 10000));
}

TEST_F(Pipeline, FailedSavesLeaveNoFileAndKeepExistingOnes)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString src = out(QStringLiteral("src.png"));
    ASSERT_TRUE(img.save(src));
    const QString existing = writeFile(QStringLiteral("existing.jpg"), QByteArray("precious"));

    // Zero size: refused before anything is written.
    ASSERT_TRUE(wrapper.load(src, true));
    // Zero percent gives a zero size. save must refuse it and leave the existing file as it was.
    wrapper.resizeToPercentOfWidth(0.0f, 0.0f);
    EXPECT_FALSE(wrapper.save(existing, true, 0.75));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));

    // A folder that cannot exist (its parent is a file).
    wrapper.resizeToWidth(20, 20, true);
    // Resizing 40×30 to 20 wide keeps the aspect ratio, giving 20×15 as checked at the end.
    const QString impossible = existing + QStringLiteral("/out.jpg");
    EXPECT_FALSE(wrapper.save(impossible, true, 0.75));
    EXPECT_FALSE(QFileInfo::exists(impossible));
    // No temporary file is left behind in the output folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // Saving over an existing file replaces it whole.
    EXPECT_TRUE(wrapper.save(existing, true, 0.75));
    // The 20×15 size proves the eight-byte file was replaced by the resized picture.
    EXPECT_EQ(QImage(existing).size(), QSize(20, 15));
}

TEST_F(Pipeline, OnlyThreeLetterExtensionsChooseTheFormat)
{
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"a.jpg", kUTTypeJPEG},  {"a.JPG", kUTTypeJPEG}, {"a.jpeg", kUTTypeJPEG},
                 {"a.tiff", kUTTypeJPEG}, {"a.tif", kUTTypeTIFF}, {"a.png", kUTTypePNG},
                 {"a.gif", kUTTypeGIF},   {"a.bmp", kUTTypeBMP},  {"a", kUTTypeJPEG}};
    // .JPG matches regardless of case. The four-letter .tiff falls back to JPEG like a name with
    // no extension, and .jpeg reaches JPEG through that same fallback.
    for (const auto& c : cases)
        EXPECT_EQ(GetImageTypeFromPath(QLatin1String(c.name)), QLatin1String(c.type)) << c.name;
}

TEST_F(Pipeline, DamagedTiffAfterTheFallbackDecoderFailsCleanly)
{
    // The first load must succeed, so the fallback decoder has run before any damaged file is
    // read.
    QRV_REQUIRE_CORPUS();
    // 12-bit samples: Qt refuses them, the fallback decoder reads them and in
    // doing so installs process-wide libtiff handlers of its own.
    ASSERT_TRUE(wrapper.load(qrvtest::corpusFile(QStringLiteral("formats/tiff/flower-rgb-contig-12.tif")), true));
    // Damaged TIFFs read by Qt afterwards must still just fail (or decode).
    QDirIterator it(qrvtest::corpusFile(QStringLiteral("bad/tiff-twelvemonkeys")), QDir::Files);
    int tried = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // A damaged file may load or fail, but a successful load must give a non-null image.
        if (wrapper.load(path, true)) {
            EXPECT_FALSE(wrapper.imgInfo()->image.isNull());
        }
        ++tried;
    }
    // More than two files tried, so an empty folder cannot pass.
    EXPECT_GT(tried, 2);
}

TEST_F(Pipeline, ColourProfileStaysWithThePixelsMetadataOnlyWhenAsked)
{
    QRV_REQUIRE_CORPUS();
    const QString src = qrvtest::corpusFile(QStringLiteral("exif/cameras/mei/Canon EOS 7D.jpg"));
    // Each combination reloads the source and resizes to 320 wide, then saves as JPEG, PNG and
    // TIFF with or without metadata.
    for (const bool withMetadata : {true, false}) {
        SCOPED_TRACE(withMetadata);
        for (const char* name : {"p.jpg", "p.png", "p.tif"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(wrapper.load(src, true));
            wrapper.resizeToWidth(320, 320, true);
            const QString dst = out(QLatin1String(name));
            ASSERT_TRUE(wrapper.save(dst, withMetadata, 0.8));
            // The two profile description keys are concatenated, so the check holds whichever of
            // them the output carries, provided only one does.
            const QJsonObject tags = qrvtest::exiftool(dst);
            // An Adobe RGB photo shown as sRGB would look dull: the profile is part of the picture.
            EXPECT_EQ(tags.value(QStringLiteral("ICC-header:ProfileDescription")).toString() +
                          tags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(),
                      QStringLiteral("Adobe RGB (1998)"));
            // The camera model tag appears only when metadata is asked for, while the profile is
            // kept either way.
            EXPECT_EQ(tags.contains(QStringLiteral("IFD0:Model")), withMetadata);
        }
    }
}
