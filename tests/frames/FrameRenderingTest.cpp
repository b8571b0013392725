// Photo frames drawn by real conversion jobs, checked by pixel probes against
// the geometry: canvas growth, bands, outlines, shadows and textures.
// Probes use image rows (top-down); the frame geometry is bottom-up.
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "JobRunner.h"
#include "TestSupport.h"
#include "frames/PhotoFrame.h"
#include "imaging/ImageWrapper.h"

using namespace qrv;

namespace {

// With an alpha channel, so areas no layer paints stay transparent.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

std::shared_ptr<PhotoFrame> frameWith(QList<SingleFrame> layers)
{
    auto frame = std::make_shared<PhotoFrame>();
    frame->subFrames = std::move(layers);
    return frame;
}

SingleFrame plainLayer(float l, float b, float r, float t, QColor fill, bool expand = true)
{
    SingleFrame s;
    s.isExpand = expand;
    s.left.margin = l;
    s.bottom.margin = b;
    s.right.margin = r;
    s.top.margin = t;
    for (FrameEdge* e : {&s.left, &s.top, &s.right, &s.bottom})
        e->strokeOpacity = 0; // no outline, no shadow
    s.fill = FrameFill::fillWithColor(fill);
    return s;
}

::testing::AssertionResult near(QRgb got, QRgb want, int tolerance = 2)
{
    if (std::abs(qRed(got) - qRed(want)) <= tolerance && std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
        std::abs(qBlue(got) - qBlue(want)) <= tolerance && std::abs(qAlpha(got) - qAlpha(want)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QStringLiteral("got #%1 want #%2")
                                                .arg(got, 8, 16, QLatin1Char('0'))
                                                .arg(want, 8, 16, QLatin1Char('0'))
                                                .toStdString();
}

const QRgb kRed = qRgb(200, 30, 30);
const QRgb kWhite = qRgb(255, 255, 255);

} // namespace

TEST(FrameRendering, DefaultLayerAroundAnImage)
{
    qrvtest::JobRunner job;
    auto frame = frameWith({SingleFrame::newSingleFrame()});
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {frame}), FileStatusConverted);
    const QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(120, 100));
    // The image sits at (10, 10); the band is an opaque white ring (fill
    // opacity 70 only switches it on).
    EXPECT_TRUE(near(out.pixel(60, 50), kRed));
    EXPECT_TRUE(near(out.pixel(5, 50), kWhite));
    EXPECT_TRUE(near(out.pixel(60, 5), kWhite, 40)) << "top band (the top outline's shadow may darken it slightly)";
    EXPECT_EQ(qAlpha(out.pixel(2, 95)), 255);
    // The outline's shadow falls 6 pixels left of each vertical stroke: the
    // darkest column of the right band is the one 6 left of the outline.
    int darkest = 110, darkestValue = 256;
    for (int x = 110; x < 119; ++x) {
        const int v = qGray(out.pixel(x, 50));
        if (v < darkestValue) {
            darkest = x;
            darkestValue = v;
        }
    }
    EXPECT_GE(darkest, 112);
    EXPECT_LE(darkest, 114);
    EXPECT_LT(darkestValue, 250);
    EXPECT_TRUE(near(out.pixel(119, 50), kWhite));
}

TEST(FrameRendering, OutlineAndShadowGeometry)
{
    qrvtest::JobRunner job;
    SingleFrame layer = SingleFrame::newSingleFrame();
    for (FrameEdge* e : {&layer.left, &layer.top, &layer.right, &layer.bottom})
        e->strokeColor = QColor(Qt::blue);
    layer.shadow.radius = 0; // an unblurred shadow shows its alpha exactly
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {frameWith({layer})}), FileStatusConverted);
    QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(120, 100));
    // The 1-pixel outline lies on the canvas border.
    for (const QPoint& p :
         {QPoint(0, 50), QPoint(119, 50), QPoint(60, 0), QPoint(60, 99), QPoint(1, 0), QPoint(119, 98)})
        EXPECT_TRUE(near(out.pixel(p), qRgb(0, 0, 255))) << p.x() << "," << p.y();
    EXPECT_TRUE(near(out.pixel(1, 50), kWhite));
    // The shadow: black at alpha 0.6 over the white band, six pixels left of the right outline.
    EXPECT_TRUE(near(out.pixel(113, 50), qRgb(102, 102, 102), 3));
    EXPECT_TRUE(near(out.pixel(112, 50), kWhite));
    EXPECT_TRUE(near(out.pixel(115, 50), kWhite));

    // Opacity 0: no shadow at all, whatever its radius and size.
    layer.shadow.opacity = 0;
    layer.shadow.radius = 6;
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {frameWith({layer})}), FileStatusConverted);
    out = job.output();
    for (int x = 110; x < 119; ++x)
        EXPECT_TRUE(near(out.pixel(x, 50), kWhite)) << x;
}

TEST(FrameRendering, InnerLayerPaintsOverTheImageBorder)
{
    qrvtest::JobRunner job;
    SingleFrame inner = SingleFrame::newSingleFrame();
    inner.isExpand = false;
    for (FrameEdge* e : {&inner.left, &inner.top, &inner.right, &inner.bottom}) {
        e->margin = 5;
        e->strokeColor = QColor(Qt::blue);
    }
    inner.fill = FrameFill::fillWithColor(Qt::green);
    inner.shadow.opacity = 0;
    auto frame = frameWith({inner});
    EXPECT_FALSE(frame->canDrawBackground());
    EXPECT_TRUE(frame->canDrawForegroud());
    // With and without alpha: an opaque picture at full size becomes the
    // canvas itself, and the inner layer must still be drawn over it.
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(job.convert(solid(100, 80, kRed).convertToFormat(format), {frame}), FileStatusConverted);
        const QImage out = job.output();
        ASSERT_EQ(out.size(), QSize(100, 80)) << "inner layers never grow the canvas";
        EXPECT_TRUE(near(out.pixel(2, 40), qRgb(0, 255, 0)));
        EXPECT_TRUE(near(out.pixel(4, 40), qRgb(0, 255, 0)));
        EXPECT_TRUE(near(out.pixel(5, 40), qRgb(0, 0, 255))) << "outline from 5 to 6 pixels in";
        EXPECT_TRUE(near(out.pixel(94, 40), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(out.pixel(50, 5), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(out.pixel(6, 40), kRed));
        EXPECT_TRUE(near(out.pixel(50, 40), kRed));
    }
}

TEST(FrameRendering, FramesDoNotNestAndFractionalMarginsRoundOutward)
{
    qrvtest::JobRunner job;
    // Two frames with left margins 10 and 20: the canvas grows by 20, both bands start at the image.
    auto a = frameWith({plainLayer(10, 0, 0, 0, Qt::green)});
    auto b = frameWith({plainLayer(20, 0, 0, 0, Qt::blue)});
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {b, a}), FileStatusConverted);
    QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(120, 80));
    EXPECT_TRUE(near(out.pixel(5, 40), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(out.pixel(15, 40), qRgb(0, 255, 0))) << "the later frame paints over the earlier one";
    EXPECT_TRUE(near(out.pixel(25, 40), kRed));

    // Left margin 10.7: canvas w + 11, image at x = 10, the last column stays clear.
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {frameWith({plainLayer(10.7f, 0, 0, 0, Qt::green)})}),
              FileStatusConverted);
    out = job.output();
    ASSERT_EQ(out.size(), QSize(111, 80));
    EXPECT_TRUE(near(out.pixel(0, 40), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(out.pixel(10, 40), kRed));
    EXPECT_TRUE(near(out.pixel(109, 40), kRed));
    EXPECT_EQ(qAlpha(out.pixel(110, 40)), 0);

    // A percent margin grows the canvas by the pixels it stands for: 10 % of 400.
    SingleFrame pct = plainLayer(10, 0, 0, 0, Qt::green);
    pct.left.unit = 1;
    ASSERT_EQ(job.convert(solid(400, 80, kRed), {frameWith({pct})}), FileStatusConverted);
    out = job.output();
    ASSERT_EQ(out.size(), QSize(440, 80));
    EXPECT_TRUE(near(out.pixel(0, 40), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(out.pixel(39, 40), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(out.pixel(40, 40), kRed));
}

TEST(FrameRendering, PercentMarginsGrowTheCanvasByTheBandTheyDraw)
{
    // Unit 1 is a percentage of the image's width (left, right) or height
    // (top, bottom); `px` is the margin that stands for, in pixels.
    struct Side {
        int32_t unit;
        float margin;
        int px;
    };
    struct Case {
        const char* name;
        QSize image;
        Side left, top, right, bottom;
    };
    const Case cases[] = {
        {"left and right of the width, bottom of the height",
         {400, 80},
         {1, 10, 40},
         {0, 10, 10},
         {1, 5, 20},
         {1, 25, 20}},
        {"every side in percent", {200, 100}, {1, 10, 20}, {1, 10, 10}, {1, 10, 20}, {1, 10, 10}},
        {"a tall top band over a wide image", {300, 60}, {0, 8, 8}, {1, 50, 30}, {0, 8, 8}, {1, 10, 6}},
    };
    const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
    qrvtest::JobRunner job;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleFrame s = plainLayer(0, 0, 0, 0, Qt::green);
        s.shadow.opacity = 0;
        const std::pair<FrameEdge*, const Side*> sides[] = {
            {&s.left, &c.left}, {&s.top, &c.top}, {&s.right, &c.right}, {&s.bottom, &c.bottom}};
        for (const auto& [edge, side] : sides) {
            edge->unit = side->unit;
            edge->margin = side->margin;
            edge->strokeWidth = 2;
            edge->strokeOpacity = 100;
            edge->strokeColor = QColor(Qt::blue);
        }
        ASSERT_EQ(job.convert(solid(c.image.width(), c.image.height(), kRed), {frameWith({s})}), FileStatusConverted);
        const QImage out = job.output();
        const int W = c.image.width() + c.left.px + c.right.px;
        const int H = c.image.height() + c.top.px + c.bottom.px;
        ASSERT_EQ(out.size(), QSize(W, H));
        const int midX = c.left.px + c.image.width() / 2, midY = c.top.px + c.image.height() / 2;
        // The whole outline lies on the canvas, two pixels along each edge.
        for (const int x : {0, 1, W - 2, W - 1})
            EXPECT_TRUE(near(out.pixel(x, midY), blue)) << "column " << x;
        for (const int y : {0, 1, H - 2, H - 1})
            EXPECT_TRUE(near(out.pixel(midX, y), blue)) << "row " << y;
        // The band fills the rest of each margin, up to the image.
        EXPECT_TRUE(near(out.pixel(2, midY), green));
        EXPECT_TRUE(near(out.pixel(c.left.px - 1, midY), green));
        EXPECT_TRUE(near(out.pixel(W - 3, midY), green));
        EXPECT_TRUE(near(out.pixel(W - c.right.px, midY), green));
        EXPECT_TRUE(near(out.pixel(midX, 2), green));
        EXPECT_TRUE(near(out.pixel(midX, c.top.px - 1), green));
        EXPECT_TRUE(near(out.pixel(midX, H - 3), green));
        EXPECT_TRUE(near(out.pixel(midX, H - c.bottom.px), green));
        // The image sits inside the band, its corners untouched.
        EXPECT_TRUE(near(out.pixel(c.left.px, c.top.px), kRed));
        EXPECT_TRUE(near(out.pixel(W - c.right.px - 1, H - c.bottom.px - 1), kRed));
    }
}

TEST(FrameRendering, SeparateSidesAreSeparateStrokes)
{
    qrvtest::JobRunner job;
    SingleFrame layer = SingleFrame::newSingleFrame();
    layer.fill.opacity = 0; // no band: only the outline
    layer.shadow.opacity = 0;
    for (FrameEdge* e : {&layer.left, &layer.top, &layer.right, &layer.bottom})
        e->strokeColor = QColor(Qt::blue);
    layer.left.visible = false;
    layer.right.strokeOpacity = 0;
    ASSERT_EQ(job.convert(solid(100, 80, kRed), {frameWith({layer})}), FileStatusConverted);
    const QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(120, 100));
    EXPECT_TRUE(near(out.pixel(60, 0), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(out.pixel(60, 99), qRgb(0, 0, 255)));
    // No side strokes and no diagonal across the band or the image.
    EXPECT_EQ(qAlpha(out.pixel(0, 50)), 0);
    EXPECT_EQ(qAlpha(out.pixel(119, 50)), 0);
    EXPECT_EQ(qAlpha(out.pixel(115, 20)), 0);
    EXPECT_TRUE(near(out.pixel(60, 50), kRed));
}

TEST(FrameRendering, TexturesTileFromTheCanvasOriginOverTheFillColour)
{
    qrvtest::JobRunner job;
    // A 4 × 4 texture: bottom-left pixel yellow, the rest half-transparent blue.
    QImage texture(4, 4, QImage::Format_ARGB32);
    texture.fill(qRgba(0, 0, 255, 128));
    texture.setPixel(0, 3, qRgb(255, 255, 0));
    SingleFrame layer = plainLayer(8, 8, 8, 8, Qt::red);
    layer.fill.type = 1;
    layer.fill.texture = texture;
    ASSERT_EQ(job.convert(solid(40, 40, qRgb(0, 128, 0)), {frameWith({layer})}), FileStatusConverted);
    const QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(56, 56));
    // Canvas bottom-left is texture bottom-left; tiles repeat every 4 pixels.
    EXPECT_TRUE(near(out.pixel(0, 55), qRgb(255, 255, 0)));
    EXPECT_TRUE(near(out.pixel(4, 51), qRgb(255, 255, 0)));
    // Elsewhere blue at half alpha over the red under-colour.
    EXPECT_TRUE(near(out.pixel(1, 55), qRgb(127, 0, 128), 3));

    // A texture fill without a texture paints the fill colour.
    layer.fill.texture = QImage();
    ASSERT_EQ(job.convert(solid(40, 40, qRgb(0, 128, 0)), {frameWith({layer})}), FileStatusConverted);
    EXPECT_TRUE(near(job.output().pixel(1, 55), qRgb(255, 0, 0)));
}

TEST(FrameRendering, DeepSourcesAndAbsurdFramesConvertOrFailCleanly)
{
    qrvtest::JobRunner job;
    // Several layers, a percent margin and a texture on 8- and 16-bit sources.
    QImage texture(7, 5, QImage::Format_ARGB32);
    texture.fill(qRgba(10, 200, 30, 200));
    SingleFrame a = SingleFrame::newSingleFrame();
    SingleFrame b = SingleFrame::newSingleFrame();
    b.left.unit = b.right.unit = 1;
    b.fill.type = 1;
    b.fill.texture = texture;
    SingleFrame c = SingleFrame::newSingleFrame();
    c.isExpand = false;
    auto rich = frameWith({a, b, c});
    QImage deep(64, 48, QImage::Format_RGBX64);
    deep.fill(QColor::fromRgba64(40000, 2000, 9000));
    job.settings->setImageType(1);
    job.settings->setTIFFOptions(
        {{QStringLiteral("bits"), 16}, {QStringLiteral("Compression"), 5}, {QStringLiteral("byteOrder"), 8192}});
    EXPECT_EQ(job.convert(deep, {rich}, QStringLiteral("deep")), FileStatusConverted);
    EXPECT_EQ(QImage(job.lastOutput).size(), QSize(84, 68));
    job.settings->setImageType(0);
    EXPECT_EQ(job.convert(solid(64, 48, kRed), {rich}), FileStatusConverted);

    // Absurd values: never a crash or a hang.
    const float absurd[] = {
        -50.0f, -1e9f, 1e9f, 3e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        0.0f};
    for (const float m : absurd) {
        SCOPED_TRACE(m);
        for (const bool expand : {true, false}) {
            SingleFrame s = SingleFrame::newSingleFrame();
            s.isExpand = expand;
            s.left.margin = s.top.margin = m;
            s.left.strokeWidth = m;
            s.shadow.radius = m;
            s.shadow.size = m;
            s.fill.type = 1; // texture without texture
            const int status = job.convert(solid(32, 24, kRed), {frameWith({s})});
            EXPECT_TRUE(status == FileStatusConverted || status == FileStatusFailed) << status;
        }
    }
}

// The editors' previews draw through ImageWrapper::render: the same passes as
// a saved file, without the encoding, the room a frame adds left see-through.
TEST(FrameRendering, APreviewDrawsWhatTheSavedFileHolds)
{
    SingleFrame layer = SingleFrame::newSingleFrame(); // outline and shadow included
    layer.left.margin = 10.7f;
    layer.right.margin = 0;
    layer.right.visible = false;
    layer.top.margin = layer.bottom.margin = 4;
    const auto frame = frameWith({layer});
    const QImage picture = solid(100, 80, QColor(kRed));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.png"));
    const QString target = dir.filePath(QStringLiteral("saved.png"));
    ASSERT_TRUE(picture.save(source));

    ImageWrapper saved;
    ASSERT_TRUE(saved.load(source, false));
    saved.resizeToWidth(100, 80, true);
    saved.addons() = frame->array();
    ASSERT_TRUE(saved.save(target, false, 0.9));
    ImageWrapper preview;
    preview.setImage(picture, QString());
    preview.addons() = frame->array();
    const QImage drawn = preview.render().convertToFormat(QImage::Format_ARGB32);
    const QImage written = QImage(target).convertToFormat(QImage::Format_ARGB32);

    ASSERT_EQ(drawn.size(), QSize(111, 88));
    ASSERT_EQ(written.size(), drawn.size());
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_TRUE(near(drawn.pixel(x, y), written.pixel(x, y))) << "at " << x << ", " << y;
    EXPECT_TRUE(near(drawn.pixel(60, 40), kRed));
    EXPECT_EQ(qAlpha(drawn.pixel(110, 40)), 0); // the column the fractional margin leaves
    // Nothing loaded, nothing drawn.
    EXPECT_TRUE(ImageWrapper().render().isNull());
}
