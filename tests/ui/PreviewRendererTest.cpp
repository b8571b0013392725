// The previews' renderer: drawings of the newest request only, in request
// order, off the main thread, through the conversion's drawing; large
// pictures fitted into the preview size; switched-off actions left out.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "frames/PhotoFrame.h"
#include "ui/PreviewRenderer.h"

using namespace qrv;

namespace {

std::shared_ptr<PhotoFrame> frameWithLeftMargin(float margin)
{
    auto frame = std::make_shared<PhotoFrame>();
    SingleFrame layer = SingleFrame::newSingleFrame();
    layer.left.margin = margin;
    layer.top.margin = layer.right.margin = layer.bottom.margin = 0;
    layer.shadow.opacity = 0;
    frame->subFrames.append(layer);
    return frame;
}

QImage plain(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

TEST(PreviewRenderer, DeliversTheNewestRequestLastAndNeverAnOlderOneAfterANewer)
{
    ui::PreviewRenderer renderer;
    renderer.setImage(plain(200, 100));
    QSignalSpy spy(&renderer, &ui::PreviewRenderer::rendered);
    for (int margin = 1; margin <= 20; ++margin)
        renderer.request({frameWithLeftMargin(float(margin))});
    EXPECT_TRUE(renderer.isPending());
    QTRY_VERIFY(!renderer.isPending());
    EXPECT_TRUE(renderer.lastDrawnOffMainThread());
    EXPECT_EQ(renderer.image().size(), QSize(220, 100));
    ASSERT_GE(spy.count(), 1);
    int previous = 0;
    for (const QList<QVariant>& signal : spy) {
        const int width = signal.first().value<QImage>().width();
        EXPECT_GT(width, previous);
        previous = width;
    }
    EXPECT_EQ(previous, 220);
}

TEST(PreviewRenderer, FitsLargePicturesAndLeavesSwitchedOffActionsOut)
{
    ui::PreviewRenderer renderer;
    renderer.setImage(plain(3000, 1500));
    auto on = frameWithLeftMargin(10);
    auto off = frameWithLeftMargin(50);
    off->setEnabled(false);
    renderer.request({on, off});
    // The request took copies: a change made right after it is not drawn.
    on->subFrames[0].left.margin = 99;
    QTRY_VERIFY(!renderer.isPending());
    EXPECT_EQ(renderer.image().size(), QSize(1010, 500));
    // Nothing switched on: the bare picture.
    renderer.setImage(plain(300, 100));
    renderer.request({off});
    QTRY_VERIFY(!renderer.isPending());
    EXPECT_EQ(renderer.image().size(), QSize(300, 100));
}

} // namespace
