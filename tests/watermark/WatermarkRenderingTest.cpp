// Watermark geometry and drawing: anchors and offsets, and marks drawn by real
// conversion jobs, checked by pixel probes (and by OCR for the text itself).
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "JobRunner.h"
#include "TestSupport.h"
#include "frames/PhotoFrame.h"
#include "watermark/Watermark.h"

using namespace qrv;

namespace {

// A text mark of a fixed measured size, to check placement alone.
class SizedTextMark : public TextWatermark {
public:
    // Measured size used instead of the font metrics, so the expected rectangles below depend only
    // on the anchor and offset arithmetic.
    QSizeF fixed;
    // With unit 1 the offsets are percentages of the canvas width and height, otherwise pixels.
    // The size is rounded up through float, so 37.2 × 14.6 becomes 38 × 15, while the origin keeps
    // the unrounded size.
    QRectF rectFor(const QRectF& canvas) const
    {
        const double W = canvas.width(), H = canvas.height();
        // For example, xoffset 1 on a 1000-wide canvas gives 10 pixels.
        const double dx = unit == 1 ? xoffset * W / 100.0 : xoffset;
        const double dy = unit == 1 ? yoffset * H / 100.0 : yoffset;
        return QRectF(anchoredOrigin(position, W, H, fixed.width(), fixed.height(), dx, dy),
                      QSizeF(std::ceil(float(fixed.width())), std::ceil(float(fixed.height()))));
    }
};

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Both marks start switched off, so each test turns on only the one it probes.
std::shared_ptr<WatermarkWrapper> definition()
{
    auto wm = std::make_shared<WatermarkWrapper>();
    wm->textMark()->enable = false;
    wm->imageMark()->enable = false;
    return wm;
}

} // namespace

// Every case uses a 1000 × 800 canvas, a 37.2 × 14.6 mark and offsets of 10 and 20. Right and
// bottom anchors subtract the offset from the far edge, so BottomRight gives 1000 - 37.2 - 10 =
// 952.8 and 800 - 14.6 - 20 = 765.4. Centre anchors add it. The out-of-range positions 9 and -1
// are expected to land where TopLeft does.
TEST(WatermarkGeometry, AnchorsAndOffsets)
{
    const struct {
        int32_t position;
        double x, y;
    } cases[] = {
        {PositionCenter, (1000 - 37.2) * 0.5 + 10, (800 - 14.6) * 0.5 + 20},
        {PositionTopLeft, 10, 20},
        {PositionTopCenter, (1000 - 37.2) * 0.5 + 10, 20},
        {PositionTopRight, 1000 - 37.2 - 10, 20},
        {PositionMiddleRight, 1000 - 37.2 - 10, (800 - 14.6) * 0.5 + 20},
        {PositionBottomRight, 952.8, 765.4},
        {PositionBottomCenter, (1000 - 37.2) * 0.5 + 10, 765.4},
        {PositionBottomLeft, 10, 765.4},
        {PositionMiddleLeft, 10, (800 - 14.6) * 0.5 + 20},
        {9, 10, 20},
        {-1, 10, 20},
    };
    for (const auto& c : cases) {
        const QPointF p = anchoredOrigin(c.position, 1000, 800, 37.2, 14.6, 10, 20);
        EXPECT_NEAR(p.x(), c.x, 1e-9) << c.position;
        EXPECT_NEAR(p.y(), c.y, 1e-9) << c.position;
    }
    // A text mark: size rounded up to 38 × 15; percent offsets of the canvas.
    SizedTextMark text;
    text.fixed = QSizeF(37.2, 14.6);
    text.position = PositionBottomRight;
    text.xoffset = 10;
    text.yoffset = 20;
    // Pixel offsets with the rounded 38 × 15 size.
    EXPECT_EQ(text.rectFor(QRectF(0, 0, 1000, 800)), QRectF(952.8, 765.4, 38, 15));
    text.unit = 1;
    text.xoffset = 1;
    text.yoffset = 2;
    // Percent offsets: 1% of 1000 is 10 and 2% of 800 is 16, so y is 800 - 14.6 - 16 = 769.4.
    const QRectF r = text.rectFor(QRectF(0, 0, 1000, 800));
    EXPECT_NEAR(r.x(), 1000 - 37.2 - 10, 1e-9);
    EXPECT_NEAR(r.y(), 800 - 14.6 - 16, 1e-9);

    // An image mark ignores the unit: offsets are pixels.
    ImageWatermark image;
    image.image = solid(100, 50, Qt::red);
    image.scale = 100;
    image.unit = 1;
    image.position = PositionTopLeft;
    image.xoffset = 1;
    image.yoffset = 2;
    // Even with unit 1 the offsets 1 and 2 stay pixels. At scale 100 the rectangle keeps the
    // image's 100 × 50 size.
    EXPECT_EQ(image.calcRect(QRectF(0, 0, 1000, 800)), QRectF(1, 2, 100, 50));
    image.scale = 0;
    image.position = PositionBottomRight;
    // Scale 0 shrinks the mark to nothing, so its BottomRight origin is just the canvas corner
    // minus the offsets: 1000 - 1 and 800 - 2.
    EXPECT_EQ(image.calcRect(QRectF(0, 0, 1000, 800)), QRectF(999, 798, 0, 0));
    ImageWatermark empty;
    EXPECT_EQ(empty.calcSize(), QSizeF(0, 0));

    // The real text measure: height from ascent and descent, independent of the text.
    TextWatermark t;
    t.font.setPointSizeF(48);
    t.text = QStringLiteral("Hello");
    // Two strings of different lengths, measured with the same 48-point font.
    const QSizeF a = t.calcSize();
    t.text = QStringLiteral("Hello, world");
    const QSizeF b = t.calcSize();
    EXPECT_GT(b.width(), a.width());
    EXPECT_EQ(a.height(), b.height());
    // Loose bounds for a 48-point line height, which leave room for differences between fonts.
    EXPECT_GT(a.height(), 30);
    EXPECT_LT(a.height(), 60);
}

TEST(WatermarkGeometry, ArrayHoldsTheSwitchedOnMarksInOrder)
{
    WatermarkWrapper wm;
    // A fresh wrapper has both marks on, with the text mark first.
    EXPECT_EQ(wm.array().size(), 2);
    EXPECT_EQ(wm.array().first(), std::static_pointer_cast<AddOn>(wm.textMark()));
    wm.textMark()->enable = false;
    EXPECT_EQ(wm.array(), QList<std::shared_ptr<AddOn>>{wm.imageMark()});
    wm.imageMark()->enable = false;
    EXPECT_TRUE(wm.array().isEmpty());
    EXPECT_EQ(wm.name(), QStringLiteral("New Watermark"));
}

TEST(WatermarkRendering, TextOpacityReplacesTheColoursAlpha)
{
    qrvtest::JobRunner job;
    auto wm = definition();
    TextWatermark& t = *wm->textMark();
    t.enable = true;
    t.text = QStringLiteral("\u2588"); // a full block: solid ink to probe, no overlapping glyphs
    t.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    t.font.setPointSizeF(60);
    t.color = QColor(255, 0, 0, 128);
    t.opacity = 50;
    t.position = PositionCenter;
    // The 60-point block is centred, so the canvas centre (200, 100) falls inside solid ink.
    ASSERT_EQ(job.convert(solid(400, 200, Qt::white), {wm}), FileStatusConverted);
    const QImage out = job.output();
    // Red at alpha 0.5 over white: (255, 128, 128); at 0.25 it would be (255, 191, 191).
    const QRgb centre = out.pixel(200, 100);
    // The tolerances absorb rounding in the blend. An opacity that multiplied the colour's own
    // alpha would push green and blue near 191 and fail.
    EXPECT_NEAR(qRed(centre), 255, 2);
    EXPECT_NEAR(qGreen(centre), 127, 3);
    EXPECT_NEAR(qBlue(centre), 127, 3);
}

TEST(WatermarkRendering, ImageMarkPlacementAndOpacity)
{
    qrvtest::JobRunner job;
    auto wm = definition();
    ImageWatermark& m = *wm->imageMark();
    m.enable = true;
    m.image = solid(100, 50, Qt::blue);
    m.scale = 100;
    m.opacity = 100;
    m.position = PositionTopRight;
    m.xoffset = 10;
    m.yoffset = 20;
    // TopRight with offsets 10 and 20 puts the 100 × 50 mark at x = 1000 - 100 - 10 = 890 and y =
    // 20.
    ASSERT_EQ(job.convert(solid(1000, 800, Qt::white), {wm}), FileStatusConverted);
    QImage out = job.output();
    // Bottom-up (890, 730) is rows 20..70 top-down, columns 890..990.
    EXPECT_EQ(out.pixel(890, 20), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(989, 69), qRgb(0, 0, 255));
    // These probes sit one pixel outside each edge: left of column 890, above row 20, right of
    // column 989 and below row 69.
    EXPECT_EQ(out.pixel(889, 20), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(890, 19), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(990, 40), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(950, 70), qRgb(255, 255, 255));

    m.opacity = 50;
    ASSERT_EQ(job.convert(solid(1000, 800, Qt::white), {wm}), FileStatusConverted);
    out = job.output();
    // Half opacity over white leaves red at about 255 × 0.5. Blue is 255 in both the mark and the
    // background, so it stays exact.
    EXPECT_NEAR(qRed(out.pixel(940, 40)), 127, 2);
    EXPECT_EQ(qBlue(out.pixel(940, 40)), 255);
}

TEST(WatermarkRendering, MarksSitOnTheWholeCanvasOverFrames)
{
    qrvtest::JobRunner job;
    auto frame = std::make_shared<PhotoFrame>();
    SingleFrame layer = SingleFrame::newSingleFrame();
    layer.shadow.opacity = 0;
    frame->subFrames = {layer};
    auto wm = definition();
    ImageWatermark& m = *wm->imageMark();
    m.enable = true;
    m.image = solid(6, 6, Qt::blue);
    m.scale = 100;
    m.opacity = 100;
    m.position = PositionBottomLeft;
    // The frame grows the 100 × 80 photo to 120 × 100, and the mark is anchored to that whole
    // canvas, not to the photo inside it.
    ASSERT_EQ(job.convert(solid(100, 80, Qt::red), {frame, wm}), FileStatusConverted);
    const QImage out = job.output();
    ASSERT_EQ(out.size(), QSize(120, 100));
    // The canvas's bottom-left corner, over the white band.
    EXPECT_EQ(out.pixel(0, 99), qRgb(0, 0, 255));
    // The 6 × 6 mark covers columns 0 to 5 and rows 94 to 99. Column 6 just beyond it shows the
    // frame's band.
    EXPECT_EQ(out.pixel(5, 94), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(6, 94), qRgb(255, 255, 255));
}

TEST(WatermarkRendering, EmptyMarksLeaveTheCanvasUnchanged)
{
    qrvtest::JobRunner job;
    // The default wrapper keeps both marks enabled, unlike the definition() helper.
    auto wm = std::make_shared<WatermarkWrapper>(); // both marks on, but no text and no image
    wm->textMark()->opacity = 100;
    wm->imageMark()->opacity = 100;
    wm->imageMark()->scale = 100;
    QImage src(64, 48, QImage::Format_ARGB32);
    // A gradient, with x × 4 up to 252 and y × 5 up to 235, so that any drawn or shifted pixel
    // breaks the exact image comparison below.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            src.setPixel(x, y, qRgb(x * 4, y * 5, 77));
    ASSERT_EQ(job.convert(src, {wm}), FileStatusConverted);
    EXPECT_EQ(job.output(), src);
}

TEST(WatermarkRendering, TextReadsBackThroughOcr)
{
    // The test needs the sample image corpus as well as the tesseract program.
    QRV_REQUIRE_CORPUS();
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
        GTEST_SKIP() << "tesseract is not installed";
    qrvtest::JobRunner job;
    job.settings->setResizeMethod(0);
    job.settings->setWidth(1600);
    job.settings->setHeight(1200);
    auto wm = definition();
    TextWatermark& t = *wm->textMark();
    t.enable = true;
    // The tags are expected to be replaced from the camera file's metadata, which should read back
    // as "Canon ISO 1000".
    t.text = QStringLiteral("<Maker> ISO <ISO>");
    t.font = QFont(QStringLiteral("DejaVu Sans"));
    t.font.setPointSizeF(48);
    t.color = QColor(Qt::white);
    t.opacity = 100;
    t.position = PositionBottomLeft;
    t.xoffset = 40;
    t.yoffset = 40;
    // A dark shadow behind white text keeps the letters readable against the photo for OCR.
    t.shadow = FrameShadow::shadowWithAngle(315, 4, 80, Qt::black);
    ASSERT_EQ(job.convertFile(qrvtest::corpusFile(QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg")), {wm}),
              FileStatusConverted);
    // The job drew with its own copy: the tags were substituted there, not in the definition shown to the user.
    EXPECT_TRUE(t.expandedText.isEmpty());
    // The lower part of the picture, where the text is.
    const QImage out = job.output();
    // The strip is the bottom 160 rows and the left half of the width plus 200 pixels, which
    // covers the bottom-left text with its 40-pixel offsets and keeps OCR to one line.
    const QImage strip = out.copy(0, out.height() - 160, out.width() / 2 + 200, 160);
    const QString stripPath = job.dir.filePath(QStringLiteral("strip.png"));
    ASSERT_TRUE(strip.save(stripPath));
    QByteArray text;
    // Page segmentation mode 7 makes tesseract treat the image as a single line of text. The
    // recognised text goes to stdout, which is captured, and the exit code must be 0.
    ASSERT_EQ(qrvtest::runProgram(QStringLiteral("tesseract"),
                                  {stripPath, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("7")},
                                  &text),
              0);
    // A substring check tolerates stray characters that OCR adds around the line.
    EXPECT_TRUE(text.contains("Canon ISO 1000")) << text.toStdString();
}
