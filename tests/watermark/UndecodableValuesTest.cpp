// Colours, fonts and images stored in a form this program cannot decode: the
// definition still reads, each value falls back, and a warning names the
// file and what was used instead.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "frames/FrameSetFile.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionList.h"
#include "watermark/DefinitionJson.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkFile.h"

using namespace qrv;

namespace {

// These start with QRVX or a PNG-like prefix but are no valid archive or image, so every decode of
// them fails.
const QByteArray kNotAColour = QByteArrayLiteral("QRVX not a colour archive");
const QByteArray kNotAFont = QByteArrayLiteral("QRVX not a font archive");
const QByteArray kNotAnImage = QByteArrayLiteral("\x89PNG but not really");

// Appends the MD5 of all bytes before it, the trailer hasValidDigest checks, so the file gets past
// that check to the value decoding.
QByteArray withDigest(QByteArray bytes)
{
    bytes.append(md5Hash(bytes));
    return bytes;
}

// A frame set whose every colour and image is stored undecodable.
QByteArray frameFile()
{
    // One edge record ending in the undecodable outline colour; the layer below stores it for all
    // four edges.
    StorageWriter edge;
    edge.appendBool(true);
    edge.appendInt(0);
    edge.appendFloat(10);
    edge.appendFloat(1);
    edge.appendFloat(100);
    edge.appendDataWithLength(kNotAColour);
    StorageWriter fill;
    fill.appendInt(1);
    fill.appendFloat(70);
    fill.appendDataWithLength(kNotAColour);
    fill.appendDataWithLength(kNotAnImage);
    StorageWriter shadow;
    for (float v : {180.0f, 6.0f, 60.0f, 2.0f})
        shadow.appendFloat(v);
    shadow.appendDataWithLength(kNotAColour);
    StorageWriter layer;
    layer.appendBool(true);
    // All four edges carry the same record; only the left one is checked after reading.
    for (int i = 0; i < 4; ++i)
        layer.appendDataWithLength(edge.data());
    layer.appendDataWithLength(fill.data());
    layer.appendDataWithLength(shadow.data());

    StorageWriter w;
    w.appendInt(kFrameSetFormat);
    w.appendString(QStringLiteral("4A8F6C1E-0000-4000-8000-000000000001"));
    w.appendFloat(1);
    w.appendDate(std::nullopt);
    for (int i = 0; i < 5; ++i)
        w.appendString(QStringLiteral("x"));
    // The thumbnail is stored undecodable too, giving the fifth frame warning.
    w.appendDataWithLength(kNotAnImage); // thumbnail
    w.appendInt(1);
    w.appendDataWithLength(layer.data());
    // The magic goes before the body, and the digest covers both.
    return withDigest(QByteArray(kFrameSetMagic, kFrameSetMagicSize) + w.data());
}

// A watermark in the current layout: font archive, colour and image undecodable.
QByteArray watermarkFile()
{
    StorageWriter font;
    font.appendFloat(17);
    // An empty face selects the system font, as the expected warning below says.
    font.appendString(QString()); // no face: the system font
    font.appendInt(0);
    font.appendDataWithLength(kNotAFont);
    StorageWriter text;
    text.appendDataWithLength(TextWatermark().representBaseData());
    text.appendString(QStringLiteral("T"));
    text.appendDataWithLength(font.data());
    text.appendDataWithLength(kNotAColour);
    text.appendDataWithLength(QByteArray());
    StorageWriter image;
    image.appendDataWithLength(ImageWatermark().representBaseData());
    image.appendFloat(50);
    image.appendDataWithLength(kNotAnImage);
    StorageWriter w;
    // The watermark format is written as a short, where the frame set's is an int.
    w.appendShort(kWatermarkFormat);
    w.appendString(QStringLiteral("W"));
    w.appendDataWithLength(text.data());
    w.appendDataWithLength(image.data());
    return withDigest(QByteArray(kWatermarkMagic, kWatermarkMagicSize) + w.data());
}

// A watermark in the older layout with an undecodable font and colour.
QByteArray legacyWatermarkFile()
{
    StorageWriter base;
    base.appendBool(true);
    base.appendFloat(50);
    base.appendInt(1);
    base.appendInt(0);
    base.appendFloat(0);
    base.appendFloat(0);
    StorageWriter text;
    text.appendDataWithLength(base.data());
    // The older layout keeps the text as a raw block rather than a string.
    text.appendDataWithLength("Old");
    text.appendDataWithLength(kNotAFont);
    text.appendDataWithLength(kNotAColour);
    text.appendDataWithLength(QByteArray());
    StorageWriter w;
    w.appendShort(11);
    w.appendDataWithLength("Legacy");
    w.appendDataWithLength(text.data());
    w.appendInt(0);
    return withDigest(QByteArray(kLegacyWatermarkMagic, kLegacyWatermarkMagicSize) + w.data());
}

// A preset holding the frame above.
QByteArray presetFile()
{
    StorageWriter w;
    w.appendInt(kPresetFileFormat);
    w.appendInt(1);
    w.appendBool(true);
    w.appendString(QStringLiteral("PhotoFrame"));
    // The whole frame file, its digest included, is embedded as one block.
    w.appendDataWithLength(frameFile());
    return withDigest(QByteArray(kPresetFileMagic, kPresetFileMagicSize) + w.data());
}

TEST(UndecodableValues, FallBackWithAWarningNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    AlertController::setController(alerts);
    // The system family is read at run time so the expectations match the machine running the
    // test.
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // What a new definition holds, which the undecodable values keep.
    const WatermarkWrapper fresh;
    const QFont freshFont = fresh.textMark()->font;
    const std::optional<QColor> freshColor = fresh.textMark()->color;
    ASSERT_TRUE(freshColor);
    // formatColor gives the same #RRGGBBAA text that the colour warning prints.
    const QString colour = formatColor(*freshColor);

    // Shared by the frame set and the preset that embeds it; each warning is searched for on its
    // own, so their order does not matter.
    const QStringList frameWarnings{
        QStringLiteral("Cannot decode an outline colour in '%1'; using none"),
        QStringLiteral("Cannot decode a fill colour in '%1'; using none"),
        QStringLiteral("Cannot decode a fill texture in '%1'; using none"),
        QStringLiteral("Cannot decode a shadow colour in '%1'; using none"),
        QStringLiteral("Cannot decode the thumbnail in '%1'; using none"),
    };
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        // read returns true only when the file loaded and every fallback value holds.
        std::function<bool(const QString&)> read;
        QStringList warnings; // %1 is the file
    };
    const Case cases[] = {
        {"frame set", QStringLiteral("undecodable.frm"), frameFile(),
         [](const QString& p) {
             PhotoFrame frame;
             const bool ok = frame.readFromFile(p);
             // The values that did not decode are none.
             return ok && frame.thumbnail.isNull() && frame.subFrames.size() == 1 &&
                    !frame.subFrames.at(0).left.strokeColor && !frame.subFrames.at(0).fill.color &&
                    frame.subFrames.at(0).fill.texture.isNull() && !frame.subFrames.at(0).shadow.color;
         },
         frameWarnings},
        {"watermark",
         QStringLiteral("undecodable.wrk"),
         watermarkFile(),
         [&](const QString& p) {
             WatermarkWrapper mark;
             const bool ok = mark.readFromFile(p);
             // In the current layout the font falls back to the system family at the stored 17 pt,
             // while the colour keeps a new mark's default.
             return ok && mark.textMark()->font.family() == system && mark.textMark()->font.pointSizeF() == 17.0 &&
                    mark.textMark()->color == freshColor && mark.imageMark()->image.isNull();
         },
         {QStringLiteral("Cannot decode the text font in '%1'; using the system font '") + system +
              QStringLiteral("' at 17 pt"),
          QStringLiteral("Cannot decode the text colour in '%1'; keeping ") + colour,
          QStringLiteral("Cannot decode the watermark image in '%1'; the mark keeps no image")}},
        {"older watermark",
         QStringLiteral("legacy.wrk"),
         legacyWatermarkFile(),
         [](const QString& p) {
             WatermarkWrapper mark;
             // In the older layout the font stays exactly what the mark held before reading, size
             // included.
             const QFont before = mark.textMark()->font;
             return mark.readFromFile(p) && mark.textMark()->text == QStringLiteral("Old") &&
                    mark.textMark()->font == before;
         },
         {QStringLiteral("Cannot decode the text font in '%1'; keeping '") + freshFont.family() +
              QStringLiteral("' at ") + QString::number(freshFont.pointSizeF()) + QStringLiteral(" pt"),
          QStringLiteral("Cannot decode the text colour in '%1'; keeping ") + colour}},
        {"preset", QStringLiteral("undecodable.acp"), presetFile(),
         [](const QString& p) {
             QList<std::shared_ptr<Action>> actions;
             return loadPresents(p, actions) && actions.size() == 1;
         },
         frameWarnings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        qrvtest::MessageCapture log;
        EXPECT_TRUE(c.read(path));
        for (const QString& warning : c.warnings)
            EXPECT_TRUE(log.contains(warning.arg(path))) << warning.arg(path).toStdString() << "\nin\n"
                                                         << log.all().join(QLatin1Char('\n')).toStdString();
    }
    // No case raised a prompt: the fallbacks are reported only as logged warnings.
    EXPECT_TRUE(alerts->prompts().isEmpty());
    // Cleared so that later tests do not use the scripted controller.
    AlertController::setController(nullptr);

    // `definition show` says the same on its error output.
    const QString path = dir.filePath(QStringLiteral("undecodable.frm"));
    QByteArray out;
    // Exit status 0 shows the undecodable file is still shown rather than refused.
    EXPECT_EQ(qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN),
                                  {QStringLiteral("definition"), QStringLiteral("show"), path}, &out),
              0);
    // Only the texture warning is looked for in the captured output.
    EXPECT_TRUE(out.contains(frameWarnings.at(2).arg(path).toUtf8())) << out.toStdString();
}

} // namespace
