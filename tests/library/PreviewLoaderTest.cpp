// The quick look's pictures: fitted into the size asked for, never enlarged,
// upright, read off the main thread, and only the newest request delivered.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SignalLog.h"
#include "TestSupport.h"
#include "library/PreviewLoader.h"

using namespace qrv;

namespace {

// Writes a solid-colour image of the given size and returns its path. It uses EXPECT, not ASSERT,
// because gtest's ASSERT macros can only be used in functions returning void.
QString makeImage(const QTemporaryDir& dir, const char* name, QSize size)
{
    const QString path = dir.filePath(QLatin1String(name));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    EXPECT_TRUE(image.save(path));
    return path;
}

} // namespace

TEST(PreviewLoader, FitsThePictureIntoTheSizeAskedFor)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QSize stored;
        QSize box;
        QSize shown;
    };
    // Each picture keeps its aspect ratio. 3000 x 1000 into 600 x 600 scales by 0.2, giving 600 x
    // 200. 800 x 1600 into 1000 x 400 scales by 0.25, giving 200 x 400. 40 x 30 already fits and
    // stays as it is.
    const Case cases[] = {
        {"wide.png", QSize(3000, 1000), QSize(600, 600), QSize(600, 200)},
        {"tall.jpg", QSize(800, 1600), QSize(1000, 400), QSize(200, 400)},
        {"small.png", QSize(40, 30), QSize(600, 600), QSize(40, 30)}, // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewImage preview = PreviewLoader::decode(makeImage(dir, c.name, c.stored), c.box);
        EXPECT_EQ(preview.image.size(), c.shown);
        // fullSize reports the stored size, not the size shown.
        EXPECT_EQ(preview.fullSize, c.stored);
        EXPECT_TRUE(preview.error.isEmpty());
    }
}

TEST(PreviewLoader, PhotosArriveUpright)
{
    QRV_REQUIRE_CORPUS();
    // Stored on its side with orientation 6.
    const PreviewImage preview = PreviewLoader::decode(
        qrvtest::corpusFile(QStringLiteral("exif/orientation/ianare/landscape_6.jpg")), QSize(4000, 4000));
    ASSERT_FALSE(preview.image.isNull()) << preview.error.toStdString();
    // Both the image and fullSize come out wider than tall, so the reported full size is also
    // given upright.
    EXPECT_GT(preview.image.width(), preview.image.height());
    EXPECT_GT(preview.fullSize.width(), preview.fullSize.height());
}

TEST(PreviewLoader, FilesThatCannotBeShownSayWhy)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xd8\xff not a photo");
    f.close();
    // A file that is not a decodable picture, and a path that was never written. Both give a null
    // image, an invalid full size and a non-empty error.
    for (const QString& path : {broken, dir.filePath(QStringLiteral("gone.png"))}) {
        SCOPED_TRACE(path.toStdString());
        const PreviewImage preview = PreviewLoader::decode(path, QSize(100, 100));
        EXPECT_TRUE(preview.image.isNull());
        EXPECT_FALSE(preview.fullSize.isValid());
        EXPECT_FALSE(preview.error.isEmpty());
    }
}

TEST(PreviewLoader, OnlyTheNewestRequestIsDelivered)
{
    QTemporaryDir dir;
    const QString first = makeImage(dir, "first.png", QSize(1200, 900));
    const QString second = makeImage(dir, "second.png", QSize(30, 20));
    const QString third = makeImage(dir, "third.png", QSize(20, 30));
    PreviewLoader loader;
    qrvtest::SignalLog delivered(&loader, &PreviewLoader::loaded);

    // Asked twice before the main thread runs again: only the second arrives.
    loader.load(first, QSize(200, 200));
    loader.load(second, QSize(200, 200));
    // The current path changes to the newest request at once, before anything is delivered.
    EXPECT_EQ(loader.currentPath(), second);
    ASSERT_TRUE(delivered.wait());
    EXPECT_EQ(std::get<0>(delivered.at(0)).path, second);
    EXPECT_EQ(std::get<0>(delivered.at(0)).image.size(), QSize(30, 20));

    // A later request is the next delivery: nothing of the first came late.
    loader.load(third, QSize(200, 200));
    // wait(2) waits for two deliveries in all. The count must be exactly 2, so the first request's
    // result never arrived late.
    ASSERT_TRUE(delivered.wait(2));
    ASSERT_EQ(delivered.count(), 2);
    EXPECT_EQ(std::get<0>(delivered.at(1)).path, third);

    // Cancelled: nothing is delivered for it; the next request still is.
    loader.load(first, QSize(200, 200));
    loader.cancel();
    // cancel clears the current path immediately.
    EXPECT_TRUE(loader.currentPath().isEmpty());
    loader.load(second, QSize(10, 10));
    ASSERT_TRUE(delivered.wait(3));
    ASSERT_EQ(delivered.count(), 3);
    EXPECT_EQ(std::get<0>(delivered.at(2)).path, second);
    const QSize small = std::get<0>(delivered.at(2)).image.size();
    // 30 x 20 fitted into 10 x 10 scales by a third, to about 10 x 6.7. Only the box and the width
    // staying larger than the height are checked, not the rounding.
    EXPECT_TRUE(small.width() <= 10 && small.height() <= 10 && small.width() > small.height())
        << small.width() << " x " << small.height();
}
