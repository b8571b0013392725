// qrv-convert convert, run as a user would: real camera files in, files out,
// checked with exiftool.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/ResizeGeometry.h"

namespace {

// Each test gets its own temporary folder, which holds the preferences file and the output folder.
class ConvertCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Runs the program with a private preferences file, creating a missing
    // output folder unless told otherwise.
    int run(QStringList args, QByteArray* output = nullptr, bool yes = true)
    {
        // "convert" is the subcommand. It is prepended, so callers pass only the options and
        // files.
        args.prepend(QStringLiteral("convert"));
        // A private preferences file, so no run reads or changes the user's settings, and the
        // tests do not share settings.
        args << QStringLiteral("--config") << config();
        // --yes is passed by default so a missing output folder is created;
        // MissingOutputFolderNeedsConsent passes false to see the question.
        if (yes)
            args << QStringLiteral("--yes");
        return qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), args, output);
    }
    QString config() const { return dir.filePath(QStringLiteral("prefs.conf")); }
    // With no name, out() is the output folder itself; otherwise it is a path inside it, which may
    // include sub-folders such as "new/folder".
    QString out(const QString& name = QString()) const
    {
        return name.isEmpty() ? dir.filePath(QStringLiteral("out")) : dir.filePath(QStringLiteral("out/") + name);
    }
    QTemporaryDir dir;
};

QString text(const QJsonObject& o, const char* key)
{
    // Going through QVariant turns numbers and strings alike into text, so tags can be compared
    // whatever JSON type exiftool used; a missing key gives an empty string.
    return o.value(QLatin1String(key)).toVariant().toString();
}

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
        // The program's output is printed only when the exit code is wrong.
        ASSERT_EQ(run({QStringLiteral("--size"), QStringLiteral("1024x768"), QStringLiteral("-o"), out(), src}, &log),
                  0)
            << log.toStdString();
        // completeBaseName drops only the last suffix, so "Samsung SM-J327T1.jpg" becomes "Samsung
        // SM-J327T1.jpg" in the output folder.
        const QString dst = out(QFileInfo(src).completeBaseName() + QStringLiteral(".jpg"));
        const QJsonObject before = qrvtest::exiftool(src);
        const QJsonObject after = qrvtest::exiftool(dst);
        ASSERT_FALSE(after.isEmpty());
        // EXIF orientation 6 means the stored pixels are turned a quarter, so the upright picture
        // has the stored width and height swapped.
        ASSERT_EQ(before.value(QStringLiteral("IFD0:Orientation")).toInt(), 6);

        // The size the resize rule gives for the turned dimensions.
        const QSize stored = QImageReader(src).size();
        // Height and width are passed swapped, which gives the box fit of the upright picture.
        const qrv::ResizeResult expect = qrv::fitIntoBox(stored.height(), stored.width(), 1024, 768, true);
        const QSize written = QImageReader(dst).size();
        EXPECT_EQ(written, QSize(expect.width, expect.height));
        EXPECT_LT(written.width(), written.height());
        if (stored == QSize(2048, 1536)) {
            // Stored as 2048×1536, the upright picture is 1536×2048. The scale is min(1024/1536,
            // 768/2048) = 0.375, giving 576×768.
            EXPECT_EQ(written, QSize(576, 768));
        }

        // The pixels themselves are turned, so the output must say orientation 1; keeping 6 would
        // turn the picture a second time.
        EXPECT_EQ(after.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
        for (const char* key :
             {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime", "ExifIFD:ISO"})
            EXPECT_EQ(text(after, key), text(before, key)) << key;
        // The EXIF size tags must describe the new pixels, not the source's.
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), written.width());
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), written.height());
        // The source's thumbnail shows the old pixels and old orientation, so it must not be
        // carried over.
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailImage"))) << "stale thumbnail kept";
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailOffset"))) << "stale thumbnail kept";
    }
}

TEST_F(ConvertCli, PhoneHeicAndAvifComeOutUprightWithTheirMetadata)
{
    QRV_REQUIRE_CORPUS();
    // Both phones turn the picture with the container's box and also carry an
    // EXIF orientation (8 and 6); applied twice, the picture would lie on its side.
    const struct {
        const char* file;
        QSize upright;
    } cases[] = {
        {"heif/oiio/greyhounds-looking-for-a-table.heic", QSize(3024, 4032)},
        {"heif/metadata-extractor/Issue 487.heic", QSize(3024, 4032)},
        {"heif/metadata-extractor/Issue 649.avif", QSize(5472, 3648)},
    };
    // All three files go through one run.
    QStringList args{QStringLiteral("--size"), QStringLiteral("1024x768"), QStringLiteral("-o"), out()};
    for (const auto& c : cases)
        args << qrvtest::corpusFile(QLatin1String(c.file));
    QByteArray log;
    ASSERT_EQ(run(args, &log), 0) << log.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString src = qrvtest::corpusFile(QLatin1String(c.file));
        const QString dst = out(QFileInfo(src).completeBaseName() + QStringLiteral(".jpg"));
        // For 3024×4032 the fit is min(1024/3024, 768/4032), which is about 0.19, giving 576×768.
        const qrv::ResizeResult expect = qrv::fitIntoBox(c.upright.width(), c.upright.height(), 1024, 768, true);
        EXPECT_EQ(QImageReader(dst).size(), QSize(expect.width, expect.height));
        const QJsonObject before = qrvtest::exiftool(src);
        const QJsonObject after = qrvtest::exiftool(dst);
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
        for (const char* key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ISO"}) {
            // The source must really carry the tag; otherwise two empty strings would compare
            // equal.
            EXPECT_FALSE(text(before, key).isEmpty()) << key;
            EXPECT_EQ(text(after, key), text(before, key)) << key;
        }
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), expect.width);
        EXPECT_EQ(after.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), expect.height);
    }

    // A container without its index fails with libheif's words.
    const QString bad = qrvtest::corpusFile(
        QStringLiteral("bad/heif-metadata-extractor/IllegalArgumentException.HeifReader.processBoxes.heif"));
    // Exit code 1 means a file failed, and the message quotes the decoder's own words.
    ASSERT_EQ(run({QStringLiteral("-o"), out(), bad}, &log), 1);
    EXPECT_TRUE(QString::fromUtf8(log).contains(QStringLiteral("(cannot decode: Invalid input: No 'meta' box)")))
        << log.toStdString();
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
        // Every case writes the same canon_hdr_YES.tif, so the folder is emptied first.
        QDir(out()).removeRecursively();
        ASSERT_EQ(run({QStringLiteral("-f"), QStringLiteral("tiff"), QStringLiteral("--size"),
                       QStringLiteral("300x300"), QStringLiteral("--tiff-bits"), QLatin1String(c.bits),
                       QStringLiteral("--tiff-compression"), QLatin1String(c.compression),
                       QStringLiteral("--tiff-byte-order"), QLatin1String(c.order), QStringLiteral("-o"), out(), src}),
                  0);
        const QJsonObject t = qrvtest::exiftool(out(QStringLiteral("canon_hdr_YES.tif")));
        ASSERT_FALSE(t.isEmpty());
        EXPECT_EQ(t.value(QStringLiteral("IFD0:Compression")).toInt(), c.compressionCode);
        // Three channels, each with the same bit count, e.g. "16 16 16".
        EXPECT_EQ(text(t, "IFD0:BitsPerSample"), QStringLiteral("%1 %1 %1").arg(QLatin1String(c.bits)));
        EXPECT_EQ(text(t, "File:ExifByteOrder"), QLatin1String(c.byteOrder));
        // A missing SampleFormat tag means TIFF's default, 1 (unsigned integer); otherwise the
        // first of the per-channel values is read.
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
    // 50 percent of 300×200 is 150×100.
    EXPECT_EQ(QImage(out(QStringLiteral("green.png"))).size(), QSize(150, 100));
    {
        QSettings stored(config(), QSettings::IniFormat);
        // The preferences file has not taken this run's options without --save.
        EXPECT_NE(stored.value(QStringLiteral("resizeMethod")).toInt(), 1);
        EXPECT_NE(stored.value(QStringLiteral("imageFileType")).toInt(), 2);
    }
    // With --save the options become the preferences, and the next run uses them.
    ASSERT_EQ(run({QStringLiteral("--percent"), QStringLiteral("20x50"), QStringLiteral("-f"), QStringLiteral("bmp"),
                   QStringLiteral("--save")}),
              0);
    ASSERT_EQ(run({QStringLiteral("-o"), out(), src}), 0);
    // The saved options apply to a run that passes none: BMP format, and 300×200 becomes 60×100.
    EXPECT_EQ(QImage(out(QStringLiteral("green.bmp"))).size(), QSize(60, 100));
}

TEST_F(ConvertCli, UnusableArgumentsAndFailedFiles)
{
    // Each set is rejected with exit code 2: an unreadable size, an unsupported format, an
    // unsupported TIFF depth, a quality of 0, no input files, and an unknown option.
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
    // A failed file makes the exit code 1, but the other files are still converted, into a folder
    // created along the way.
    EXPECT_EQ(run({QStringLiteral("-o"), out(QStringLiteral("new/folder")), broken, good}, &log), 1);
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("new/folder/good.jpg")))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("new/folder/broken.jpg"))));
    // --quiet: the failure and nothing else.
    EXPECT_EQ(run({QStringLiteral("--quiet"), QStringLiteral("--on-duplicate"), QStringLiteral("replace"),
                   QStringLiteral("-o"), out(QStringLiteral("new/folder")), broken, good},
                  &log),
              1);
    EXPECT_EQ(log.trimmed().split('\n').size(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("broken.jpg")) << log.toStdString();
}

namespace {
// Copies a few real camera photos into a folder of the test's own.
QStringList cameraPhotos(const QString& folder)
{
    // Four photos whose file names all differ, so their copies never collide in one folder.
    const char* files[] = {"exif/cameras/ianare-hdr/canon_hdr_YES.jpg", "exif/phones/Samsung SM-J327T1.jpg",
                           "exif/orientation/recurser/Landscape_3.jpg", "exif/cameras/mei/Canon EOS 7D.jpg"};
    QDir().mkpath(folder);
    QStringList copies;
    for (const char* f : files) {
        const QString target = folder + QLatin1Char('/') + QFileInfo(QLatin1String(f)).fileName();
        QFile::copy(qrvtest::corpusFile(QLatin1String(f)), target);
        copies << target;
    }
    return copies;
}

// Parses one JSON object per line, skipping blank lines. Any line that is not valid JSON or not an
// object clears *allParsed, but reading goes on, so the valid events are still returned in order.
QList<QJsonObject> jsonLines(const QByteArray& output, bool* allParsed)
{
    QList<QJsonObject> events;
    *allParsed = true;
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            *allParsed = false;
            continue;
        }
        events << doc.object();
    }
    return events;
}
} // namespace

TEST_F(ConvertCli, ConvertingTwiceKeepsBothWithNumberedNames)
{
    QRV_REQUIRE_CORPUS();
    const QString photos = dir.filePath(QStringLiteral("photos"));
    cameraPhotos(photos);
    const QStringList args{QStringLiteral("--on-duplicate"), QStringLiteral("keep-both"), QStringLiteral("-o"), out(),
                           photos};
    // The second identical run finds every output taken; keep-both gives each one a " (1)" suffix
    // before the extension.
    ASSERT_EQ(run(args), 0);
    ASSERT_EQ(run(args), 0);
    const QStringList names = QDir(out()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.size(), 8);
    EXPECT_TRUE(names.contains(QStringLiteral("Canon EOS 7D (1).jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("canon_hdr_YES (1).jpg")));
    // Without a terminal and without the option, a collision is skipped and said so.
    QByteArray log;
    // Run under QProcess there is no terminal to ask, and without --on-duplicate each collision is
    // skipped and reported; the exit code is still 0.
    EXPECT_EQ(run({QStringLiteral("-o"), out(), photos}, &log), 0);
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 8);
    EXPECT_TRUE(log.contains("already exists in thislocation")) << log.toStdString();
    // All four files are skipped, because each one's output already exists.
    EXPECT_TRUE(log.contains("4 skipped")) << log.toStdString();
}

TEST_F(ConvertCli, JsonEventsParseAndFollowTheJobsOrder)
{
    QRV_REQUIRE_CORPUS();
    const QStringList photos = cameraPhotos(dir.filePath(QStringLiteral("photos")));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        QDir(out()).removeRecursively();
        QByteArray output;
        ASSERT_EQ(
            run({QStringLiteral("--json"), QStringLiteral("--jobs"), QLatin1String(jobs), QStringLiteral("--size"),
                 QStringLiteral("320x240"), QStringLiteral("-o"), out(), dir.filePath(QStringLiteral("photos"))},
                &output),
            0);
        bool parsed = false;
        const QList<QJsonObject> events = jsonLines(output, &parsed);
        EXPECT_TRUE(parsed) << output.toStdString();
        // One start event, three events for each of the four files (a start status, a progress
        // count and the final status), and one summary event: 1 + 12 + 1 = 14.
        ASSERT_EQ(events.size(), 1 + 3 * 4 + 1);
        EXPECT_EQ(events.first().value(QStringLiteral("event")).toString(), QStringLiteral("start"));
        // Files start in order, and each count is followed by that file's final status, in order.
        QStringList started, done;
        // Only the events between the start and the summary are walked. A progress event is paired
        // with the event after it, and ++i skips that event.
        for (int i = 1; i < events.size() - 1; ++i) {
            const QJsonObject& e = events[i];
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("progress")) {
                ASSERT_LT(i + 1, events.size() - 1);
                const QJsonObject& next = events[i + 1];
                // The finished count rises by one with each progress event.
                EXPECT_EQ(e.value(QStringLiteral("finished")).toInt(), done.size() + 1);
                EXPECT_EQ(next.value(QStringLiteral("status")).toInt(), 1);
                EXPECT_TRUE(QFileInfo::exists(next.value(QStringLiteral("output")).toString()));
                done << next.value(QStringLiteral("file")).toString();
                ++i;
            } else {
                // An event that is not progress must be a file's start, with status 0.
                EXPECT_EQ(e.value(QStringLiteral("status")).toInt(), 0);
                started << e.value(QStringLiteral("file")).toString();
            }
            // Nothing is reported of a file before it has started.
            if (!done.isEmpty())
                EXPECT_TRUE(started.contains(done.last()));
        }
        // Files finish in the order they started, even with two jobs.
        EXPECT_EQ(started, done);
        EXPECT_EQ(started.size(), 4);
        if (QLatin1String(jobs) == QLatin1String("1")) {
            // One at a time: started, counted, done.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(events[1 + 3 * i].value(QStringLiteral("file")).toString(), started.at(i));
                EXPECT_EQ(events[2 + 3 * i].value(QStringLiteral("event")).toString(), QStringLiteral("progress"));
            }
        }
        const QJsonObject summary = events.last();
        EXPECT_EQ(summary.value(QStringLiteral("converted")).toInt(), 4);
        EXPECT_FALSE(summary.value(QStringLiteral("cancelled")).toBool());
    }
    // A job count of 0 and a non-number are both rejected as unusable arguments.
    EXPECT_EQ(run({QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("-o"), out(), photos.first()}), 2);
    EXPECT_EQ(run({QStringLiteral("--jobs"), QStringLiteral("all"), QStringLiteral("-o"), out(), photos.first()}), 2);
}

namespace {
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Small photos made on the spot: `names` in `folder`, written by their extension.
void makePhotos(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    for (int i = 0; i < names.size(); ++i) {
        // Widths 60, 61, … and hues 47 degrees apart, so every made photo is distinct.
        QImage img(60 + i, 40, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 47) % 360, 180, 200));
        ASSERT_TRUE(img.save(folder + QLatin1Char('/') + names.at(i)));
    }
}
} // namespace

TEST_F(ConvertCli, ReplacingIntoTheSourcesOwnFolderNeverReplacesASource)
{
    const QString photos = dir.filePath(QStringLiteral("photos"));
    makePhotos(photos, {QStringLiteral("a.png"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const QByteArray a = fileBytes(photos + QStringLiteral("/a.jpg"));
    const QByteArray b = fileBytes(photos + QStringLiteral("/b.jpg"));
    QByteArray output;
    // Every output collides with a source: a.png and a.jpg both become a.jpg, and b.jpg stays
    // b.jpg. With replace, each would overwrite a source.
    ASSERT_EQ(run({QStringLiteral("--json"), QStringLiteral("--on-duplicate"), QStringLiteral("replace"),
                   QStringLiteral("--name"), QStringLiteral("title"), QStringLiteral("-f"), QStringLiteral("jpeg"),
                   QStringLiteral("-o"), photos, photos},
                  &output),
              0)
        << output.toStdString();
    EXPECT_EQ(fileBytes(photos + QStringLiteral("/a.jpg")), a);
    EXPECT_EQ(fileBytes(photos + QStringLiteral("/b.jpg")), b);
    bool parsed = false;
    int skipped = 0;
    for (const QJsonObject& e : jsonLines(output, &parsed)) {
        // Only final statuses count here; status 0 marks a file's start.
        if (e.value(QStringLiteral("event")).toString() != QLatin1String("status") ||
            e.value(QStringLiteral("status")).toInt() == 0)
            continue;
        EXPECT_EQ(e.value(QStringLiteral("status")).toInt(), 3);
        EXPECT_EQ(e.value(QStringLiteral("reason")).toString(),
                  QStringLiteral("the existing file is a source of this conversion"));
        ++skipped;
    }
    // All three files are skipped, none converted.
    EXPECT_EQ(skipped, 3);
    // No new file appeared beside the sources.
    EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 3);
}

TEST_F(ConvertCli, TwoRunsKeepingBothIntoOneFolderLoseNothing)
{
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
    makePhotos(photos, names);
    QDir().mkpath(out());
    QProcess runs[2];
    for (QProcess& p : runs) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Each run has its own preferences file ("prefs.conf0" and "prefs.conf1", from the index
        // &p - runs), and both write the same 40 names into one folder.
        p.start(QStringLiteral(QRV_CONVERT_BIN),
                {QStringLiteral("convert"), QStringLiteral("--config"), config() + QString::number(&p - runs),
                 QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("2"),
                 QStringLiteral("--on-duplicate"), QStringLiteral("keep-both"), QStringLiteral("--size"),
                 QStringLiteral("32x32"), QStringLiteral("-o"), out(), photos});
    }
    for (QProcess& p : runs) {
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
        bool parsed = false;
        const QList<QJsonObject> events = jsonLines(p.readAll(), &parsed);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().value(QStringLiteral("converted")).toInt(), 40);
    }
    // Every output of both runs survives under its own name: 40 + 40.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 80);
}

TEST_F(ConvertCli, FoldersAreWalkedToTheChosenDepthAndOutputsCanSitBesideSources)
{
    QRV_REQUIRE_CORPUS();
    const QString root = dir.filePath(QStringLiteral("shoot"));
    // Photos at two depths below the root, plus a text file that is not a picture.
    cameraPhotos(root + QStringLiteral("/day1"));
    cameraPhotos(root + QStringLiteral("/day1/raw/deeper"));
    QFile notes(root + QStringLiteral("/day1/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // Without --recursive the sub-folders are not searched.
    QByteArray log;
    EXPECT_EQ(run({QStringLiteral("-o"), out(), root}, &log), 0);
    // The root holds no pictures itself, so nothing is converted.
    EXPECT_TRUE(log.contains("0 converted")) << log.toStdString();
    // One level: day1 only; its own output folder beside the photos.
    ASSERT_EQ(run({QStringLiteral("--recursive"), QStringLiteral("1"), QStringLiteral("-o"),
                   QStringLiteral("<SourceFilePath>/small"), root},
                  &log),
              0)
        << log.toStdString();
    EXPECT_EQ(QDir(root + QStringLiteral("/day1/small")).entryList(QDir::Files).size(), 4);
    // raw/deeper lies beyond depth 1, so no output folder was made there.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/day1/raw/small")));
    // Three levels reach raw/deeper, and the outputs just written to day1/small.
    ASSERT_EQ(
        run({QStringLiteral("--recursive"), QStringLiteral("3"), QStringLiteral("--name"), QStringLiteral("template"),
             QStringLiteral("--template"), QStringLiteral("Trip"), QStringLiteral("-o"), out(), root}),
        0);
    const QStringList names = QDir(out()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.size(), 12);
    EXPECT_EQ(names.first(), QStringLiteral("Trip00.jpg"));
    EXPECT_EQ(names.last(), QStringLiteral("Trip11.jpg"));
}

TEST_F(ConvertCli, MissingOutputFolderNeedsConsent)
{
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString src = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(img.save(src));
    QByteArray log;
    // Without --yes and without a terminal, the missing folder is refused with exit code 2, after
    // the question is printed.
    EXPECT_EQ(run({QStringLiteral("-o"), out(QStringLiteral("not/yet")), src}, &log, false), 2);
    EXPECT_TRUE(log.contains("The directory \"" + out(QStringLiteral("not/yet")).toUtf8() +
                             "\" does not exist, create and continue?"))
        << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("not/yet"))));
    // This run has --yes, so the rejection is about the path itself: a relative path ending in the
    // placeholder.
    EXPECT_EQ(run({QStringLiteral("-o"), QStringLiteral("elsewhere/<SourceFilePath>"), src}, &log), 2);
    EXPECT_TRUE(log.contains("Invalid path for output, please check and choose a valid directory."))
        << log.toStdString();
}

TEST_F(ConvertCli, InterruptFinishesTheCurrentFileAndStops)
{
    // 40 photo-sized files so the job is still running when the signal comes.
    const QString folder = dir.filePath(QStringLiteral("many"));
    QDir().mkpath(folder);
    // A busy pattern at 1600×1200, saved at quality 95, so each conversion takes long enough for
    // the job to still be running.
    QImage img(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(img.save(QStringLiteral("%1/p%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0')), "jpg", 95));

    QProcess p;
    // Started directly instead of through run(), so the signal can be sent while the job runs. PNG
    // at 100 percent keeps the 1600×1200 size checked at 911.
    p.start(QStringLiteral(QRV_CONVERT_BIN),
            {QStringLiteral("convert"), QStringLiteral("--config"), config(), QStringLiteral("--yes"),
             QStringLiteral("--json"), QStringLiteral("--percent"), QStringLiteral("100"), QStringLiteral("-f"),
             QStringLiteral("png"), QStringLiteral("-o"), out(), folder});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray output;
    // Interrupt once three files are done.
    while (output.count("\"status\":1") < 3 && p.state() == QProcess::Running) {
        p.waitForReadyRead(10000);
        output += p.readAllStandardOutput();
    }
    ASSERT_EQ(p.state(), QProcess::Running) << "the job ended before it could be interrupted";
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(120000));
    output += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The program exits normally with 130, the shell's code for a stop by SIGINT (128 + 2).
    EXPECT_EQ(p.exitCode(), 130);

    bool parsed = false;
    const QList<QJsonObject> events = jsonLines(output, &parsed);
    EXPECT_TRUE(parsed);
    ASSERT_FALSE(events.isEmpty());
    const QJsonObject summary = events.last();
    EXPECT_TRUE(summary.value(QStringLiteral("cancelled")).toBool());
    const int converted = summary.value(QStringLiteral("converted")).toInt();
    EXPECT_GE(converted, 3);
    EXPECT_LT(converted, 40);
    // Every file is either converted or not started, so none was cut off midway and none was
    // counted twice.
    EXPECT_EQ(summary.value(QStringLiteral("notStarted")).toInt(), 40 - converted);
    // Exactly the finished files exist, each whole; nothing half-written is left.
    const QStringList written = QDir(out()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(written.size(), converted) << written.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : written)
        EXPECT_EQ(QImage(out(name)).size(), QSize(1600, 1200)) << name.toStdString();
}
