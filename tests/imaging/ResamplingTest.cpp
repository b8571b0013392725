// Drawing pictures into canvases: shrinking must not alias (zone plate),
// pictures land exactly where the geometry puts them at every canvas depth,
// and transparent edges keep their colour.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "imaging/Drawing.h"
#include "imaging/Resampler.h"

using namespace qrv;

namespace {

double toLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Pixels of a canvas as unpremultiplied 0..1 floats, whatever its depth.
struct FloatPixels {
    explicit FloatPixels(const QImage& image) : img(image.convertToFormat(QImage::Format_RGBA32FPx4)) {}
    const float* at(int x, int y) const { return reinterpret_cast<const float*>(img.constScanLine(y)) + 4 * x; }
    QImage img;
};

struct Variance {
    void add(double v)
    {
        sum += v;
        sum2 += v * v;
        ++n;
    }
    double value() const { return sum2 / n - (sum / n) * (sum / n); }
    double sum = 0, sum2 = 0;
    int n = 0;
};

// Concentric rings whose frequency grows linearly from the centre and reaches
// the Nyquist frequency of the image at its corners.
QImage zonePlate(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    const double rmax = std::hypot(w / 2.0, h / 2.0);
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
            line[x] = uchar(std::lround(127.5 + 127.5 * std::cos(M_PI * r * r / (2.0 * rmax))));
        }
    }
    return img;
}

QImage drawnOnCanvas(const QImage& picture, int w, int h, const QRectF& rect, const CanvasFormat& format,
                     const QColor& background = Qt::transparent)
{
    QImage canvas = createCanvas(w, h, format);
    canvas.fill(background);
    QPainter painter;
    beginCanvasPainting(painter, canvas);
    drawImageInRect(painter, rect, picture);
    painter.end();
    return canvas;
}

const char* depthName(int bits)
{
    return bits == 32 ? "float" : bits == 16 ? "16-bit" : "8-bit";
}

} // namespace

// The energy (variance of linear light) of the rings above the output's
// Nyquist frequency, which an ideal filter removes entirely. Lanczos-3 leaves
// 2.4e-3 there, nearly all of it in its transition band just above the
// cut-off, and 4.7e-4 beyond 1.25 times the cut-off; the area filter drawing
// used before left 4.9e-3 and 2.9e-3, visible as moiré rings.
TEST(Resampling, ZonePlateRingsBeyondTheOutputNyquistFadeToFlatGrey)
{
    const int sw = 800, sh = 600, dw = 205, dh = 154;
    const QImage plate = zonePlate(sw, sh);
    const double scale = double(dw) / sw;
    const double rmax = std::hypot(sw / 2.0, sh / 2.0);
    // Source radius where the ring frequency r / (2 rmax) passes the output
    // Nyquist frequency (scale / 2 cycles per source pixel).
    const double cutoffRadius = scale * rmax;
    for (int bits : {8, 16, 32}) {
        SCOPED_TRACE(depthName(bits));
        const QImage canvas = drawnOnCanvas(plate, dw, dh, QRectF(0, 0, dw, dh), CanvasFormat{bits, false});
        const FloatPixels px(canvas);
        Variance aliased, farAliased, kept;
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                const double r = std::hypot(x + 0.5 - dw / 2.0, y + 0.5 - dh / 2.0) / scale;
                const double v = toLinear(px.at(x, y)[1]);
                if (r > cutoffRadius)
                    aliased.add(v);
                if (r > cutoffRadius * 1.25)
                    farAliased.add(v);
                if (r < cutoffRadius * 0.5)
                    kept.add(v);
            }
        }
        EXPECT_LT(aliased.value(), 3.0e-3);
        EXPECT_LT(farAliased.value(), 1.0e-3);
        // The rings the output can show are kept, not blurred away.
        EXPECT_GT(kept.value(), 0.08);
    }
}

// Every 8-bit level of a flat picture comes back exactly after shrinking,
// so the trip through linear light loses nothing.
TEST(Resampling, FlatGreyLevelsSurviveShrinking)
{
    for (int level = 0; level < 256; ++level) {
        QImage flat(7, 5, QImage::Format_RGB32);
        flat.fill(qRgb(level, 255 - level, level / 2));
        const QImage canvas = drawnOnCanvas(flat, 3, 2, QRectF(0, 0, 3, 2), CanvasFormat{8, false});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(canvas.pixel(x, y), qRgb(level, 255 - level, level / 2)) << "level " << level;
    }
}

namespace {

struct PlacementCase {
    const char* name;
    int bits;
    QRectF rect; // canvas coordinates: origin bottom-left, y up
    QSize source;
};

// Area of pixel (px, py) (device coordinates) covered by `r` (device coordinates).
double coverage(const QRectF& r, int px, int py)
{
    const double w = std::max(0.0, std::min(px + 1.0, r.right()) - std::max(double(px), r.left()));
    const double h = std::max(0.0, std::min(py + 1.0, r.bottom()) - std::max(double(py), r.top()));
    return w * h;
}

} // namespace

class ResamplingPlacement : public ::testing::TestWithParam<PlacementCase> {};

// A flat colour covers exactly the placed rectangle: full inside, nothing
// outside, and each edge pixel the fraction of it that the rectangle covers.
TEST_P(ResamplingPlacement, FlatColourFillsExactlyThePlacedRectangle)
{
    const PlacementCase c = GetParam();
    const int W = 160, H = 120;
    QImage flat(c.source, QImage::Format_RGB32);
    flat.fill(qRgb(230, 120, 40));
    const QImage canvas = drawnOnCanvas(flat, W, H, c.rect, CanvasFormat{c.bits, false}, Qt::black);
    const QRectF device(c.rect.x(), H - c.rect.y() - c.rect.height(), c.rect.width(), c.rect.height());
    const FloatPixels px(canvas);
    // Inside, the colour is exact up to the depth's rounding; a partly
    // covered pixel also carries the rounding of its coverage.
    const double inside = c.bits == 8 ? 0.5 / 255 : 1e-4;
    const double edge = c.bits == 8 ? 1.5 / 255 : 1e-3;
    const double colour[3] = {230 / 255.0, 120 / 255.0, 40 / 255.0};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double cov = coverage(device, x, y);
            const float* p = px.at(x, y);
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(p[i], cov * colour[i], cov == 1.0 ? inside : edge)
                    << "pixel " << x << "," << y << " coverage " << cov;
        }
    }
}

// Sharp edges inside the picture land where the geometry maps them: a red
// step halfway across and a green step a quarter down from the top edge.
TEST_P(ResamplingPlacement, SharpEdgesLandWhereTheGeometrySays)
{
    const PlacementCase c = GetParam();
    const int W = 160, H = 120;
    QImage steps(c.source, QImage::Format_RGB32);
    for (int y = 0; y < steps.height(); ++y)
        for (int x = 0; x < steps.width(); ++x)
            steps.setPixel(x, y, qRgb(x < steps.width() / 2 ? 255 : 0, y < steps.height() / 4 ? 255 : 0, 0));
    const QImage canvas = drawnOnCanvas(steps, W, H, c.rect, CanvasFormat{c.bits, false}, Qt::black);
    const FloatPixels px(canvas);
    const double top = H - c.rect.y() - c.rect.height();
    const double edgeX = c.rect.x() + c.rect.width() * (steps.width() / 2) / steps.width();
    const double edgeY = top + c.rect.height() * (steps.height() / 4) / steps.height();

    // Where a profile of linear-light values falls through half its height,
    // in device pixels (pixel centres at i + 0.5).
    const auto crossing = [](const std::vector<double>& v, int from, int to) {
        for (int i = from; i + 1 < to; ++i)
            if (v[size_t(i)] >= 0.5 && v[size_t(i + 1)] < 0.5)
                return i + 0.5 + (v[size_t(i)] - 0.5) / (v[size_t(i)] - v[size_t(i + 1)]);
        return -1.0;
    };
    std::vector<double> row(W), column(H);
    const int probeY = int(top + c.rect.height() * 0.7);
    const int probeX = int(c.rect.x() + c.rect.width() * 0.75);
    for (int x = 0; x < W; ++x)
        row[size_t(x)] = toLinear(px.at(x, probeY)[0]);
    for (int y = 0; y < H; ++y)
        column[size_t(y)] = toLinear(px.at(probeX, y)[1]);
    // A tenth of a pixel: finer than any rounding of the placement or a shift
    // by half a source pixel, coarser than the error of reading the crossing
    // by linear interpolation between pixel centres.
    EXPECT_NEAR(crossing(row, int(c.rect.x()) + 1, int(c.rect.right()) - 1), edgeX, 0.1);
    EXPECT_NEAR(crossing(column, int(top) + 1, int(top + c.rect.height()) - 1), edgeY, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryDepth, ResamplingPlacement,
    ::testing::Values(PlacementCase{"WholePixels8", 8, QRectF(10, 10, 140, 100), QSize(700, 500)},
                      PlacementCase{"Fractional8", 8, QRectF(10.25, 7.5, 120.5, 80.75), QSize(600, 410)},
                      PlacementCase{"Enlarged8", 8, QRectF(3.6, 20.3, 150.1, 60.2), QSize(61, 29)},
                      PlacementCase{"WholePixels16", 16, QRectF(10, 10, 140, 100), QSize(700, 500)},
                      PlacementCase{"Fractional16", 16, QRectF(10.25, 7.5, 120.5, 80.75), QSize(600, 410)},
                      PlacementCase{"Enlarged16", 16, QRectF(3.6, 20.3, 150.1, 60.2), QSize(61, 29)},
                      PlacementCase{"WholePixelsFloat", 32, QRectF(10, 10, 140, 100), QSize(700, 500)},
                      PlacementCase{"FractionalFloat", 32, QRectF(10.25, 7.5, 120.5, 80.75), QSize(600, 410)},
                      PlacementCase{"EnlargedFloat", 32, QRectF(3.6, 20.3, 150.1, 60.2), QSize(61, 29)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// A picture drawn smaller than a pixel adds its colour in proportion to the
// area it covers, at every depth; one drawn vanishingly small changes nothing
// and does not need a kernel as wide as its scale would ask for.
TEST(Resampling, PicturesSmallerThanAPixelAddTheirArea)
{
    QImage flat(1000, 750, QImage::Format_RGB32);
    flat.fill(qRgb(230, 120, 40));
    for (int bits : {8, 16, 32}) {
        SCOPED_TRACE(depthName(bits));
        // Canvas y up: [5.6, 5.9] is device rows [4.1, 4.4] of a 10-pixel-high canvas.
        const QImage canvas =
            drawnOnCanvas(flat, 20, 10, QRectF(10.3, 5.6, 0.4, 0.3), CanvasFormat{bits, false}, Qt::black);
        const QImage dot =
            drawnOnCanvas(flat, 20, 10, QRectF(3.5, 2.5, 1e-9, 1e-9), CanvasFormat{bits, false}, Qt::black);
        const FloatPixels px(canvas), dotPx(dot);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                const double expected = x == 10 && y == 4 ? 0.12 * 230 / 255.0 : 0.0;
                EXPECT_NEAR(px.at(x, y)[0], expected, 1.0 / 255) << x << "," << y;
                EXPECT_NEAR(dotPx.at(x, y)[0], 0.0, 1e-6) << x << "," << y;
            }
        }
    }
}

namespace {

struct AlphaCase {
    const char* name;
    QImage::Format source;
    int bits;
};

} // namespace

class ResamplingAlpha : public ::testing::TestWithParam<AlphaCase> {};

// A picture whose transparent half holds a dark, saturated colour: filtering
// premultiplied colour gives every visible output pixel the opaque half's
// colour, with no dark or tinted fringe along the transparent edge.
TEST_P(ResamplingAlpha, TransparentEdgesLeaveNoFringe)
{
    const AlphaCase c = GetParam();
    QImage half(301, 200, QImage::Format_ARGB32);
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x)
            half.setPixel(x, y, x < 150 ? qRgba(0, 0, 80, 0) : qRgba(250, 210, 40, 255));
    const QImage source = half.convertToFormat(c.source);
    const QImage canvas = drawnOnCanvas(source, 80, 60, QRectF(2.5, 3, 73.3, 51), CanvasFormat{c.bits, true});
    const FloatPixels px(canvas);
    int visible = 0, partial = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const float* p = px.at(x, y);
            if (p[3] < 0.2f) // fainter pixels cannot hold their colour to 8-bit precision
                continue;
            ++visible;
            partial += p[3] < 0.98f;
            ASSERT_NEAR(p[0], 250 / 255.0, 3.0 / 255) << x << "," << y << " alpha " << p[3];
            ASSERT_NEAR(p[1], 210 / 255.0, 3.0 / 255) << x << "," << y << " alpha " << p[3];
            ASSERT_NEAR(p[2], 40 / 255.0, 3.0 / 255) << x << "," << y << " alpha " << p[3];
        }
    }
    EXPECT_GT(visible, 1000);
    EXPECT_GT(partial, 50); // the edge is soft, and its pixels were checked
}

INSTANTIATE_TEST_SUITE_P(SourcesAndDepths, ResamplingAlpha,
                         ::testing::Values(AlphaCase{"Argb32To8", QImage::Format_ARGB32, 8},
                                           AlphaCase{"PremultipliedTo8", QImage::Format_ARGB32_Premultiplied, 8},
                                           AlphaCase{"Rgba8888To16", QImage::Format_RGBA8888, 16},
                                           AlphaCase{"Rgba64To16", QImage::Format_RGBA64, 16},
                                           AlphaCase{"Rgba64PremultipliedTo8", QImage::Format_RGBA64_Premultiplied, 8},
                                           AlphaCase{"FloatToFloat", QImage::Format_RGBA32FPx4, 32},
                                           AlphaCase{"Argb32ToFloat", QImage::Format_ARGB32, 32}),
                         [](const ::testing::TestParamInfo<AlphaCase>& info) { return info.param.name; });
