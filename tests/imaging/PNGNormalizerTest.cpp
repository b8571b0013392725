// The CgBI PNG repair: every real iPhone-optimised sample becomes a standard
// PNG that libpng reads and that looks like its reference; damaged files are
// refused without a byte changed; backups are never lost.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <csetjmp>
#include <csignal>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

#include "TestSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/PNGNormalizer.h"

using qrv::PNGNormalizer;
using qrv::PngRepairResult;

namespace {

// Every file built or parsed here starts with these eight bytes, and chunksOf skips exactly this
// many before reading chunks.
const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

// Builds one chunk as a file stores it: the four-byte big-endian length of the data alone, the
// four-letter type, the data, then a CRC-32 over type and data but not the length. An empty IEND
// therefore comes out as exactly 12 bytes, which the truncation cases below rely on.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += QByteArray(type, 4) + data;
    // The CRC starts at offset 4, just after the length field, and covers data.size() + 4 bytes,
    // so the type is included.
    const auto* p = reinterpret_cast<const Bytef*>(out.constData() + 4);
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, p, uInt(data.size() + 4))), crc.data());
    return out + crc;
}

// Compresses in one call. The output buffer is sized by deflateBound, so Z_FINISH must return
// Z_STREAM_END at once; the buffer is then cut to total_out. A negative windowBits such as -15
// gives a raw deflate stream with no zlib header or Adler-32 trailer, which is the form the CgBI
// fixtures store. Converted files are later checked for a zlib header instead.
QByteArray deflateBytes(const QByteArray& data, int windowBits)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Builds the 13-byte image header: width and height big-endian, then depth, colour type and
// interlace method at offsets 8, 9 and 12. The compression and filter method bytes at 10 and 11
// stay zero. The defaults give colour type 6, which PNG defines as RGBA, at 8 bits and not
// interlaced.
QByteArray ihdr(quint32 w, quint32 h, int depth = 8, int colourType = 6, int interlace = 0)
{
    QByteArray d(13, '\0');
    qToBigEndian<quint32>(w, d.data());
    qToBigEndian<quint32>(h, d.data() + 4);
    d[8] = char(depth);
    d[9] = char(colourType);
    d[12] = char(interlace);
    return d;
}

// A CgBI file of w × h premultiplied BGRA pixels, rows with filter 0 (or
// `filter` in every row), its stream split over `parts` IDAT chunks.
struct CgbiFixture {
    int width = 2, height = 2;
    QByteArray bgra; // width*height*4 bytes
    int parts = 1;
    uchar filter = 0;
    int headerHeight = -1; // when set, the header claims another height
    int depth = 8, colourType = 6;
    QByteArray extraChunks; // written after IHDR

    // Each row is one filter byte followed by width*4 stored bytes, so a 2×2 image gives two rows
    // of 9 bytes. The bytes are written as they are, whatever the filter byte says, so only filter
    // 0 describes rows that really decode to bgra.
    QByteArray rawRows() const
    {
        QByteArray rows;
        for (int y = 0; y < height; ++y)
            rows += char(filter) + bgra.mid(y * width * 4, width * 4);
        return rows;
    }
    QByteArray bytes() const
    {
        // Raw deflate of all rows, as CgBI data is stored. The CgBI chunk comes before IHDR, and
        // extraChunks follow IHDR directly, ahead of the image data.
        const QByteArray z = deflateBytes(rawRows(), -15);
        QByteArray out =
            kSignature + chunk("CgBI", QByteArray("\x50\x00\x20\x06", 4)) +
            chunk("IHDR", ihdr(quint32(width), quint32(headerHeight >= 0 ? headerHeight : height), depth, colourType)) +
            extraChunks;
        // Ceiling division makes the pieces cover the whole stream. For example, 10 compressed
        // bytes with parts 3 give step 4 and chunks of 4, 4 and 2. With very short streams fewer
        // chunks than parts can result: 5 bytes with parts 4 give 2, 2 and 1.
        const int step = (z.size() + parts - 1) / parts;
        for (int i = 0; i < z.size(); i += step)
            out += chunk("IDAT", z.mid(i, step));
        return out + chunk("IEND", {});
    }
};

// Each value is narrowed to one byte, so 255 becomes the byte 0xff and values above 127 keep their
// unsigned meaning when read back through uchar.
QByteArray pixels(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

struct PngChunkInfo {
    QByteArray type;
    QByteArray data;
    bool crcOk;
};

// Walks the chunks after the signature, recording type, data and whether the stored CRC matches
// one recomputed over type and data. It stops when fewer than 12 bytes remain or when a declared
// length would run past the end. A truncated last chunk is therefore left out rather than read out
// of bounds.
std::vector<PngChunkInfo> chunksOf(const QByteArray& png)
{
    std::vector<PngChunkInfo> list;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 len = qFromBigEndian<quint32>(png.constData() + pos);
        if (pos + 12 + qsizetype(len) > png.size())
            break;
        const auto* t = reinterpret_cast<const Bytef*>(png.constData() + pos + 4);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + pos + 8 + len);
        list.push_back({png.mid(pos + 4, 4), png.mid(pos + 8, len), quint32(crc32(0, t, len + 4)) == crc});
        pos += 12 + len;
    }
    return list;
}

// On failure it returns a marker that no test ever writes, so a missing or unreadable file fails
// every comparison with expected contents, including the empty-file case.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncate matters because the same name is rewritten with shorter contents in the refusal loops.
// A failing ASSERT ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Decodes a PNG with libpng itself (no transformations), as 8-bit RGBA; a
// null image when libpng refuses it or it is anything else.
QImage decodeWithLibpng(const QByteArray& png)
{
    // The reader state reaches the callback through png_set_read_fn. A read past the end raises
    // png_error, which longjmps to the setjmp branch, and the function then returns a null image.
    struct Reader {
        const QByteArray* data;
        qsizetype pos = 0;
    } reader{&png};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // The image is on the heap because png_error leaves through longjmp, which would skip a local
    // QImage's destructor. Both exits delete it.
    QImage* image = new QImage;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        delete image;
        return {};
    }
    png_set_read_fn(p, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(ps));
        if (r->pos + qsizetype(n) > r->data->size())
            png_error(ps, "read past the end");
        memcpy(out, r->data->constData() + r->pos, n);
        r->pos += qsizetype(n);
    });
    png_read_info(p, info);
    // Only 8-bit RGBA is accepted and no libpng transformations are set. The rows libpng writes
    // straight into the scan lines therefore match Format_RGBA8888 byte for byte. Any other kind
    // of file goes through png_error and ends as a null image.
    if (png_get_bit_depth(p, info) != 8 || png_get_color_type(p, info) != PNG_COLOR_TYPE_RGBA)
        png_error(p, "not 8-bit RGBA");
    *image = QImage(int(png_get_image_width(p, info)), int(png_get_image_height(p, info)), QImage::Format_RGBA8888);
    // One pointer per scan line, so png_read_image writes the picture directly into the QImage
    // buffer.
    std::vector<png_bytep> rows(size_t(image->height()));
    for (int y = 0; y < image->height(); ++y)
        rows[size_t(y)] = image->scanLine(y);
    png_read_image(p, rows.data());
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    QImage result = *image;
    delete image;
    return result;
}

// Largest difference of any channel, over the pixels the reference shows
// (alpha above zero; colour under zero alpha means nothing).
// 8-bit RGBA; 16-bit samples keep their high byte, as a CgBI writer does.
QImage rgba8(const QImage& image)
{
    // Images with fewer than 64 bits per pixel go through Qt's own conversion. 16-bit-per-channel
    // images are converted to RGBA64 and every sample is shifted right by 8, so 0x12FF becomes
    // 0x12 instead of being rounded up.
    if (image.depth() != 64)
        return image.convertToFormat(QImage::Format_RGBA8888);
    const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
    QImage out(wide.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < wide.height(); ++y) {
        const auto* in = reinterpret_cast<const quint16*>(wide.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int i = 0; i < wide.width() * 4; ++i)
            o[i] = uchar(in[i] >> 8);
    }
    return out;
}

// Makes both images 8-bit RGBA and walks them pixel by pixel. The alpha difference is taken over
// every pixel and reported through alphaDiff. Colour is compared only where b's alpha is non-zero,
// and the largest channel difference is returned. The images must be the same size, which the
// caller asserts first.
int maxDifference(const QImage& a, const QImage& b, int* alphaDiff)
{
    const QImage x = rgba8(a), y = rgba8(b);
    int worst = 0;
    *alphaDiff = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const uchar* p = x.constScanLine(row) + 4 * col;
            const uchar* q = y.constScanLine(row) + 4 * col;
            *alphaDiff = std::max(*alphaDiff, std::abs(p[3] - q[3]));
            if (q[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[c] - q[c]));
        }
    return worst;
}

// One real CgBI sample together with what its repaired form must match.
struct CorpusCase {
    const char* file;
    const char* reference; // under reference/, or under decoded/ when no repository reference exists
    int tolerance;         // the differences the corpus README gives for a straight decode
    bool interlaced;
    // When true, the repaired file must hold exactly one iCCP chunk whose stream inflates to an
    // ICC profile; when false, it must hold none.
    bool rawProfile;
};

// Each entry must be detected as non-standard before repair. Most are compared with zero
// tolerance; three carry the allowance listed beside them.
const CorpusCase kCorpus[] = {
    {"an3park_cgbi.png", "reference/an3park_png.png", 0, false, false},
    {"an3park_cgbi2.png", "reference/an3park_png2.png", 23, true, true},
    {"go-png-cgbi_AppIcon60x60@3x.png", "decoded/go-png-cgbi_AppIcon60x60@3x.decoded.png", 0, false, false},
    {"magnum_rgba-binary-alpha-iphone.png", "reference/magnum_rgba-binary-alpha.png", 0, false, false},
    {"magnum_rgba-iphone.png", "reference/magnum_rgba.png", 0, false, false},
    {"node-pngdefry_icon.png", "decoded/node-pngdefry_icon.decoded.png", 0, false, true},
    {"rust-pngdefry_iphone.png", "decoded/rust-pngdefry_iphone.decoded.png", 0, false, false},
    {"stb_iphone_basi0g01.png", "reference/pngsuite_basi0g01.png", 0, true, false},
    {"stb_iphone_basi0g02.png", "reference/pngsuite_basi0g02.png", 0, true, false},
    {"stb_iphone_basi3p02.png", "reference/pngsuite_basi3p02.png", 0, true, false},
    {"stb_iphone_bgwn6a08.png", "reference/pngsuite_bgwn6a08.png", 32, false, false},
    {"stb_iphone_bgyn6a16.png", "reference/pngsuite_bgyn6a16.png", 15, false, false},
    {"stb_iphone_tbyn3p08.png", "reference/pngsuite_tbyn3p08.png", 0, false, false},
    {"stb_iphone_z06n2c08.png", "reference/pngsuite_z06n2c08.png", 0, false, false},
};

// Corpus samples live under the cgbi folder. References are found through the same corpus lookup
// with a subfolder prefix.
QString cgbiFile(const QString& name)
{
    return qrvtest::corpusFile(QStringLiteral("cgbi/") + name);
}

// Each test gets a fresh temporary directory, so backup names start from .bak and backups() sees
// only the files that test made.
class PNGRepair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList backups() const
    {
        // Matches plain .bak and numbered .bak.N names, hidden files included, sorted by name.
        return QDir(dir.path()).entryList({QStringLiteral("*.bak*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir;
};

TEST_F(PNGRepair, EveryCorpusFileBecomesAStandardPngThatLooksLikeItsReference)
{
    QRV_REQUIRE_CORPUS();
    for (const CorpusCase& c : kCorpus) {
        SCOPED_TRACE(c.file);
        const QByteArray original = readAll(cgbiFile(QString::fromLatin1(c.file)));
        // Precondition: the sample must not already pass as a standard PNG, otherwise a Repaired
        // status would prove nothing.
        ASSERT_FALSE(PNGNormalizer::isGoodPNGData(original));
        const QString target = path(QString::fromLatin1(c.file));
        writeFile(target, original);

        const PngRepairResult result = PNGNormalizer::repairFile(target);
        ASSERT_EQ(result.status, PngRepairResult::Status::Repaired) << result.reason.toStdString();
        // Each case uses its own file name in the shared directory, so every first repair gets the
        // plain .bak suffix. That backup must be byte-identical to the input.
        EXPECT_EQ(result.backupPath, target + QStringLiteral(".bak"));
        EXPECT_EQ(readAll(result.backupPath), original);

        const QByteArray repaired = readAll(target);
        EXPECT_TRUE(PNGNormalizer::isGoodPNGData(repaired));
        const auto chunks = chunksOf(repaired);
        // Three chunks at least: IHDR, one IDAT and IEND.
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        int dataChunks = 0;
        for (const auto& ch : chunks) {
            EXPECT_TRUE(ch.crcOk) << ch.type.constData();
            EXPECT_NE(ch.type, "CgBI");
            EXPECT_NE(ch.type, "iDOT");
            // Adding the comparison result to an int counts the IDAT chunks.
            dataChunks += ch.type == "IDAT";
            if (ch.type == "iCCP") {
                // The profile is a zlib stream now, inflating to a real profile.
                const qsizetype at = ch.data.indexOf('\0') + 2;
                // Allows up to 1 MiB of output. uncompress expects a zlib header and checksum, so
                // Z_OK shows the profile stream is now in zlib form.
                uLongf size = 1 << 20;
                QByteArray profile(int(size), '\0');
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(profile.data()), &size,
                                     reinterpret_cast<const Bytef*>(ch.data.constData() + at),
                                     uLong(ch.data.size() - at)),
                          Z_OK);
                // Bytes 36 to 39 of an ICC profile header hold the signature acsp.
                EXPECT_EQ(profile.mid(36, 4), "acsp");
            }
        }
        // Whether or not the source split its image data, the output must hold it in one chunk.
        EXPECT_EQ(dataChunks, 1);
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const auto& ch) { return ch.type == "iCCP"; }),
                  c.rawProfile ? 1 : 0);
        // Byte 12 of the IHDR data is the interlace method. It must be 0 even for the samples
        // marked interlaced.
        EXPECT_EQ(chunks.front().data[12], '\0') << "the rewritten data is not interlaced";

        const QImage decoded = decodeWithLibpng(repaired);
        ASSERT_FALSE(decoded.isNull()) << "libpng refuses the repaired file";
        // Lossless: libpng reads exactly the picture the in-memory decoder gives.
        EXPECT_EQ(decoded, PNGNormalizer::decodeCgbi(original));

        // The reference is loaded through Qt, not libpng, so the two decoders check each other.
        const QImage reference(qrvtest::corpusFile(QStringLiteral("cgbi/") + QString::fromLatin1(c.reference)));
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(decoded.size(), reference.size());
        int alphaDiff = 0;
        // Colour may differ by the case's tolerance, but alpha must match exactly everywhere.
        EXPECT_LE(maxDifference(decoded, reference, &alphaDiff), c.tolerance);
        EXPECT_EQ(alphaDiff, 0);
    }
}

// Un-premultiplied values: at alpha a one stored level spans 255/a straight
// levels, so every colour lies that close to the original picture; values
// left premultiplied would be darker by far wherever alpha is low.
TEST_F(PNGRepair, ColourIsUnpremultipliedToWithinWhatTheStoredValuesHold)
{
    // Compares decodeCgbi's output with the straight reference pixel by pixel. Alpha must be equal
    // at every pixel before colour is checked.
    QRV_REQUIRE_CORPUS();
    const QImage straight = PNGNormalizer::decodeCgbi(readAll(cgbiFile(QStringLiteral("stb_iphone_bgwn6a08.png"))));
    const QImage ref =
        QImage(cgbiFile(QStringLiteral("reference/pngsuite_bgwn6a08.png"))).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(straight.isNull());
    ASSERT_EQ(straight.size(), ref.size());
    int semiTransparent = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const uchar* s = straight.constScanLine(y) + 4 * x;
            const uchar* r = ref.constScanLine(y) + 4 * x;
            ASSERT_EQ(s[3], r[3]);
            if (r[3] == 0)
                continue;
            semiTransparent += r[3] < 255;
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(s[c] - r[c]), 255 / r[3] + 1) << x << "," << y << " channel " << c;
        }
    // More than 100 partly transparent pixels are required, so the bound is really exercised where
    // premultiplication matters.
    EXPECT_GT(semiTransparent, 100);
}

TEST(PNGNormalizer, TellsStandardFromCgbiData)
{
    // A minimal standard file: the signature, a 1×1 RGBA header and IEND, with no image data.
    const QByteArray standard = kSignature + chunk("IHDR", ihdr(1, 1)) + chunk("IEND", {});
    QByteArray cgbi = standard;
    // Offset 12 is the IHDR type field, so the first chunk is now typed CgBI.
    cgbi.replace(12, 4, "CgBI");
    const struct {
        QByteArray data;
        bool good;
    } cases[] = {
        {standard, true},
        {cgbi, false},
        {standard.left(19), false},
        {QByteArray(), false},
        {"GIF89a" + standard.mid(6), false},
    };
    // The left(19) case holds the signature, the length, the type and only 3 of the 13 header
    // bytes. The GIF case keeps the length but replaces the first six signature bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(PNGNormalizer::isGoodPNGData(c.data), c.good) << c.data.toHex().constData();
        // The CgBI case has no image data, so it cannot be converted either.
        EXPECT_EQ(PNGNormalizer::dataFromPNGData(c.data).has_value(), c.good);
    }
    // Standard data comes back unchanged, byte for byte.
    EXPECT_EQ(PNGNormalizer::dataFromPNGData(standard), standard);
}

TEST(PNGNormalizer, ConvertsOnePixelToStraightRgba)
{
    CgbiFixture f;
    f.width = f.height = 1;
    // Stored order is blue, green, red, alpha, premultiplied: red 30, green 20, blue 10 at alpha
    // 40.
    f.bgra = pixels({10, 20, 30, 40});
    QString error;
    const auto png = PNGNormalizer::dataFromPNGData(f.bytes(), &error);
    ASSERT_TRUE(png) << error.toStdString();
    const QImage image = decodeWithLibpng(*png);
    ASSERT_FALSE(image.isNull());
    const uchar* p = image.constScanLine(0);
    // 30·255/40, 20·255/40, 10·255/40 rounded to the nearest.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{191, 128, 64, 40}));
}

TEST(PNGNormalizer, EveryRowFilterAndSplitDataGiveOneZlibDataChunk)
{
    // Opaque pixels (no rounding), so the result must equal the stored colours swapped.
    const QByteArray bgra = pixels({1,  2,   3, 255, 40, 50, 60, 255, 200, 100, 0,  255, 7,  8,   9,   255, 90,  80,
                                    70, 255, 0, 0,   0,  0,  11, 22,  33,  255, 44, 55,  66, 255, 250, 251, 252, 255});
    // Runs filter types 0 to 4, each applied to all three rows of the same 3×3 picture of 12 bytes
    // per row.
    for (uchar filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(int(filter));
        // Each row filtered the way a writer would.
        QByteArray rows;
        // Predictors use the byte 4 back (the previous pixel) and the same byte of the row above,
        // taking zero outside the image. Average uses floor division, and Paeth breaks ties in the
        // order left, up, upper-left. For example, with filter 2 the first row has nothing above,
        // so it is stored unchanged.
        for (int y = 0; y < 3; ++y) {
            rows += char(filter);
            for (int i = 0; i < 12; ++i) {
                const int cur = uchar(bgra[y * 12 + i]);
                const int left = i >= 4 ? uchar(bgra[y * 12 + i - 4]) : 0;
                const int up = y > 0 ? uchar(bgra[(y - 1) * 12 + i]) : 0;
                const int upLeft = y > 0 && i >= 4 ? uchar(bgra[(y - 1) * 12 + i - 4]) : 0;
                int pred = 0;
                if (filter == 1)
                    pred = left;
                else if (filter == 2)
                    pred = up;
                else if (filter == 3)
                    pred = (left + up) / 2;
                else if (filter == 4) {
                    const int pp = left + up - upLeft, pa = std::abs(pp - left), pb = std::abs(pp - up),
                              pc = std::abs(pp - upLeft);
                    pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
                }
                // Differences wrap modulo 256, as filtered bytes do: 3 minus a prediction of 200
                // is stored as 59.
                rows += char(uchar(cur - pred));
            }
        }
        // The stream is cut at bytes 5 and 12 into three IDAT chunks, so the split points fall
        // inside the deflate data. The one pixel with zero alpha is all zeros, so it converts to
        // all zeros too.
        const QByteArray z = deflateBytes(rows, -15);
        const QByteArray file = kSignature + chunk("CgBI", QByteArray("\x50\x00\x20\x02", 4)) +
                                chunk("IHDR", ihdr(3, 3)) + chunk("IDAT", z.left(5)) + chunk("IDAT", z.mid(5, 7)) +
                                chunk("IDAT", z.mid(12)) + chunk("IEND", {});
        QString error;
        const auto png = PNGNormalizer::dataFromPNGData(file, &error);
        ASSERT_TRUE(png) << error.toStdString();
        const auto chunks = chunksOf(*png);
        int idat = 0;
        for (const auto& c : chunks) {
            EXPECT_TRUE(c.crcOk);
            EXPECT_NE(c.type, "CgBI");
            if (c.type == "IDAT") {
                ++idat;
                // The low nibble of the first zlib byte is the compression method, 8 for deflate.
                EXPECT_EQ(uchar(c.data[0]) & 0x0f, 8) << "zlib header";
                // The two header bytes read as a big-endian number must be a multiple of 31, which
                // is the zlib header check.
                EXPECT_EQ(((uchar(c.data[0]) << 8) | uchar(c.data[1])) % 31, 0);
            }
        }
        EXPECT_EQ(idat, 1);
        const QImage image = decodeWithLibpng(*png);
        ASSERT_EQ(image.size(), QSize(3, 3));
        for (int i = 0; i < 9; ++i) {
            // Pixel i sits at row i/3, column i%3. The expected output swaps bytes 0 and 2 of each
            // stored pixel and keeps alpha.
            const uchar* p = image.constScanLine(i / 3) + 4 * (i % 3);
            const char* s = bgra.constData() + 4 * i;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{uchar(s[2]), uchar(s[1]), uchar(s[0]), uchar(s[3])}))
                << "pixel " << i;
        }
    }
}

TEST(PNGNormalizer, KeepsKnownChunksAndDropsPrivateOnes)
{
    CgbiFixture f;
    f.width = f.height = 1;
    // One opaque pixel, stored blue first, so the output is pure red.
    f.bgra = pixels({0, 0, 255, 255});
    // gAMA and tEXt must survive in their place after IHDR, while iDOT, prIV and the CgBI chunk
    // must be gone. The tEXt data is given with an explicit length of 12 so its NUL separator is
    // kept.
    f.extraChunks = chunk("gAMA", QByteArray("\x00\x00\xb1\x8f", 4)) + chunk("iDOT", QByteArray(28, '\1')) +
                    chunk("tEXt", QByteArray("Comment\0kept", 12)) + chunk("prIV", "unsafe to copy");
    const auto png = PNGNormalizer::dataFromPNGData(f.bytes());
    ASSERT_TRUE(png);
    QList<QByteArray> types;
    for (const auto& c : chunksOf(*png))
        types << c.type;
    EXPECT_EQ(types, (QList<QByteArray>{"IHDR", "gAMA", "tEXt", "IDAT", "IEND"}));
}

// Damaged or unsupported files: refused, nothing written, no backup made.
TEST_F(PNGRepair, RefusesWhatCannotBeConvertedExactlyAndLeavesTheFileAlone)
{
    CgbiFixture good;
    // A 2×2 fixture with 16 stored bytes; every case below derives from it.
    good.bgra = pixels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const QByteArray goodBytes = good.bytes();

    // Copies the good fixture, applies one change and serialises it again, so each case differs
    // from the good file in that one property.
    auto variant = [&](auto change) {
        CgbiFixture f = good;
        change(f);
        return f.bytes();
    };
    QByteArray flipped = goodBytes;
    // Offset 6 from the IDAT type is the third byte of its data. XOR 0x55 flips four of its bits,
    // and the reason must then say damaged.
    flipped[goodBytes.indexOf("IDAT") + 6] = char(flipped[goodBytes.indexOf("IDAT") + 6] ^ 0x55);
    // Keeps only the first 6 bytes of the raw stream, after a CgBI chunk of four zero bytes, so
    // decompression runs out before the rows are complete.
    QByteArray shortStream = kSignature + chunk("CgBI", QByteArray(4, '\0')) + chunk("IHDR", ihdr(2, 2)) +
                             chunk("IDAT", deflateBytes(good.rawRows(), -15).left(6)) + chunk("IEND", {});

    // Dropping the last 12 bytes removes exactly the empty IEND chunk. A header of 3 rows over 2
    // rows of data must end early, while 1 row leaves data over, hence the word longer. Filter 7
    // lies outside the five defined types.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"cut in the data", goodBytes.left(goodBytes.size() / 2), "truncated"},
        {"no end chunk", goodBytes.left(goodBytes.size() - 12), "truncated"},
        {"stream ends early", shortStream, "ends early"},
        {"header claims more rows", variant([](CgbiFixture& f) { f.headerHeight = 3; }), "ends early"},
        {"header claims fewer rows", variant([](CgbiFixture& f) { f.headerHeight = 1; }), "longer"},
        {"checksum mismatch in the data", flipped, "damaged"},
        {"unknown row filter", variant([](CgbiFixture& f) { f.filter = 7; }), "filter"},
        {"second image header", variant([](CgbiFixture& f) { f.extraChunks = chunk("IHDR", QByteArray(1, '\0')); }),
         "second image header"},
        {"16-bit", variant([](CgbiFixture& f) { f.depth = 16; }), "8-bit"},
        {"three channels", variant([](CgbiFixture& f) { f.colourType = 2; }), "8-bit"},
        {"not a PNG", QByteArray("GIF89a this is not a PNG at all"), "not a PNG"},
        {"empty", QByteArray(), "not a PNG"},
    };
    // Each case overwrites the same file name. The repair must be refused with a reason containing
    // the listed word, the file must keep its bytes, no backup may appear, and the in-memory
    // decoder must also give a null image.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QStringLiteral("x.png"));
        writeFile(target, c.bytes);
        const PngRepairResult result = PNGNormalizer::repairFile(target);
        EXPECT_EQ(result.status, PngRepairResult::Status::Refused);
        EXPECT_TRUE(result.reason.contains(QLatin1String(c.reason))) << result.reason.toStdString();
        EXPECT_EQ(readAll(target), c.bytes);
        EXPECT_TRUE(backups().isEmpty()) << backups().join(u' ').toStdString();
        EXPECT_TRUE(PNGNormalizer::decodeCgbi(c.bytes).isNull());
    }
}

TEST_F(PNGRepair, RefusesTruncatedAndCorruptedRealFiles)
{
    QRV_REQUIRE_CORPUS();
    for (const CorpusCase& c : kCorpus) {
        SCOPED_TRACE(c.file);
        const QByteArray original = readAll(cgbiFile(QString::fromLatin1(c.file)));
        QByteArray corrupted = original;
        // data is the offset of the first IDAT's data, 8 bytes past its length field, and end is
        // where that data stops.
        const qsizetype data = original.indexOf("IDAT") + 4;
        const qsizetype end = data + qFromBigEndian<quint32>(original.constData() + data - 8);
        // ~ inverts every bit of the byte halfway through the first IDAT data.
        corrupted[(data + end) / 2] = char(~corrupted[(data + end) / 2]);
        for (const QByteArray& damaged :
             {original.left(original.size() * 2 / 3), original.left(original.size() - 1), corrupted}) {
            const QString target = path(QStringLiteral("damaged.png"));
            writeFile(target, damaged);
            const PngRepairResult result = PNGNormalizer::repairFile(target);
            EXPECT_EQ(result.status, PngRepairResult::Status::Refused);
            EXPECT_EQ(readAll(target), damaged);
            EXPECT_TRUE(backups().isEmpty());
        }
    }
}

TEST_F(PNGRepair, NeverReplacesAnEarlierBackup)
{
    CgbiFixture first, second;
    // Two different opaque 2×2 pictures, except that the second ends in a fully transparent black
    // pixel.
    first.bgra = pixels({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255});
    second.bgra = pixels({90, 80, 70, 255, 60, 50, 40, 255, 30, 20, 10, 255, 0, 0, 0, 0});
    const QString target = path(QStringLiteral("icon.png"));

    // A stranger's backup under the first name is kept; ours goes to .bak.1.
    writeFile(target + QStringLiteral(".bak"), "someone else's backup");
    writeFile(target, first.bytes());
    PngRepairResult r = PNGNormalizer::repairFile(target);
    ASSERT_EQ(r.status, PngRepairResult::Status::Repaired) << r.reason.toStdString();
    EXPECT_EQ(r.backupPath, target + QStringLiteral(".bak.1"));
    EXPECT_EQ(readAll(target + QStringLiteral(".bak")), "someone else's backup");
    EXPECT_EQ(readAll(r.backupPath), first.bytes());
    // Kept to show later that repairing the same original again produces identical bytes.
    const QByteArray repairedFirst = readAll(target);

    // The repaired file again: already standard, nothing touched.
    r = PNGNormalizer::repairFile(target);
    EXPECT_EQ(r.status, PngRepairResult::Status::AlreadyStandard);
    EXPECT_EQ(readAll(target), repairedFirst);

    // Another CgBI picture under the same name: a third backup, the others kept.
    writeFile(target, second.bytes());
    r = PNGNormalizer::repairFile(target);
    ASSERT_EQ(r.status, PngRepairResult::Status::Repaired);
    // .bak and .bak.1 are taken, so the next free suffix, .bak.2, is used.
    EXPECT_EQ(r.backupPath, target + QStringLiteral(".bak.2"));
    EXPECT_EQ(readAll(target + QStringLiteral(".bak.1")), first.bytes());
    EXPECT_EQ(readAll(target + QStringLiteral(".bak.2")), second.bytes());

    // The same original once more: its existing backup is the backup.
    writeFile(target, first.bytes());
    r = PNGNormalizer::repairFile(target);
    ASSERT_EQ(r.status, PngRepairResult::Status::Repaired);
    // The existing .bak.1 matches this input byte for byte, so it is reported instead of a new
    // backup being written. That leaves three backup files: the foreign .bak, .bak.1 and .bak.2.
    EXPECT_EQ(r.backupPath, target + QStringLiteral(".bak.1"));
    EXPECT_EQ(backups().size(), 3);
    EXPECT_EQ(readAll(target), repairedFirst);
}

TEST_F(PNGRepair, AFailedBackupRefusesTheRepair)
{
    CgbiFixture f;
    f.width = f.height = 64;
    // A 64×64 picture of 16 KiB raw bytes, so even the compressed backup is far larger than the
    // 16-byte limit set below.
    f.bgra = QByteArray(64 * 64 * 4, '\x7f');
    const QByteArray original = f.bytes();
    const QString target = path(QStringLiteral("big.png"));
    writeFile(target, original);

    // No file may grow beyond a few bytes: the backup cannot be written.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const PngRepairResult r = PNGNormalizer::repairFile(target);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.status, PngRepairResult::Status::Refused);
    EXPECT_TRUE(r.reason.contains(QLatin1String("backup"))) << r.reason.toStdString();
    EXPECT_EQ(readAll(target), original);
    EXPECT_TRUE(backups().isEmpty());

    QString error;
    // With the last argument false, the call fails and the file stays as it was. With true, it
    // succeeds and the original is found under .bak.
    EXPECT_FALSE(PNGNormalizer::fixPNGFileAtPath(target, &error, false));
    EXPECT_EQ(readAll(target), original);
    EXPECT_TRUE(PNGNormalizer::fixPNGFileAtPath(target, &error, true)) << error.toStdString();
    EXPECT_EQ(readAll(target + QStringLiteral(".bak")), original);
}

// The decoder reads CgBI files directly, without writing anything.
TEST(CgbiDecoding, DecodesInMemoryAndLeavesTheSourceAlone)
{
    QRV_REQUIRE_CORPUS();
    // Two samples: one carrying a colour profile and one with many partly transparent pixels.
    for (const char* name : {"an3park_cgbi2.png", "stb_iphone_bgwn6a08.png"}) {
        SCOPED_TRACE(name);
        const QString file = cgbiFile(QString::fromLatin1(name));
        const QByteArray before = readAll(file);
        QString error;
        const auto decoded = qrv::decodeImageFile(file, {}, &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        // The general decoder's image, converted to RGBA8888, must equal decodeCgbi's for the same
        // bytes. probeImageFile must then report that size and an alpha channel.
        EXPECT_EQ(decoded->image.convertToFormat(QImage::Format_RGBA8888), PNGNormalizer::decodeCgbi(before));
        EXPECT_EQ(decoded->fullSize, PNGNormalizer::decodeCgbi(before).size());
        const auto probe = qrv::probeImageFile(file);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->size, decoded->fullSize);
        EXPECT_TRUE(probe->hasAlpha);
        // The corpus source must be byte-identical after decoding and probing.
        EXPECT_EQ(readAll(file), before);
    }
}

} // namespace
