// The resize arithmetic: exact sizes and scale factors for the cases users
// meet, and the canvas layout that add-ons drive.
#include <QImage>
#include <gtest/gtest.h>

#include "imaging/ImageWrapper.h"
#include "imaging/ResizeGeometry.h"

using namespace qrv;

// Each row gives source size, box, keep-aspect and ignore-smaller flags, then the expected size
// and scales. For 3000×4000 into 1024×768 the height limits: 768/4000 = 0.192, so the width is
// 576. In the 1000×3000 row the width 266.67 becomes 267 and scaleX is expected as 267/1000, not
// 800/3000, so each scale follows the rounded side.
TEST(ResizeGeometry, FitIntoBox)
{
    const struct {
        int iw, ih, W, H;
        bool keep, ignoreSmaller;
        int w, h;
        double sx, sy;
        const char* what;
    } cases[] = {
        {4000, 3000, 1024, 768, true, false, 1024, 768, 0.256, 0.256, "landscape into landscape box"},
        {3000, 4000, 1024, 768, true, false, 576, 768, 0.192, 0.192, "portrait: height limits"},
        {800, 600, 1024, 768, true, true, 800, 600, 1.0, 1.0, "smaller image kept"},
        {800, 600, 1024, 768, true, false, 1024, 768, 1.28, 1.28, "smaller image enlarged"},
        {1024, 500, 1024, 768, true, true, 1024, 500, 1.0, 1.0, "reaches the box in width"},
        {4000, 3000, 500, 500, false, false, 500, 500, 0.125, 500.0f / 3000.0f, "aspect not kept"},
        {3000, 2000, 600, 800, true, false, 600, 400, 0.2, 0.2, "tall box, width limits"},
        {1000, 3000, 600, 800, true, false, 267, 800, 267.0f / 1000.0f, 800.0f / 3000.0f, "tall box, height limits"},
        {1, 1, 1024, 768, true, false, 768, 768, 768.0, 768.0, "one pixel enlarged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResizeResult r = fitIntoBoxKeepingSmaller(c.iw, c.ih, c.W, c.H, c.keep, c.ignoreSmaller);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_NEAR(r.scaleX, c.sx, 1e-6);
        EXPECT_NEAR(r.scaleY, c.sy, 1e-6);
    }
    // Scale factors are single-precision quotients stored as doubles.
    const ResizeResult r = fitIntoBox(4000, 3000, 500, 500, false);
    // Exact equality: the expected value is the float quotient widened to double, so a scale
    // computed wholly in double would fail here.
    EXPECT_EQ(r.scaleY, double(500.0f / 3000.0f));
}

// Sizes truncate rather than round: 999 × 0.5 = 499.5 gives 499 and 1001 × 0.33 gives 330. Each
// scale is the given percentage widened to double.
TEST(ResizeGeometry, ScaleByPercentTruncates)
{
    const struct {
        int iw, ih;
        float pw, ph;
        int w, h;
    } cases[] = {{1001, 1001, 0.33f, 0.33f, 330, 330},
                 {4000, 3000, 0.5f, 0.25f, 2000, 750},
                 {999, 999, 0.5f, 0.5f, 499, 499},
                 {800, 600, 0.0f, 0.0f, 0, 0},
                 {800, 600, 2.0f, 1.5f, 1600, 900}};
    for (const auto& c : cases) {
        const ResizeResult r = scaleByPercent(c.iw, c.ih, c.pw, c.ph);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.scaleX, double(c.pw));
        EXPECT_EQ(r.scaleY, double(c.ph));
    }
}

TEST(ResizeGeometry, RoundingHelpersSaturateInsteadOfOverflowing)
{
    // Halves round up, so 767.5 gives 768 while 767.49 gives 767; values beyond the int range
    // clamp to its limits and NaN becomes 0.
    EXPECT_EQ(rnd(767.5), 768);
    EXPECT_EQ(rnd(767.49), 767);
    EXPECT_EQ(rnd(1e300), INT32_MAX);
    EXPECT_EQ(truncToInt(-1e300), INT32_MIN);
    EXPECT_EQ(truncToInt(std::nan("")), 0);
    // A tiny ratio must not turn into undefined behaviour.
    const ResizeResult r = fitIntoBox(1, 60000, 60000, 100, true);
    // Keeping aspect, 1×60000 into 60000×100 scales by 100/60000, leaving a width far below one
    // pixel; the height must still be exactly 100.
    EXPECT_EQ(r.height, 100);
}

TEST(ResizeGeometry, UnionIgnoresEmptyRectangles)
{
    const QRectF a(0, 0, 100, 80);
    EXPECT_EQ(unionRect(a, QRectF(-10, -5, 0, 300)), a);
    EXPECT_EQ(unionRect(QRectF(5, 5, 10, 0), a), a);
    EXPECT_EQ(unionRect(a, QRectF(-10, -10, 20, 20)), QRectF(-10, -10, 110, 90));
    // Here the origin is floored and the size rounded up (99.1 to 100), and canvasSide rounds any
    // fraction up, so 120.0001 needs 121.
    EXPECT_EQ(snapImageRect(QRectF(10.7, 3.2, 99.1, 80.0)), QRectF(10, 3, 100, 80));
    EXPECT_EQ(canvasSide(120.0001), 121);
    EXPECT_EQ(canvasSide(120.0), 120);
}

namespace {

// An add-on that asks for a fixed margin on every side, moving the image inward.
class MarginAddOn : public AddOn {
public:
    MarginAddOn(double left, double bottom, double right, double top) : m_l(left), m_b(bottom), m_r(right), m_t(top) {}
    bool offersFrameForRect() const override { return true; }
    // The outer frame keeps the incoming origin and grows by all four margins; the image rectangle
    // is shifted by the left and bottom margins through the pointer.
    QRectF frameForRect(QRectF* imageRect) override
    {
        const QRectF outer(imageRect->x(), imageRect->y(), imageRect->width() + m_l + m_r,
                           imageRect->height() + m_b + m_t);
        imageRect->translate(m_l, m_b);
        return outer;
    }

private:
    double m_l, m_b, m_r, m_t;
};

// A mark: claims the image rectangle and never grows the canvas.
class MarkAddOn : public AddOn {
public:
    bool offersFrameForRect() const override { return true; }
    // A rectangle of the image's size at the origin, so the canvas never grows.
    QRectF frameForRect(QRectF* imageRect) override { return QRectF(0, 0, imageRect->width(), imageRect->height()); }
};

} // namespace

TEST(ResizeGeometry, CanvasLayoutWalksTheAddOnsInOrder)
{
    ImageWrapper wrapper;
    // Two left margins of 10 and 20 stack to a 130-wide canvas with the image at x 30, because
    // each add-on sees the rectangle the previous one moved. A 10.7 margin gives a 111-wide canvas
    // and an image snapped back to x 10.
    const struct {
        QList<std::shared_ptr<AddOn>> addons;
        int w, h;
        QRectF image;
    } cases[] = {
        {{}, 100, 80, QRectF(0, 0, 100, 80)},
        {{std::make_shared<MarkAddOn>()}, 100, 80, QRectF(0, 0, 100, 80)},
        {{std::make_shared<MarginAddOn>(10, 10, 10, 10)}, 120, 100, QRectF(10, 10, 100, 80)},
        {{std::make_shared<MarginAddOn>(10, 0, 0, 0), std::make_shared<MarginAddOn>(20, 0, 0, 0)},
         130,
         80,
         QRectF(30, 0, 100, 80)},
        {{std::make_shared<MarginAddOn>(10.7, 0, 0, 0)}, 111, 80, QRectF(10, 0, 100, 80)},
        {{std::make_shared<MarginAddOn>(5, 5, 5, 5), std::make_shared<MarkAddOn>()}, 110, 90, QRectF(5, 5, 100, 80)},
    };
    for (const auto& c : cases) {
        // One wrapper serves every row, so its add-on list is replaced, and w, h and image reset,
        // before each layout.
        wrapper.addons() = c.addons;
        int32_t w = 100, h = 80;
        QRectF image(0, 0, 100, 80);
        ImageWrapper::CalcNewImageInfo(&w, &h, &image, &wrapper);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(image, c.image);
    }
}
