// The whole chain as a new user meets it: a bundled preset over a folder of
// real photos; each output's caption must carry that photo's own model, ISO
// and date (read back by OCR).
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Reads a line of small text: enlarged a few ways, since the OCR engine
// reads a 15-pixel caption better at some scales than at others; all the
// readings are returned together.
QString ocr(const QImage& strip, const QString& scratch)
{
    // Scales the strip by 3, 4 and 5 and joins each reading with " | ". A check passes when any
    // single reading holds the expected text.
    QString all;
    for (const int factor : {3, 4, 5}) {
        // Both sides grow by the same factor, so ignoring the aspect ratio changes nothing.
        const QImage big = strip.scaled(strip.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Every scale overwrites the same scratch file, which tesseract reads before the next
        // scale is written.
        big.save(scratch);
        QByteArray text;
        // "--psm 7" makes tesseract treat the image as a single line of text, and "stdout" sends
        // the result to standard output.
        qrvtest::runProgram(QStringLiteral("tesseract"),
                            {scratch, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("7")}, &text);
        all += QString::fromUtf8(text).simplified() + QStringLiteral(" | ");
    }
    return all;
}

} // namespace

TEST(PresetCli, DefaultPresetCaptionsCarryEachPhotosOwnData)
{
    QRV_REQUIRE_CORPUS();
    // Without tesseract the captions cannot be read, so the test is skipped instead of failed.
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
        GTEST_SKIP() << "tesseract is not installed";
    QTemporaryDir dir;
    const QStringList photos{QStringLiteral("exif/phones/Samsung SM-J327T1.jpg"),
                             QStringLiteral("exif/phones/Nexus 4.jpg"),
                             QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg")};
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    // Photos are copied flat by file name, so each output is found below by the photo's base name.
    for (const QString& p : photos)
        ASSERT_TRUE(QFile::copy(qrvtest::corpusFile(p), folder + QLatin1Char('/') + QFileInfo(p).fileName()));

    QByteArray log;
    // The fixed output size matters: the caption strip cut further down assumes an image of
    // 1600x1200.
    ASSERT_EQ(qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN),
                                  {QStringLiteral("convert"), QStringLiteral("--config"),
                                   dir.filePath(QStringLiteral("c.conf")), QStringLiteral("--yes"),
                                   QStringLiteral("--preset"), QStringLiteral("Gallery Print"),
                                   QStringLiteral("--size"), QStringLiteral("1600x1200"), QStringLiteral("-o"),
                                   dir.filePath(QStringLiteral("out")), folder},
                                  &log),
              0)
        << log.toStdString();

    for (const QString& p : photos) {
        SCOPED_TRACE(p.toStdString());
        // The expected values come from exiftool reading the original photo, not from the
        // converter's own output.
        const QJsonObject tags = qrvtest::exiftool(qrvtest::corpusFile(p));
        const QString model = tags.value(QStringLiteral("IFD0:Model")).toString().trimmed();
        // Only the first space-separated word of the ISO tag is kept.
        const QString iso =
            tags.value(QStringLiteral("ExifIFD:ISO")).toVariant().toString().section(QLatin1Char(' '), 0, 0);
        // DateTimeOriginal has the form "yyyy:MM:dd hh:mm:ss", and left(10) keeps only the date
        // part.
        const QDate date = QDate::fromString(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString().left(10),
                                             QStringLiteral("yyyy:MM:dd"));
        ASSERT_TRUE(date.isValid());
        const QImage out(dir.filePath(QStringLiteral("out/")) + QFileInfo(p).completeBaseName() +
                         QStringLiteral(".jpg"));
        ASSERT_FALSE(out.isNull());
        // The caption sits centred on the mat below the picture.
        const QString text =
            ocr(out.copy(out.width() / 2 - 450, out.height() - 46, 900, 44), dir.filePath(QStringLiteral("strip.png")));
        EXPECT_TRUE(text.contains(model)) << text.toStdString();
        // The ISO value right before the date, as the caption lays them out
        // (the OCR engine tends to misread the letters "ISO" themselves).
        const QString dateText = QLocale::system().toString(date, QLocale::ShortFormat);
        EXPECT_TRUE(text.contains(iso + QLatin1Char(' ') + dateText)) << text.toStdString();
    }
}

TEST(PresetCli, SavedPresetKeepsTheCommandLinesOrderAndDrawsTheSame)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("c.conf"));
    // A flat colour, so the final comparison depends only on what the watermark and frame draw.
    QImage src(320, 240, QImage::Format_RGB32);
    src.fill(QColor(40, 90, 160));
    const QString photo = dir.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(src.save(photo));
    // Appends the shared options to every run. "replace" stops duplicate prompts between runs, and
    // png output makes the final equality a lossless pixel comparison.
    auto run = [&](QStringList args) {
        args.prepend(QStringLiteral("convert"));
        args << QStringLiteral("--config") << config << QStringLiteral("--yes") << QStringLiteral("--on-duplicate")
             << QStringLiteral("replace") << QStringLiteral("-f") << QStringLiteral("png");
        QByteArray log;
        const int code = qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), args, &log);
        // Checked inside the lambda so the log is printed on failure; callers assert the returned
        // code as well.
        EXPECT_EQ(code, 0) << log.toStdString();
        return code;
    };
    const QString preset = dir.filePath(QStringLiteral("mine.acp"));
    // Bundled definitions by name, in this order: a watermark, then a frame.
    ASSERT_EQ(run({QStringLiteral("--watermark"), QStringLiteral("Shot On"), QStringLiteral("--frame"),
                   QStringLiteral("Gallery Mat"), QStringLiteral("--save-preset"), preset, QStringLiteral("-o"),
                   dir.filePath(QStringLiteral("direct")), photo}),
              0);
    QByteArray json;
    ASSERT_EQ(qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN),
                                  {QStringLiteral("definition"), QStringLiteral("show"), preset}, &json),
              0);
    // "definition show" prints the preset as JSON; the two class names prove it kept the
    // watermark-then-frame order of the command line.
    const QJsonArray actions = QJsonDocument::fromJson(json).object().value(QStringLiteral("actions")).toArray();
    ASSERT_EQ(actions.size(), 2) << json.toStdString();
    EXPECT_EQ(actions[0].toObject().value(QStringLiteral("className")).toString(), QStringLiteral("WatermarkWrapper"));
    EXPECT_EQ(actions[1].toObject().value(QStringLiteral("className")).toString(), QStringLiteral("PhotoFrame"));

    ASSERT_EQ(
        run({QStringLiteral("--preset"), preset, QStringLiteral("-o"), dir.filePath(QStringLiteral("preset")), photo}),
        0);
    const QImage direct(dir.filePath(QStringLiteral("direct/blue.png")));
    const QImage viaPreset(dir.filePath(QStringLiteral("preset/blue.png")));
    ASSERT_FALSE(direct.isNull());
    EXPECT_GT(direct.width(), 320) << "the mat grows the canvas";
    // The preset run must reproduce the direct run's image exactly.
    EXPECT_EQ(direct, viaPreset);
}
