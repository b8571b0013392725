// qrv-convert convert, run as a user would: real camera files in, files out,
// checked with exiftool.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/ResizeGeometry.h"

namespace {

class ConvertCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Runs the program with a private preferences file.
    int run(QStringList args, QByteArray* output = nullptr)
    {
        args.prepend(QStringLiteral("convert"));
        args << QStringLiteral("--config") << config();
        return qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), args, output);
    }
    QString config() const { return dir.filePath(QStringLiteral("prefs.conf")); }
    QString out(const QString& name = QString()) const
    {
        return name.isEmpty() ? dir.filePath(QStringLiteral("out")) : dir.filePath(QStringLiteral("out/") + name);
    }
    QTemporaryDir dir;
};

QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toVariant().toString(); }

} // namespace

TEST_F(ConvertCli, CameraPhotosComeOutUprightWithTheirMetadata)
{
    QRV_REQUIRE_CORPUS();
    const char* files[] = {"exif/cameras/ianare-hdr/canon_hdr_YES.jpg", "exif/phones/Samsung SM-J327T1.jpg",
                           "exif/phones/Blackberry Z10.jpg"};
    for (const char* rel : files) {
        SCOPED_TRACE(rel);
        const QString src = qrvtest::corpusFile(QLatin1String(rel));
        QByteArray log;
        ASSERT_EQ(run({QStringLiteral("--size"), QStringLiteral("1024x768"), QStringLiteral("-o"), out(), src}, &log), 0)
            << log.toStdString();
        const QString dst = out(QFileInfo(src).completeBaseName() + QStringLiteral(".jpg"));
        const QJsonObject before = qrvtest::exiftool(src);
        const QJsonObject after = qrvtest::exiftool(dst);
        ASSERT_FALSE(after.isEmpty());
        ASSERT_EQ(before.value(QStringLiteral("IFD0:Orientation")).toInt(), 6);

        // The size the resize rule gives for the turned dimensions.
        const QSize stored = QImageReader(src).size();
        const qrv::ResizeResult expect = qrv::fitIntoBox(stored.height(), stored.width(), 1024, 768, true);
        const QSize written = QImageReader(dst).size();
        EXPECT_EQ(written, QSize(expect.width, expect.height));
        EXPECT_LT(written.width(), written.height());
        if (stored == QSize(2048, 1536))
            EXPECT_EQ(written, QSize(576, 768));

        EXPECT_EQ(after.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
        for (const char* key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime",
                                "ExifIFD:ISO"})
            EXPECT_EQ(text(after, key), text(before, key)) << key;
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), written.width());
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), written.height());
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailImage"))) << "stale thumbnail kept";
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailOffset"))) << "stale thumbnail kept";
    }
}

TEST_F(ConvertCli, TiffOptionsOnTheCommandLine)
{
    QRV_REQUIRE_CORPUS();
    const QString src = qrvtest::corpusFile(QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg"));
    const struct {
        const char* bits;
        const char* compression;
        const char* order;
        int compressionCode;
        const char* byteOrder;
        int sampleFormat; // 1 uint, 3 float
    } cases[] = {{"16", "packbits", "big", 32773, "MM", 1},
                 {"32", "lzw", "little", 5, "II", 3},
                 {"8", "none", "default", 1, "II", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        QDir(out()).removeRecursively();
        ASSERT_EQ(run({QStringLiteral("-f"), QStringLiteral("tiff"), QStringLiteral("--size"), QStringLiteral("300x300"),
                       QStringLiteral("--tiff-bits"), QLatin1String(c.bits), QStringLiteral("--tiff-compression"),
                       QLatin1String(c.compression), QStringLiteral("--tiff-byte-order"), QLatin1String(c.order),
                       QStringLiteral("-o"), out(), src}),
                  0);
        const QJsonObject t = qrvtest::exiftool(out(QStringLiteral("canon_hdr_YES.tif")));
        ASSERT_FALSE(t.isEmpty());
        EXPECT_EQ(t.value(QStringLiteral("IFD0:Compression")).toInt(), c.compressionCode);
        EXPECT_EQ(text(t, "IFD0:BitsPerSample"), QStringLiteral("%1 %1 %1").arg(QLatin1String(c.bits)));
        EXPECT_EQ(text(t, "File:ExifByteOrder"), QLatin1String(c.byteOrder));
        const int format = t.contains(QStringLiteral("IFD0:SampleFormat"))
                               ? text(t, "IFD0:SampleFormat").section(QLatin1Char(' '), 0, 0).toInt()
                               : 1;
        EXPECT_EQ(format, c.sampleFormat);
        EXPECT_EQ(text(t, "IFD0:Model"), QStringLiteral("Canon PowerShot SX60 HS"));
        EXPECT_EQ(t.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    }
}

TEST_F(ConvertCli, OptionsApplyToOneRunUnlessSaved)
{
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString src = dir.filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(img.save(src));

    ASSERT_EQ(run({QStringLiteral("--percent"), QStringLiteral("50"), QStringLiteral("-f"), QStringLiteral("png"),
                   QStringLiteral("-o"), out(), src}),
              0);
    EXPECT_EQ(QImage(out(QStringLiteral("green.png"))).size(), QSize(150, 100));
    {
        QSettings stored(config(), QSettings::IniFormat);
        EXPECT_NE(stored.value(QStringLiteral("resizeMethod")).toInt(), 1);
        EXPECT_NE(stored.value(QStringLiteral("imageFileType")).toInt(), 2);
    }
    // With --save the options become the preferences, and the next run uses them.
    ASSERT_EQ(run({QStringLiteral("--percent"), QStringLiteral("20x50"), QStringLiteral("-f"), QStringLiteral("bmp"),
                   QStringLiteral("--save")}),
              0);
    ASSERT_EQ(run({QStringLiteral("-o"), out(), src}), 0);
    EXPECT_EQ(QImage(out(QStringLiteral("green.bmp"))).size(), QSize(60, 100));
}

TEST_F(ConvertCli, UnusableArgumentsAndFailedFiles)
{
    const QStringList bad[] = {
        {QStringLiteral("--size"), QStringLiteral("big"), QStringLiteral("x.jpg")},
        {QStringLiteral("-f"), QStringLiteral("webp"), QStringLiteral("x.jpg")},
        {QStringLiteral("--tiff-bits"), QStringLiteral("12"), QStringLiteral("x.jpg")},
        {QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("x.jpg")},
        {QStringLiteral("-o"), out()},
        {QStringLiteral("--no-such-option")},
    };
    for (const QStringList& args : bad)
        EXPECT_EQ(run(args), 2) << args.join(QLatin1Char(' ')).toStdString();

    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(img.save(good));
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    QByteArray log;
    EXPECT_EQ(run({QStringLiteral("-o"), out(QStringLiteral("new/folder")), broken, good}, &log), 1);
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("new/folder/good.jpg")))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("new/folder/broken.jpg"))));
}
