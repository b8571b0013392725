/*
 * Checks how ImagePage turns a paper into a page measured in points and how it places an image on
 * that page. withPaper builds a page from a PrintPaper and three flags: portrait, fit and
 * auto-rotate. placement then reports, for a given pixel size, several things: whether the image
 * is drawn, whether it is turned a quarter turn, and whether it is cropped. It also gives the
 * source rectangle in pixels, the destination rectangle on the page, and imageTransform, which
 * maps the image's unit square onto the page. Page coordinates, like PDF image space, have y
 * running upwards. The last test checks orientationTransform against orientedImage for all eight
 * orientations.
 */
#include "pdf/ImagePage.h"

#include <QImage>
#include <gtest/gtest.h>

#include "imaging/ImageInfo.h"
#include "pdf/PrintPaper.h"

using qrv::ImagePage;
using qrv::ImagePlacement;
using qrv::PrintPaper;

namespace {

// Papers as the stored dictionary gives them back: single precision.
PrintPaper paper(double width, double height, double left = 0.25, double top = 0.25, double right = 0.25,
                 double bottom = 0.25)
{
    // Only the six measures are set. The dictionary round trip on return rounds them to single
    // precision, which is why the page sizes below are compared as floats.
    PrintPaper p;
    p.width = width;
    p.height = height;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return PrintPaper::fromDictionary(p.dictionary());
}

// 8.27 × 11.69 inches with quarter-inch margins gives 595.44 × 841.68 points with 18-point
// margins.
const PrintPaper kA4 = paper(8.27, 11.69);

} // namespace

TEST(ImagePage, PaperGivesPageSizeAndPrintableAreaInPoints)
{
    const ImagePage portrait = ImagePage::withPaper(QString(), kA4, true, true, true);
    // 8.27 × 72 = 595.44 and 11.69 × 72 = 841.68; the float comparison absorbs the
    // single-precision inches.
    EXPECT_FLOAT_EQ(float(portrait.width), 595.44f);
    EXPECT_FLOAT_EQ(float(portrait.height), 841.68f);
    EXPECT_EQ(portrait.boundsForBox(), QRectF(0, 0, portrait.width, portrait.height));
    const QRectF area = portrait.rectForDraw();
    // Each 0.25-inch margin is 18 points, so the printable area loses 36 points in each direction.
    EXPECT_DOUBLE_EQ(area.x(), 18);
    EXPECT_DOUBLE_EQ(area.y(), 18);
    EXPECT_DOUBLE_EQ(area.width(), portrait.width - 36);
    EXPECT_DOUBLE_EQ(area.height(), portrait.height - 36);

    // Landscape swaps the page, not the margins.
    const PrintPaper uneven = paper(8.27, 11.69, 0.5, 1, 0.25, 0.75);
    const ImagePage landscape = ImagePage::withPaper(QString(), uneven, false, true, true);
    EXPECT_FLOAT_EQ(float(landscape.width), 841.68f);
    EXPECT_FLOAT_EQ(float(landscape.height), 595.44f);
    // Margins of 0.5, 1, 0.25 and 0.75 inches are 36, 72, 18 and 54 points. On the swapped 841.68
    // × 595.44 page the rectangle starts at (36, 72), loses 36 + 18 = 54 in width and loses 72 +
    // 54 = 126 in height.
    EXPECT_EQ(landscape.rectForDraw(), QRectF(36, 72, landscape.width - 54, landscape.height - 126));
}

TEST(ImagePage, RotationDecision)
{
    const PrintPaper square = paper(8, 8);
    // With auto-rotate on, each case expects a turn when the image's long side lies along the
    // area's short side, and also in each square case shown. With auto-rotate off, no case turns.
    struct Case {
        const char* what;
        PrintPaper paper;
        bool portrait;
        bool autoRotate;
        QSize image;
        bool rotated;
    } cases[] = {
        {"landscape image, portrait area", kA4, true, true, {3000, 2000}, true},
        {"portrait image, portrait area", kA4, true, true, {2000, 3000}, false},
        {"landscape image, landscape area", kA4, false, true, {3000, 2000}, false},
        {"portrait image, landscape area", kA4, false, true, {2000, 3000}, true},
        {"square image, portrait area", kA4, true, true, {1000, 1000}, true},
        {"square image, landscape area", kA4, false, true, {1000, 1000}, true},
        {"landscape image, square area", square, true, true, {3000, 2000}, true},
        {"auto-rotate off", kA4, true, false, {3000, 2000}, false},
        {"auto-rotate off, square image", kA4, true, false, {1000, 1000}, false},
    };
    for (const Case& c : cases) {
        // Fit and fill must agree on turning, so each case runs both ways. drawn is expected every
        // time because both the image and the area have pixels.
        for (const bool fit : {true, false}) {
            const ImagePlacement p =
                ImagePage::withPaper(QString(), c.paper, c.portrait, fit, c.autoRotate).placement(c.image);
            EXPECT_TRUE(p.drawn) << c.what;
            EXPECT_EQ(p.rotated, c.rotated) << c.what << (fit ? " (fit)" : " (fill)");
        }
    }
}

// Where the image transform takes a point of the upright image, given in its
// pixels (y up).
QPointF onPage(const ImagePlacement& p, QSize image, QPointF pixel)
{
    // Dividing by the image size gives the point in the unit square that imageTransform takes as
    // image space. For example, pixel (3000, 2000) of a 3000 × 2000 image becomes (1, 1), the
    // upper-right corner.
    return p.imageTransform.map(QPointF(pixel.x() / image.width(), pixel.y() / image.height()));
}

void expectNear(QPointF actual, QPointF expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what;
}

TEST(ImagePage, FitTurnedImageSpansPrintableHeightCentredAcross)
{
    // Auto-rotate is on and fit is on, so the 3000 × 2000 image is turned and its 2000-pixel side
    // runs across the page.
    const ImagePage page = ImagePage::withPaper(QString(), kA4, true, true, true);
    const QSize image(3000, 2000);
    const ImagePlacement p = page.placement(image);
    const QRectF area = page.rectForDraw();
    ASSERT_TRUE(p.rotated);
    EXPECT_FALSE(p.clipped);
    // The printable height is 841.68 − 36 = 805.68. The turned image is therefore 805.68 tall and
    // 805.68 × 2/3 = 537.12 wide, which is under the 559.44 printable width, so height is the
    // limiting side.
    EXPECT_FLOAT_EQ(float(p.destination.height()), float(area.height()));
    EXPECT_FLOAT_EQ(float(p.destination.width()), float(area.height() * 2 / 3));
    // Centred across means (559.44 − 537.12) / 2 = 11.16 points of room on each side.
    EXPECT_NEAR(p.destination.x() - area.left(), area.right() - p.destination.right(), 1e-3);
    // Because the image spans the full height, its lower edge sits on the bottom margin.
    EXPECT_NEAR(p.destination.y(), page.bottomMargin, 1e-3);
    // Fit crops nothing, so the source is the whole image.
    EXPECT_EQ(p.source, QRectF(0, 0, 3000, 2000));

    // A quarter turn clockwise: the image's top edge lies along the right,
    // its left edge along the top. (Page y runs upwards: QRectF's bottom()
    // is the upper edge here.)
    const QRectF& d = p.destination;
    const QPointF pageUpperLeft(d.left(), d.bottom()), pageUpperRight(d.right(), d.bottom());
    const QPointF pageLowerLeft(d.left(), d.top()), pageLowerRight(d.right(), d.top());
    expectNear(onPage(p, image, {0, 2000}), pageUpperRight, "image's upper-left corner");
    expectNear(onPage(p, image, {3000, 2000}), pageLowerRight, "image's upper-right corner");
    expectNear(onPage(p, image, {3000, 0}), pageLowerLeft, "image's lower-right corner");
    expectNear(onPage(p, image, {0, 0}), pageUpperLeft, "image's lower-left corner");
}

TEST(ImagePage, FitWithoutTurningSpansPrintableWidthCentredDown)
{
    // With auto-rotate off, the same image stays upright and width becomes the limiting side.
    const ImagePage page = ImagePage::withPaper(QString(), kA4, true, true, false);
    const QSize image(3000, 2000);
    const ImagePlacement p = page.placement(image);
    const QRectF area = page.rectForDraw();
    ASSERT_FALSE(p.rotated);
    EXPECT_FLOAT_EQ(float(p.destination.width()), float(area.width()));
    // A printable width of 559.44 gives a height of 559.44 × 2/3 = 372.96, leaving (805.68 −
    // 372.96) / 2 = 216.36 points above and below.
    EXPECT_FLOAT_EQ(float(p.destination.height()), float(area.width() * 2 / 3));
    EXPECT_NEAR(p.destination.x(), area.left(), 1e-4);
    // Centred: equal room above and below (page coordinates run upwards).
    EXPECT_NEAR(p.destination.y() - page.bottomMargin, page.height - page.topMargin - p.destination.bottom(), 1e-3);
    // Unturned, image space maps straight onto the destination; QRectF's topLeft is the lower-left
    // corner on this upward page.
    expectNear(onPage(p, image, {0, 0}), p.destination.topLeft(), "lower-left corner");
    expectNear(onPage(p, image, {3000, 2000}), p.destination.bottomRight(), "upper-right corner");
}

TEST(ImagePage, FillCropsTheMiddleOfTheImage)
{
    // 6 × 8 inches printable: aspect 0.75.
    const PrintPaper card = paper(6.5, 8.5);
    struct Case {
        const char* what;
        bool autoRotate;
        QSize image;
        QRectF source;
    } cases[] = {
        {"wide image, not turned", false, {4000, 3000}, {875, 0, 2250, 3000}},
        {"tall image", false, {3000, 8000}, {0, 2000, 3000, 4000}},
        {"wide image turned", true, {5000, 3000}, {500, 0, 4000, 3000}},
    };
    // Each source keeps aspect 0.75 as drawn and is centred. The 4000 × 3000 image keeps 3000 ×
    // 0.75 = 2250 across, starting at x = (4000 − 2250) / 2 = 875. The 3000 × 8000 image keeps
    // 3000 / 0.75 = 4000 down, starting at y = 2000. The turned 5000 × 3000 image puts its 3000
    // side across, so it keeps 4000 of its length, starting at x = 500.
    for (const Case& c : cases) {
        // Fit is off, which means fill; the page is portrait, and it auto-rotates only in the case
        // that asks for it.
        const ImagePage page = ImagePage::withPaper(QString(), card, true, false, c.autoRotate);
        const ImagePlacement p = page.placement(c.image);
        EXPECT_TRUE(p.clipped) << c.what;
        EXPECT_EQ(p.source, c.source) << c.what;
        // The whole printable area is covered.
        EXPECT_EQ(p.destination, QRectF(18, 18, 432, 576)) << c.what;
        // The source's corners land on the area's corners (turned or not).
        const QRectF d = p.destination;
        const QRectF& s = c.source;
        if (!p.rotated) {
            expectNear(onPage(p, c.image, s.topLeft()), d.topLeft(), c.what);
            expectNear(onPage(p, c.image, s.bottomRight()), d.bottomRight(), c.what);
        } else {
            // When turned, the source corner with the smallest x and y lands at the area's
            // upper-left, following the quarter turn traced in the fit test.
            expectNear(onPage(p, c.image, s.topLeft()), {d.left(), d.bottom()}, c.what);
            expectNear(onPage(p, c.image, s.bottomRight()), {d.right(), d.top()}, c.what);
        }
    }
}

TEST(ImagePage, NothingIsDrawnWithoutPixelsOrPrintableArea)
{
    const ImagePage page = ImagePage::withPaper(QString(), kA4, true, true, true);
    // A zero width leaves no pixels to draw.
    EXPECT_FALSE(page.placement(QSize(0, 100)).drawn);
    // A 2-inch-wide paper with 1-inch left and right margins has no printable width.
    const ImagePage allMargin = ImagePage::withPaper(QString(), paper(2, 2, 1, 0.25, 1, 0.25), true, true, true);
    EXPECT_FALSE(allMargin.placement(QSize(100, 100)).drawn);
}

// The orientation transform agrees with the upright rule of the conversion
// pipeline for every orientation, mirrors included.
TEST(ImagePage, OrientationTransformMatchesTheUprightImage)
{
    // Each of the 3 × 2 pixels gets a different colour from its x and y, so any pixel that lands
    // in the wrong place shows up.
    QImage stored(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            stored.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
    }
    // Orientations 1 to 8 cover the four rotations and their mirror images. orientedSize is
    // asserted first because the indexing below depends on the upright size.
    for (int o = 1; o <= 8; ++o) {
        const QImage upright = qrv::orientedImage(stored, o);
        ASSERT_EQ(upright.size(), qrv::orientedSize(stored.size(), o));
        const QTransform t = qrv::orientationTransform(o);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Pixel centre in PDF image space (y up) of the stored image…
                const QPointF unit((x + 0.5) / 3, 1 - (y + 0.5) / 2);
                // …and where it lies in the upright image, in its top-down pixels.
                const QPointF u = t.map(unit);
                // Truncating the mapped centre picks the pixel that contains it, and y is flipped
                // back from image space to top-down rows.
                const int ux = int(u.x() * upright.width());
                const int uy = int((1 - u.y()) * upright.height());
                ASSERT_TRUE(upright.rect().contains(ux, uy)) << o;
                EXPECT_EQ(upright.pixel(ux, uy), stored.pixel(x, y))
                    << "orientation " << o << " pixel " << x << "," << y;
            }
        }
    }
}
