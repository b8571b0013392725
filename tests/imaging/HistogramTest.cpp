// The histogram: counting grey, RGB and CMYK samples, the scale rule, the
// layers each format draws, and the 258-point polygon of one curve.
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/Histogram.h"
#include "imaging/JpegCodec.h"

#include <cmath>

using qrv::Histogram;

namespace {

// Every bin starts at rest, then each listed index is overwritten, so binsOf({}) is an all-zero
// histogram and a repeated index keeps its last count.
Histogram::Bins binsOf(std::initializer_list<std::pair<int, std::uint64_t>> set, std::uint64_t rest = 0)
{
    Histogram::Bins bins;
    bins.fill(rest);
    for (const auto& [i, count] : set)
        bins[size_t(i)] = count;
    return bins;
}

struct ScaleCase {
    const char* name;
    Histogram::Bins bins;
    std::uint64_t scale;
};

TEST(Histogram, ScaleRule)
{
    // The cases expect this rule: average is the total over 256 bins with integer division, range
    // is largest minus smallest bin, and the scale is the range while it is at most 15 × average,
    // else 5 × average. For example, "range below the limit" has 254 bins of 20, one 0 and one 40:
    // total 5120, average 20, range 40 ≤ 300, so 40.
    const ScaleCase cases[] = {
        // One bin of 10000 (a flat 100 × 100 picture): average 39, 10000 > 15 × 39, so 5 × 39.
        {"one dominant bin", binsOf({{128, 10000}}), 195},
        {"all bins equal (no pixels)", binsOf({}), 0},
        {"all bins equal and full", binsOf({}, 7), 0},
        // total 256 × 10 + 150 = 2710, average 10: range 150 = 15 × 10 is still the range.
        {"range exactly 15 × average", binsOf({{3, 160}}, 10), 150},
        // one more makes the range 151 > 150: 5 × average (2711 / 256 = 10).
        {"range just above 15 × average", binsOf({{3, 161}}, 10), 50},
        {"range below the limit", binsOf({{0, 0}, {255, 40}}, 20), 40},
    };
    // The case name is streamed into the failure message so a failing row can be identified.
    for (const ScaleCase& c : cases)
        EXPECT_EQ(Histogram::scaleOf(c.bins), c.scale) << c.name;
}

TEST(Histogram, CountsGreyRgbAndIgnoresAlpha)
{
    QImage grey(100, 100, QImage::Format_Grayscale8);
    grey.fill(128);
    Histogram g;
    g.setCGImage(grey);
    EXPECT_EQ(g.channels(), 1);
    EXPECT_EQ(g.format(), Histogram::FormatGrayscale);
    // All 10000 pixels of the flat 100 × 100 image land in bin 128, which is the "one dominant
    // bin" scale case, hence 195.
    EXPECT_EQ(g.grayscaleData()[128], 10000u);
    EXPECT_EQ(g.grayscaleMaxValue(), 195u);

    QImage rgb(100, 100, QImage::Format_RGB32);
    rgb.fill(qRgb(128, 128, 128));
    Histogram c;
    c.setCGImage(rgb);
    EXPECT_EQ(c.channels(), 3);
    EXPECT_EQ(c.format(), Histogram::FormatRgb);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(c.channelData(ch)[128], 10000u);
        EXPECT_EQ(c.channelScale(ch), 195u);
    }
    EXPECT_EQ(c.maxValue(), 195u);
    EXPECT_EQ(c.blackMaxValue(), 0u) << "a channel the image lacks";

    // Half-transparent pixels count their own colour, not a premultiplied one.
    QImage translucent(2, 1, QImage::Format_ARGB32);
    // One pixel at alpha 128 and one at alpha 0, both with the same colour, so each channel's bin
    // holds 2 only if alpha is ignored; a fully transparent pixel still lands in bin 200, not bin
    // 0.
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 128));
    translucent.setPixel(1, 0, qRgba(200, 100, 50, 0));
    Histogram t;
    t.setCGImage(translucent);
    EXPECT_EQ(t.redData()[200], 2u);
    EXPECT_EQ(t.greenData()[100], 2u);
    EXPECT_EQ(t.blueData()[50], 2u);

    // A bitmap or grey palette is grey, a coloured palette is RGB.
    QImage bitmap(10, 1, QImage::Format_Mono);
    bitmap.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // fill(1) puts every pixel on the white entry, then one pixel is set to black: 9 in bin 255
    // and 1 in bin 0.
    bitmap.fill(1);
    bitmap.setPixel(0, 0, 0);
    QImage palette(3, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    palette.fill(1);
    Histogram b, p;
    b.setCGImage(bitmap);
    p.setCGImage(palette);
    EXPECT_EQ(b.format(), Histogram::FormatGrayscale);
    EXPECT_EQ(b.grayscaleData()[255], 9u);
    EXPECT_EQ(b.grayscaleData()[0], 1u);
    EXPECT_EQ(p.format(), Histogram::FormatRgb);
    EXPECT_EQ(p.redData()[255], 3u);
    // fill(0) uses the fully transparent entry, so all 4 pixels count at grey 128 even though
    // alpha is 0.
    QImage clearGrey(4, 1, QImage::Format_Indexed8); // grey and alpha: the grey level is counted
    clearGrey.setColorTable({qRgba(128, 128, 128, 0), qRgba(40, 40, 40, 255)});
    clearGrey.fill(0);
    Histogram cg;
    cg.setCGImage(clearGrey);
    EXPECT_EQ(cg.format(), Histogram::FormatGrayscale);
    EXPECT_EQ(cg.grayscaleData()[128], 4u);

    // A null image yields no channels, no format and a zero scale.
    Histogram none;
    none.setCGImage(QImage());
    EXPECT_EQ(none.channels(), 0);
    EXPECT_EQ(none.format(), Histogram::FormatNone);
    EXPECT_EQ(none.maxValue(), 0u);
}

TEST(Histogram, LayersByFormat)
{
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(0);
    QImage rgb(64, 64, QImage::Format_RGB32);
    // Red covers 64 bins of 64 pixels each: total 4096, average 16, range 64 ≤ 240, so 64. Green
    // is 4096 in one bin and blue is two bins of 2048; both ranges exceed 240, so each is 5 × 16 =
    // 80.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rgb.setPixel(x, y, qRgb(x * 4, 0, x < 32 ? 0 : 255)); // red spread out: scale 64; green, blue: 80
    QImage cmyk(8, 8, QImage::Format_RGBA8888);
    cmyk.fill(Qt::transparent);

    Histogram g, c, k;
    g.setCGImage(grey);
    c.setCGImage(rgb);
    k.setCmykSamples(cmyk);
    // The histograms are held by reference, and the expected layer type numbers are listed in
    // drawing order for each format.
    const struct {
        const char* name;
        const Histogram& histogram;
        std::vector<int> types;
    } cases[] = {
        {"grey", g, {1}},
        {"RGB", c, {2, 3, 4}},
        {"CMYK", k, {5, 6, 7, 8}},
    };
    for (const auto& cs : cases) {
        const auto layers = qrv::histogramLayers(cs.histogram);
        std::vector<int> types;
        for (const auto& layer : layers)
            types.push_back(layer.type);
        EXPECT_EQ(types, cs.types) << cs.name;
    }
    // The three RGB curves share the largest scale, so they compare.
    ASSERT_NE(c.redMaxValue(), c.greenMaxValue());
    for (const auto& layer : qrv::histogramLayers(c))
        EXPECT_EQ(layer.scale, c.maxValue());
    EXPECT_EQ(qrv::histogramLayers(k)[3].color, QColor(Qt::black));
    // A default histogram has no data and draws no layers.
    EXPECT_TRUE(qrv::histogramLayers(Histogram()).isEmpty());
}

TEST(Histogram, PolygonGeometry)
{
    const Histogram::Bins bins = binsOf({{0, 100}, {128, 50}, {255, 400}});
    // Expected points: 256 bins plus a bottom corner at each end give 258. A bin's x is its index
    // × 512 / 256, and its y is count / scale × 0.7 × height, measured up from 0. For bin 0, 100 /
    // 100 × 0.7 × 200 = 140.
    const QPolygonF p = qrv::histogramPolygon(bins, 100, 512, 200);
    ASSERT_EQ(p.size(), 258);
    EXPECT_EQ(p.first(), QPointF(0, 0));
    EXPECT_EQ(p.last(), QPointF(512, 0));
    EXPECT_EQ(p[1], QPointF(0, 140));     // a bin equal to the scale reaches 70 % of the height
    EXPECT_EQ(p[129], QPointF(256, 70));  // half the scale, half of that
    EXPECT_EQ(p[256], QPointF(510, 560)); // four times the scale: far above the view
    // Bin 1 is empty, so its point sits at x 2 on the bottom edge.
    EXPECT_EQ(p[2], QPointF(2, 0));

    // A scale of 0 draws a flat line on the bottom edge.
    const QPolygonF flat = qrv::histogramPolygon(binsOf({}, 3), 0, 256, 100);
    ASSERT_EQ(flat.size(), 258);
    for (const QPointF& point : flat) {
        EXPECT_TRUE(std::isfinite(point.y()));
        EXPECT_EQ(point.y(), 0.0);
    }
}

TEST(Histogram, CmykJpegIsCountedFromItsInkSamples)
{
    QRV_REQUIRE_CORPUS();
    QFile file(qrvtest::corpusFile(QStringLiteral("formats/jpeg/pil_sample_cmyk.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QImage ink, rgb;
    // The ink samples and the converted RGB picture come from the same file, and equal sizes let a
    // pixel position be looked up in both.
    ASSERT_TRUE(qrv::decodeJpegCmyk(data, size_t(bytes.size()), QSize(), &ink));
    ASSERT_TRUE(qrv::decodeJpeg(data, size_t(bytes.size()), QSize(), &rgb));
    ASSERT_EQ(ink.size(), rgb.size());

    Histogram h;
    h.setCmykSamples(ink);
    EXPECT_EQ(h.channels(), 4);
    EXPECT_EQ(h.format(), Histogram::FormatCmyk);
    // The product is taken in 64 bits. Each channel's bins must sum to the pixel count, meaning
    // every pixel is counted exactly once per channel.
    const std::uint64_t pixels = std::uint64_t(ink.width()) * std::uint64_t(ink.height());
    for (int c = 0; c < 4; ++c) {
        std::uint64_t total = 0;
        for (std::uint64_t n : h.channelData(c))
            total += n;
        EXPECT_EQ(total, pixels) << "channel " << c;
    }

    // Ink amounts, not the stored (inverted) samples: the darkest pixel of the
    // converted picture carries more ink than the lightest.
    QPoint darkest, lightest;
    // Starting above the largest sum (765) and below 0 lets the first pixel set both extremes.
    int dark = 256 * 3, light = -1;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum < dark)
                dark = sum, darkest = QPoint(x, y);
            if (sum > light)
                light = sum, lightest = QPoint(x, y);
        }
    // Requiring a contrast of over 100 keeps the ink comparison away from nearly equal pixels.
    ASSERT_GT(light - dark, 100);
    const auto inkAt = [&](QPoint p) {
        // Ink samples are 4 bytes per pixel, so the offset is x × 4 into the row.
        const uchar* s = ink.constScanLine(p.y()) + p.x() * 4;
        return int(s[0]) + s[1] + s[2] + s[3];
    };
    EXPECT_GT(inkAt(darkest), inkAt(lightest));
}

TEST(Histogram, CmykDecodeRefusesOtherJpegs)
{
    QImage rgb(16, 16, QImage::Format_RGB32);
    rgb.fill(qRgb(10, 200, 30));
    QByteArray encoded;
    // An ordinary RGB JPEG at quality 90 must be refused by the CMYK decoder, which leaves the
    // output null and gives this error text.
    ASSERT_TRUE(qrv::encodeJpeg(rgb, 90, &encoded));
    QImage out;
    QString error;
    EXPECT_FALSE(qrv::decodeJpegCmyk(reinterpret_cast<const uchar*>(encoded.constData()), size_t(encoded.size()),
                                     QSize(), &out, &error));
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(error, QStringLiteral("not a CMYK image"));
}

} // namespace
