// GIF encoder: the bytes are decoded with giflib (and cross-checked with Qt's
// reader) to check the palette, transparency and colour fidelity.
#include "imaging/GifCodec.h"
#include "TestSupport.h"

#include <QImage>
#include <QSet>

#include <gif_lib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Result of decodeGif. ok is set only for a single frame whose colour map exists, whose size
// equals the logical screen, and whose pixel indexes all fall within the map.
struct DecodedGif {
    bool ok = false;
    QByteArray signature;
    int width = 0, height = 0;
    int mapSize = 0;           // entries in the colour map that applies to the frame
    int transparentIndex = -1; // from the graphics control extension, -1 when absent
    QImage image;              // ARGB32, transparent index as alpha 0
};

// Read cursor for giflib's input callback. The byte array must outlive the GifFileType that reads
// through it.
struct MemoryReader {
    const QByteArray* bytes;
    qsizetype pos = 0;
};

// Copies as many bytes as remain, up to length, and advances the cursor. With 10 bytes left and
// length 16 it returns 10; once the data is used up it returns 0.
int readFromMemory(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const qsizetype n = std::min<qsizetype>(length, reader->bytes->size() - reader->pos);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, reader->bytes->constData() + reader->pos, size_t(n));
    reader->pos += n;
    return int(n);
}

DecodedGif decodeGif(const QByteArray& bytes)
{
    DecodedGif d;
    d.signature = bytes.left(6);
    MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif)
        return d;
    // Only files with exactly one frame are examined; any other count leaves ok false.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& frame = gif->SavedImages[0];
        // The frame's own colour map wins over the global one, as a GIF decoder must choose.
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb{};
        // Preset so that a frame without a graphics control extension reads as having no
        // transparent entry, which is -1 in giflib.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        if (map) {
            d.width = gif->SWidth;
            d.height = gif->SHeight;
            d.mapSize = map->ColorCount;
            d.transparentIndex = gcb.TransparentColor;
            d.image = QImage(d.width, d.height, QImage::Format_ARGB32);
            bool inRange = true;
            for (int y = 0; y < d.height; ++y) {
                for (int x = 0; x < d.width; ++x) {
                    const int index = frame.RasterBits[y * frame.ImageDesc.Width + x];
                    // An index past the map leaves its pixel unset and marks the decode as failed
                    // rather than reading outside the colour table.
                    if (index >= map->ColorCount) {
                        inRange = false;
                        continue;
                    }
                    const GifColorType c = map->Colors[index];
                    d.image.setPixel(x, y,
                                     index == d.transparentIndex ? qRgba(0, 0, 0, 0) : qRgb(c.Red, c.Green, c.Blue));
                }
            }
            d.ok = inRange && frame.ImageDesc.Width == d.width && frame.ImageDesc.Height == d.height;
        }
    }
    DGifCloseFile(gif, &error);
    return d;
}

// Counts distinct QRgb values, so alpha takes part: a transparent black and an opaque black count
// as two.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 = 0, but 6 & 5
// = 4. GIF colour tables hold 2, 4, … 256 entries.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Images with few colours come back pixel for pixel: the quantizer keeps them
// as they are and dithering has no error to spread.
TEST(GifCodec, FewColoursComeBackExactly)
{
    // A fixed seed keeps the palettes, and so any failure, the same on every run.
    std::mt19937 rng(7);
    struct Case {
        int colours;
        int width, height;
    };
    for (const Case c : {Case{4, 40, 30}, Case{2, 17, 9}, Case{100, 50, 50}, Case{256, 64, 64}}) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours");
        std::vector<QRgb> palette;
        QSet<QRgb> seen;
        // Rejection drawing: duplicates are skipped, so the palette ends with exactly c.colours
        // distinct colours.
        while (int(palette.size()) < c.colours) {
            const QRgb colour = qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256));
            if (!seen.contains(colour)) {
                seen.insert(colour);
                palette.push_back(colour);
            }
        }
        QImage canvas(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                canvas.setPixel(x, y, palette[size_t((x / 3 + y * 7) % c.colours)]);

        QByteArray bytes;
        ASSERT_TRUE(qrv::encodeGif(canvas, &bytes));
        const DecodedGif d = decodeGif(bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.signature, QByteArray("GIF89a"));
        EXPECT_TRUE(isPowerOfTwo(d.mapSize)) << d.mapSize;
        // Opaque input must not spend a palette entry on transparency.
        EXPECT_EQ(d.transparentIndex, NO_TRANSPARENT_COLOR);
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (d.image.pixel(x, y) != canvas.pixel(x, y))
                    ++mismatches;
        EXPECT_EQ(mismatches, 0);
    }
}

// A smooth image with thousands of colours is reduced to a palette of at most
// 256 entries and stays close to the source.
TEST(GifCodec, ManyColoursAreQuantizedClosely)
{
    // Red follows x, green is spread over the rows, and blue runs diagonally, giving many more
    // than 256 colours.
    const int w = 256, h = 96;
    QImage canvas(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            canvas.setPixel(x, y, qRgb(x, (y * 255) / (h - 1), (x + 2 * y) % 256));
    ASSERT_GT(distinctColours(canvas), 256);

    QByteArray bytes;
    ASSERT_TRUE(qrv::encodeGif(canvas, &bytes));
    const DecodedGif d = decodeGif(bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_LE(d.mapSize, 256);
    EXPECT_TRUE(isPowerOfTwo(d.mapSize));
    const int used = distinctColours(d.image);
    EXPECT_LE(used, 256);
    EXPECT_GT(used, 128) << "a smooth image should make use of most of the palette";

    double totalError = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb a = canvas.pixel(x, y), b = d.image.pixel(x, y);
            // Opaque input must never gain transparent pixels from quantization.
            ASSERT_EQ(qAlpha(b), 255);
            totalError += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    // Mean error per channel, in 8-bit levels: dithered pixels wander, the average must not.
    EXPECT_LT(totalError / (3.0 * w * h), 6.0);
}

// Mostly transparent pixels become the transparent entry, the rest become
// opaque with their straight colour, whatever the canvas layout.
TEST(GifCodec, TransparencyIsOneBit)
{
    struct Case {
        QImage::Format format;
        int clearAlpha; // alpha of the left half, below the threshold
        int solidAlpha; // alpha of the right half, at or above it
    };
    // Premultiplied 8-bit, 16-bit and float layouts, plus a straight one. The pair 127/128 sits on
    // either side of the cut, so the expectations place the threshold between them.
    const Case cases[] = {
        {QImage::Format_ARGB32_Premultiplied, 0, 255},
        {QImage::Format_ARGB32_Premultiplied, 100, 200},
        {QImage::Format_RGBA64_Premultiplied, 127, 128},
        {QImage::Format_RGBA32FPx4_Premultiplied, 30, 230},
        {QImage::Format_ARGB32, 0, 255},
    };
    const QColor colours[] = {QColor(220, 40, 40), QColor(30, 160, 90), QColor(20, 20, 200)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " alphas " << c.clearAlpha << "/" << c.solidAlpha);
        const int w = 30, h = 12;
        QImage canvas(w, h, c.format);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Colours change every 4 rows; the left half of each row gets clearAlpha and the
                // right half solidAlpha.
                QColor colour = colours[(y / 4) % 3];
                colour.setAlpha(x < w / 2 ? c.clearAlpha : c.solidAlpha);
                canvas.setPixelColor(x, y, colour);
            }
        }
        QByteArray bytes;
        ASSERT_TRUE(qrv::encodeGif(canvas, &bytes));
        const DecodedGif d = decodeGif(bytes);
        ASSERT_TRUE(d.ok);
        ASSERT_GE(d.transparentIndex, 0);
        ASSERT_LT(d.transparentIndex, d.mapSize);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb got = d.image.pixel(x, y);
                if (x < w / 2) {
                    EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
                } else {
                    const QColor want = colours[(y / 4) % 3];
                    EXPECT_EQ(qAlpha(got), 255) << x << "," << y;
                    // A tolerance of 2 allows for rounding when a colour stored premultiplied at
                    // partial alpha is turned back into straight values.
                    EXPECT_NEAR(qRed(got), want.red(), 2) << x << "," << y;
                    EXPECT_NEAR(qGreen(got), want.green(), 2) << x << "," << y;
                    EXPECT_NEAR(qBlue(got), want.blue(), 2) << x << "," << y;
                }
            }
        }
    }
}

// A fully transparent image still has a valid palette and decodes as clear.
TEST(GifCodec, FullyTransparentImage)
{
    // Even with no opaque pixel, the palette must still have a power-of-two size and a transparent
    // entry.
    QImage canvas(8, 5, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QByteArray bytes;
    ASSERT_TRUE(qrv::encodeGif(canvas, &bytes));
    const DecodedGif d = decodeGif(bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(isPowerOfTwo(d.mapSize));
    ASSERT_GE(d.transparentIndex, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(qAlpha(d.image.pixel(x, y)), 0);
}

// Another decoder reads the same pixels, transparency included.
TEST(GifCodec, QtReaderAgrees)
{
    // The first five columns are clear and the rest carry a gradient; colours are compared only
    // where pixels are opaque, since a clear pixel's colour is not defined.
    QImage canvas(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            canvas.setPixel(x, y, x < 5 ? qRgba(0, 0, 0, 0) : qRgb(x * 12, y * 25, 128));
    QByteArray bytes;
    ASSERT_TRUE(qrv::encodeGif(canvas, &bytes));
    // Converted to ARGB32 so its QRgb values compare directly with the giflib decode.
    const QImage viaQt = QImage::fromData(bytes, "GIF").convertToFormat(QImage::Format_ARGB32);
    const DecodedGif d = decodeGif(bytes);
    ASSERT_FALSE(viaQt.isNull());
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(viaQt.size(), canvas.size());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(qAlpha(viaQt.pixel(x, y)), x < 5 ? 0 : 255);
            if (x >= 5) {
                EXPECT_EQ(viaQt.pixel(x, y), d.image.pixel(x, y));
            }
        }
    }
}

// Nothing is produced for images GIF cannot hold, and a stale buffer is cleared.
TEST(GifCodec, RejectsEmptyAndOversizedImages)
{
    // A null image, a zero-width image, and one wider than the 65535 that GIF's 16-bit dimensions
    // can hold. Each must fail and leave the output buffer empty, not holding its old "stale"
    // content.
    for (const QImage& image : {QImage(), QImage(0, 3, QImage::Format_RGB32), QImage(70000, 1, QImage::Format_RGB32)}) {
        QByteArray bytes("stale");
        EXPECT_FALSE(qrv::encodeGif(image, &bytes));
        EXPECT_TRUE(bytes.isEmpty());
    }
}

} // namespace
