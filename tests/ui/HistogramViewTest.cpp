// The histogram box: which curves it draws for each kind of image, and where
// they land (origin at the lower-left, the channel's scale at 70 % of the height).
#include <gtest/gtest.h>

#include <QImage>

#include "TestSupport.h"
#include "ui/HistogramView.h"

using namespace qrv;

namespace {

// A grey image whose values 0…127 occur once and 128…255 twice: the scale is
// one count, so the left half is drawn at 70 % of the height and the right half
// twice as high (past the top).
QImage steppedGrey()
{
    QImage image(384, 1, QImage::Format_Grayscale8);
    int x = 0;
    for (int v = 0; v < 256; ++v) {
        for (int n = 0; n < (v < 128 ? 1 : 2); ++n)
            image.scanLine(0)[x++] = uchar(v);
    }
    return image;
}

bool isBase(QRgb pixel, QRgb base)
{
    return qAbs(qRed(pixel) - qRed(base)) < 12 && qAbs(qGreen(pixel) - qGreen(base)) < 12 &&
           qAbs(qBlue(pixel) - qBlue(base)) < 12;
}

} // namespace

TEST(HistogramView, OneCurvePerChannelOfTheImagesKind)
{
    ui::HistogramView view;
    Histogram grey;
    grey.setCGImage(steppedGrey());
    view.setupWithHistogram(grey);
    EXPECT_EQ(view.layerTypes(), (QList<int>{1}));

    QImage rgb(10, 10, QImage::Format_RGB32);
    rgb.fill(QColor(200, 40, 90));
    Histogram colour;
    colour.setCGImage(rgb);
    view.setupWithHistogram(colour);
    EXPECT_EQ(view.layerTypes(), (QList<int>{2, 3, 4}));

    QImage inks(4, 4, QImage::Format_RGBA8888);
    inks.fill(QColor(10, 20, 30, 40));
    Histogram cmyk;
    cmyk.setCmykSamples(inks);
    view.setupWithHistogram(cmyk);
    EXPECT_EQ(view.layerTypes(), (QList<int>{5, 6, 7, 8}));

    // Nothing selected: the curves go, the last histogram is kept.
    view.setupWithHistogram(std::nullopt);
    EXPECT_TRUE(view.layerTypes().isEmpty());
    ASSERT_TRUE(view.histogram().has_value());
    EXPECT_EQ(view.histogram()->format(), Histogram::FormatCmyk);
}

TEST(HistogramView, CurvesRiseFromTheBottomToTheirScale)
{
    ui::HistogramView view;
    view.resize(300, 140);
    Histogram grey;
    grey.setCGImage(steppedGrey());
    ASSERT_EQ(grey.grayscaleMaxValue(), 1u);
    view.setupWithHistogram(grey);
    const QImage shot = view.grab().toImage();
    const QRgb base = view.palette().color(QPalette::Base).rgb();

    const int h = shot.height();
    const auto yAt = [h](double fraction) {
        return int(h - 1.5 - fraction * (h - 3));
    };                                              // fraction of the height, from the bottom
    const int left = int(1.5 + 64 * 297.0 / 256);   // bin 64: drawn at 70 %
    const int right = int(1.5 + 192 * 297.0 / 256); // bin 192: drawn at 140 %
    EXPECT_FALSE(isBase(shot.pixel(left, yAt(0.5)), base));
    EXPECT_FALSE(isBase(shot.pixel(left, yAt(0.1)), base));
    EXPECT_TRUE(isBase(shot.pixel(left, yAt(0.85)), base));
    EXPECT_FALSE(isBase(shot.pixel(right, yAt(0.85)), base));
    EXPECT_FALSE(isBase(shot.pixel(right, yAt(0.98)), base));

    view.setupWithHistogram(std::nullopt);
    const QImage empty = view.grab().toImage();
    EXPECT_TRUE(isBase(empty.pixel(left, yAt(0.5)), base));
    EXPECT_TRUE(isBase(empty.pixel(right, yAt(0.85)), base));
}
