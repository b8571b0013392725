// The shared thumbnail cache: files named and tagged as the desktop's other
// programs expect, their thumbnails reused, changed files thumbnailed again,
// failures recorded, and the embedded EXIF thumbnail used when big enough.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "imaging/Metadata.h"
#include "library/ThumbnailProvider.h"

using namespace qrv;
using Size = ThumbnailProvider::Size;

namespace {

// Builds an opaque image of one colour, so a thumbnail of it at any scale keeps that colour at its
// middle pixel.
QImage solid(int w, int h, Qt::GlobalColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// True when the middle pixel of `image` is near `color`.
bool middleIs(const QImage& image, Qt::GlobalColor color)
{
    // The middle pixel avoids edges that scaling blurs; each channel must be within 23, which
    // absorbs JPEG loss and smoothing.
    const QColor got = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor want(color);
    return std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
           std::abs(got.blue() - want.blue()) < 24;
}

// Each test gets two fresh temporary folders, one for source images and one used as the cache
// root, both removed with the fixture.
class ThumbnailProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without both folders every later path would be meaningless, so the test stops here.
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(cache.isValid());
    }
    QString file(const QString& name) const { return files.filePath(name); }
    // Whole seconds since the epoch, the form the tests expect in the Thumb::MTime text.
    static qint64 mtimeOf(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }
    // Stores a thumbnail as another program would.
    static void storeForeign(const QString& cachePath, const QImage& image, const QByteArray& uri, qint64 mtime)
    {
        // Under a fresh cache the size folder may not exist yet, and saving into a missing folder
        // fails.
        QDir().mkpath(QFileInfo(cachePath).absolutePath());
        QImage tagged = image;
        tagged.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
        tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(tagged.save(cachePath, "PNG"));
    }
    // Moves the file's modification time `seconds` later.
    static void touchLater(const QString& path, int seconds)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The new time is relative to the current one, so ten seconds later always changes the
        // whole-second value that Thumb::MTime holds.
        ASSERT_TRUE(f.setFileTime(QFileInfo(path).lastModified().addSecs(seconds), QFileDevice::FileModificationTime));
    }

    QTemporaryDir files;
    QTemporaryDir cache;
};

TEST_F(ThumbnailProviderTest, StoresThumbnailsOtherProgramsCanUse)
{
    struct Case {
        QSize image;
        Size size;
        const char* folder;
        QSize thumbnail;
    };
    // The longer edge is cut to the size's limit, 128, 256, 512 or 1024, and the other edge kept
    // in proportion: 600 × 400 at Normal gives 128 × 400·128/600 ≈ 85, and 400 × 600 at Large
    // gives about 171 × 256. The checks below allow one pixel of rounding.
    const Case cases[] = {
        {{600, 400}, Size::Normal, "normal", {128, 85}},     {{400, 600}, Size::Large, "large", {171, 256}},
        {{1500, 1000}, Size::XLarge, "x-large", {512, 341}}, {{3000, 1000}, Size::XXLarge, "xx-large", {1024, 341}},
        {{100, 60}, Size::Normal, "normal", {100, 60}}, // never enlarged
    };
    ThumbnailProvider provider(cache.path());
    for (const Case& c : cases) {
        // The space in the name checks that the stored URI is percent-encoded.
        const QString path = file(QStringLiteral("my photo %1x%2.png").arg(c.image.width()).arg(c.image.height()));
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(solid(c.image.width(), c.image.height(), Qt::blue).save(path));

        const QImage thumb = provider.thumbnail(path, c.size);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_LE(std::abs(thumb.width() - c.thumbnail.width()), 1);
        EXPECT_LE(std::abs(thumb.height() - c.thumbnail.height()), 1);

        // The path is percent-encoded with only '/' kept as is, so "my photo" becomes
        // "my%20photo"; the hex MD5 of that URI is the cache file's name.
        const QByteArray uri = "file://" + QUrl::toPercentEncoding(path, "/");
        const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
        const QString stored = cache.path() + QLatin1Char('/') + QLatin1String(c.folder) + QLatin1Char('/') + name +
                               QStringLiteral(".png");
        EXPECT_EQ(provider.thumbnailPath(path, c.size), stored);
        QImageReader reader(stored, "png");
        const QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(read.size(), thumb.size());
        EXPECT_TRUE(middleIs(read, Qt::blue));
        EXPECT_EQ(read.text(QStringLiteral("Thumb::URI")).toUtf8(), uri);
        EXPECT_TRUE(uri.contains("my%20photo"));
        EXPECT_EQ(read.text(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(path)));
        // Thumb::Image::Width records the source image's width, not the thumbnail's.
        EXPECT_EQ(read.text(QStringLiteral("Thumb::Image::Width")), QString::number(c.image.width()));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(stored).constData(), &st), 0);
        // Only the owner may read or write a stored thumbnail.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Nothing but the thumbnails is left in the size folders.
    EXPECT_EQ(QDir(cache.path() + QStringLiteral("/normal")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ThumbnailProviderTest, UsesOnlyValidThumbnailsOfOtherPrograms)
{
    struct Case {
        const char* what;
        Size storedAt;
        bool rightUri;
        int mtimeShift;
        bool reused;
    };
    // Reused means the green foreign thumbnail comes back, otherwise the blue source is rendered.
    // A stored time 5 seconds early makes the foreign file stale. A URI of another file makes it
    // not this file's, though it sits at this file's path. A valid Large one serves a Normal
    // request.
    const Case cases[] = {
        {"valid, same size", Size::Normal, true, 0, true},
        {"valid, larger size", Size::Large, true, 0, true},
        {"older file time", Size::Normal, true, -5, false},
        {"another file's", Size::Normal, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh cache for each case, so no case sees what an earlier one stored.
        QTemporaryDir cacheDir;
        ThumbnailProvider provider(cacheDir.path());
        const QString path = file(QStringLiteral("picture.png"));
        ASSERT_TRUE(solid(300, 150, Qt::blue).save(path));
        const QByteArray uri = c.rightUri ? ThumbnailProvider::fileUri(path) : QByteArray("file:///elsewhere.png");
        storeForeign(provider.thumbnailPath(path, c.storedAt), solid(200, 100, Qt::green), uri,
                     mtimeOf(path) + c.mtimeShift);

        const QImage thumb = provider.thumbnail(path, Size::Normal);
        ASSERT_FALSE(thumb.isNull());
        // 300 × 150 at Normal is 128 × 64, the same size the 200 × 100 green one scales to, so
        // only the colour tells which was used.
        EXPECT_EQ(thumb.size(), QSize(128, 64));
        EXPECT_TRUE(middleIs(thumb, c.reused ? Qt::green : Qt::blue));
        // When not reused, the foreign file at the Normal path must have been replaced by a fresh
        // blue thumbnail tagged with the file's real time.
        if (!c.reused) {
            const QImage stored(provider.thumbnailPath(path, Size::Normal));
            EXPECT_TRUE(middleIs(stored, Qt::blue));
            EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(path)));
        }
    }
}

TEST_F(ThumbnailProviderTest, ThumbnailsAChangedFileAgain)
{
    ThumbnailProvider provider(cache.path());
    const QString path = file(QStringLiteral("changing.jpg"));
    ASSERT_TRUE(solid(400, 200, Qt::blue).save(path, "JPEG"));
    EXPECT_TRUE(middleIs(provider.thumbnail(path, Size::Normal), Qt::blue));

    ASSERT_TRUE(solid(400, 200, Qt::red).save(path, "JPEG"));
    // The second save may land in the same second as the first, leaving the whole-second time
    // unchanged; ten seconds on makes it differ from the stored Thumb::MTime.
    touchLater(path, 10);
    const QImage again = provider.thumbnail(path, Size::Normal);
    EXPECT_TRUE(middleIs(again, Qt::red));
    const QImage stored(provider.thumbnailPath(path, Size::Normal));
    EXPECT_TRUE(middleIs(stored, Qt::red));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(path)));
}

TEST_F(ThumbnailProviderTest, RecordsFailuresUntilTheFileChanges)
{
    ThumbnailProvider provider(cache.path());
    const QString path = file(QStringLiteral("broken.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n not really");
    }
    EXPECT_TRUE(provider.thumbnail(path, Size::Normal).isNull());
    const QString failure = provider.failurePath(path);
    // Failures are recorded in a folder under fail named for this program and its version.
    EXPECT_EQ(QFileInfo(failure).absolutePath(),
              cache.path() + QStringLiteral("/fail/qrv-image-converter-") + QStringLiteral(QRV_VERSION_STRING));
    // The record is itself an image file whose texts hold the URI and the time, tying it to the
    // file as it was when it failed.
    const QImage record(failure);
    ASSERT_FALSE(record.isNull());
    EXPECT_EQ(record.text(QStringLiteral("Thumb::URI")).toUtf8(), ThumbnailProvider::fileUri(path));
    EXPECT_EQ(record.text(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(path)));
    // A failure stores no thumbnail at the Normal path.
    EXPECT_FALSE(QFileInfo::exists(provider.thumbnailPath(path, Size::Normal)));

    // Repaired: a valid image with a newer time is thumbnailed.
    ASSERT_TRUE(solid(50, 40, Qt::blue).save(path, "PNG"));
    touchLater(path, 10);
    // 50 × 40 is under the Normal limit, so it keeps its size; ten seconds on makes the time
    // differ from the recorded failure's.
    EXPECT_EQ(provider.thumbnail(path, Size::Normal).size(), QSize(50, 40));
}

TEST_F(ThumbnailProviderTest, UsesTheEmbeddedThumbnailWhenBigEnoughAndTurnsItUpright)
{
    // A 300 × 200 blue JPEG turned by its orientation (6: a quarter turn
    // clockwise), carrying a 160 × 100 green thumbnail.
    const QString path = file(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(solid(300, 200, Qt::blue).save(path, "JPEG"));
    QByteArray embedded;
    {
        QBuffer buffer(&embedded);
        buffer.open(QIODevice::WriteOnly);
        // The embedded thumbnail is encoded as a JPEG into memory, then stored in the EXIF data.
        ASSERT_TRUE(solid(160, 100, Qt::green).save(&buffer, "JPEG"));
    }
    {
        // The guard returned by lockExiv2 is held across every Exiv2 call in this block and
        // released at its end.
        const auto lock = lockExiv2();
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(6);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(embedded.constData()),
                                                long(embedded.size()));
        image->setExifData(exif);
        image->writeMetadata();
    }

    struct Case {
        Size size;
        QSize expected;
        Qt::GlobalColor color;
    };
    // Upright, the image is 200 × 300 and the embedded one 100 × 160. At Normal its longer edge,
    // 160, reaches 128, so it is scaled to 80 × 128 and stays green. At Large, 160 falls short of
    // 256, so the image itself gives 171 × 256 in blue.
    const Case cases[] = {
        {Size::Normal, {80, 128}, Qt::green}, // the embedded one is big enough
        {Size::Large, {171, 256}, Qt::blue},  // it is not: the image itself
    };
    ThumbnailProvider provider(cache.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(ThumbnailProvider::folderName(c.size).toStdString());
        const QImage thumb = provider.thumbnail(path, c.size);
        EXPECT_LE(std::abs(thumb.width() - c.expected.width()), 1);
        EXPECT_EQ(thumb.height(), c.expected.height());
        EXPECT_TRUE(middleIs(thumb, c.color));
    }
}

} // namespace
