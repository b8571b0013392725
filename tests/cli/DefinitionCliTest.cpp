// qrv-convert definition: frames, watermarks and presets made from JSON read
// back with the same values, older watermark and preset files are shown, and
// unusable JSON or arguments write nothing.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>

#include "TestSupport.h"
#include "convert/DataFile.h"
#include "frames/FrameSetFile.h"
#include "frames/PhotoFrame.h"
#include "platform/Archives.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"

namespace {

// Runs the program's definition subcommand against files in a temporary folder made per test;
// path, write, create and show are the helpers the tests build their inputs and checks from.
class DefinitionCli : public ::testing::Test {
protected:
    // A temporary folder that could not be made fails the test before any helper writes into it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    int run(const QStringList& args, QByteArray* output = nullptr)
    {
        // Every call is prefixed with the definition subcommand, so tests pass only its action and
        // arguments; the return value is the exit code.
        return qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), QStringList{QStringLiteral("definition")} + args,
                                   output);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        // As an assertion inside a void helper, a failed open ends only this helper; the calling
        // test goes on and fails on its own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Writes `json` to NAME.json and makes NAME.EXT from it.
    void create(const QString& name, const QString& ext, const QJsonObject& json)
    {
        write(name + QStringLiteral(".json"), QJsonDocument(json).toJson());
        QByteArray log;
        // The exit code must be 0; on failure the program's log is printed with the failure.
        ASSERT_EQ(run({QStringLiteral("create"), path(name + QStringLiteral(".json")), QStringLiteral("-o"),
                       path(name + QLatin1Char('.') + ext)},
                      &log),
                  0)
            << log.toStdString();
    }
    // The JSON `show` prints for a file, and the printed text.
    QJsonObject show(const QString& name, QByteArray* text = nullptr)
    {
        QByteArray shown;
        const int code = run({QStringLiteral("show"), path(name)}, &shown);
        EXPECT_EQ(code, 0) << shown.toStdString();
        QJsonParseError error;
        // On a parse error fromJson gives a null document whose object() is empty, so the caller's
        // comparison fails with the printed text shown.
        const QJsonDocument doc = QJsonDocument::fromJson(shown, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << shown.toStdString();
        if (text)
            *text = shown;
        return doc.object();
    }
    // QTemporaryDir removes the folder and everything written in it when the fixture is destroyed.
    QTemporaryDir dir;
};

// Builds one side of a layer; strokeWidth is derived from the margin, so margin 14.5 gives 1.45,
// and a null color becomes a JSON null rather than a string.
QJsonObject edge(double margin, int unit, bool visible, const char* color)
{
    return {{"visible", visible},
            {"unit", unit},
            {"margin", margin},
            {"strokeWidth", margin / 10},
            {"strokeOpacity", 55.5},
            {"strokeColor", color ? QJsonValue(QLatin1String(color)) : QJsonValue(QJsonValue::Null)}};
}

TEST_F(DefinitionCli, CreatedFrameShowsTheSameValues)
{
    // A thumbnail of 8 by 6 and a texture of 5 by 7 are saved as PNG so that show can report their
    // sizes, which the expected object checks.
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(Qt::darkCyan);
    ASSERT_TRUE(thumb.save(path(QStringLiteral("thumb.png"))));
    QDir(dir.path()).mkpath(QStringLiteral("textures"));
    QImage texture(5, 7, QImage::Format_ARGB32);
    texture.fill(QColor(10, 20, 30, 255));
    ASSERT_TRUE(texture.save(path(QStringLiteral("textures/wood.png"))));

    // The first layer mixes both units, a hidden side, a side with a null stroke colour and a fill
    // whose texture is given as a path; the second has null fill colour and texture and zero
    // shadow opacity.
    const QJsonObject layer0{
        {"isExpand", true},
        {"left", edge(11, 0, true, "#FF000080")},
        {"top", edge(12, 1, false, "#00FF00FF")},
        {"right", edge(13, 0, true, nullptr)},
        {"bottom", edge(14.5, 1, true, "#0000FFFF")},
        {"fill", QJsonObject{{"type", 1}, {"opacity", 80}, {"color", "#102030FF"}, {"texture", "textures/wood.png"}}},
        {"shadow", QJsonObject{{"angle", 270}, {"radius", 2.5}, {"opacity", 30}, {"size", 4}, {"color", "#000000CC"}}}};
    const QJsonObject layer1{
        {"isExpand", false},
        {"left", edge(21, 0, true, "#FFFFFFFF")},
        {"top", edge(22, 0, true, "#FFFFFFFF")},
        {"right", edge(23, 0, true, "#FFFFFFFF")},
        {"bottom", edge(24, 0, true, "#FFFFFFFF")},
        {"fill", QJsonObject{{"type", 0}, {"opacity", 70}, {"color", QJsonValue::Null}, {"texture", QJsonValue::Null}}},
        {"shadow", QJsonObject{{"angle", 180}, {"radius", 6}, {"opacity", 0}, {"size", 6}, {"color", "#123456FF"}}}};
    // The header fields include a null author email and a non-ASCII description, and version 1.1
    // passes through the file's float.
    const QJsonObject input{{"kind", "PhotoFrame"},
                            {"uuid", "0E3C1C2A-1111-4222-8333-444455556666"},
                            {"name", "Gallery"},
                            {"description", "Two layers, caf\u00e9 style"},
                            {"version", 1.1},
                            {"creation", "2024-05-01T12:30:00Z"},
                            {"authorName", "A. Author"},
                            {"authorEmail", QJsonValue::Null},
                            {"authorWebsite", "https://example.org"},
                            {"thumbnail", "thumb.png"},
                            {"subFrames", QJsonArray{layer0, layer1}}};
    write(QStringLiteral("gallery.json"), QJsonDocument(input).toJson());

    QByteArray log;
    ASSERT_EQ(run({QStringLiteral("create"), path(QStringLiteral("gallery.json")), QStringLiteral("-o"),
                   path(QStringLiteral("gallery.frm"))},
                  &log),
              0)
        << log.toStdString();
    QByteArray shown;
    ASSERT_EQ(run({QStringLiteral("show"), path(QStringLiteral("gallery.frm"))}, &shown), 0) << shown.toStdString();
    QJsonParseError error;
    const QJsonObject out = QJsonDocument::fromJson(shown, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << shown.toStdString();
    // Keys come in the model's order, starting with the kind.
    EXPECT_TRUE(shown.trimmed().startsWith("{\n    \"kind\": \"PhotoFrame\",\n    \"format\": 20,"))
        << shown.toStdString();

    // The expected object is the input plus format 20, with each image path replaced by the
    // picture's width and height; only the first layer has a texture, so only it is rewritten, and
    // the copied array and objects are put back by value.
    QJsonObject expected = input;
    expected.insert(QStringLiteral("format"), 20);
    expected.insert(QStringLiteral("thumbnail"), QJsonObject{{"width", 8}, {"height", 6}});
    QJsonArray layers = input.value(QStringLiteral("subFrames")).toArray();
    QJsonObject l0 = layers.at(0).toObject();
    QJsonObject fill0 = l0.value(QStringLiteral("fill")).toObject();
    fill0.insert(QStringLiteral("texture"), QJsonObject{{"width", 5}, {"height", 7}});
    l0.insert(QStringLiteral("fill"), fill0);
    layers.replace(0, l0);
    expected.insert(QStringLiteral("subFrames"), layers);
    // Equality here also means the float version prints as 1.1 and not as its widened double
    // value.
    EXPECT_EQ(out, expected) << shown.toStdString();

    // The file holds the model's values, sides and layers in their places.
    const auto frame = qrv::PhotoFrame::photoFrameFromFile(path(QStringLiteral("gallery.frm")));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->subFrames.size(), 2);
    EXPECT_EQ(frame->subFrames.at(0).top.margin, 12.0f);
    EXPECT_EQ(frame->subFrames.at(0).bottom.margin, 14.5f);
    EXPECT_EQ(frame->subFrames.at(1).left.margin, 21.0f);
    EXPECT_EQ(frame->subFrames.at(0).fill.texture.pixelColor(2, 3), QColor(10, 20, 30, 255));
    EXPECT_EQ(frame->version, 1.1f);
    EXPECT_TRUE(frame->authorEmail.isNull());
}

// A watermark using every field: tags in the text, a chosen font, a colour
// with alpha, a shadow and a picture.
QJsonObject fullWatermark()
{
    // The image mark is disabled yet fully filled, so disabled marks must still keep their values;
    // art/logo.png must exist under the test folder before create runs.
    return {{"kind", "WatermarkWrapper"},
            {"name", "Studio \u00a9 mark"},
            {"textMark",
             QJsonObject{
                 {"enable", true},
                 {"position", 5},
                 {"unit", 1},
                 {"opacity", 62.5},
                 {"xoffset", 12.25},
                 {"yoffset", -3},
                 {"text", "<Model> \u00b7 ISO <ISO> \u00b7 <Date>"},
                 {"font", QJsonObject{{"family", "DejaVu Serif"}, {"size", 30.5}, {"bold", true}, {"italic", true}}},
                 {"color", "#FF800040"},
                 {"shadow",
                  QJsonObject{{"angle", 315}, {"radius", 3.5}, {"opacity", 45}, {"size", 6}, {"color", "#102030FF"}}}}},
            {"imageMark", QJsonObject{{"enable", false},
                                      {"position", 3},
                                      {"unit", 0},
                                      {"opacity", 80},
                                      {"xoffset", 24},
                                      {"yoffset", 8},
                                      {"scale", 75.5},
                                      {"image", "art/logo.png"}}}};
}

// A watermark made from fullWatermark must show back as its input plus format 20, with the picture
// path replaced by its 9 by 4 size, and the library must read the same picture, font and colour.
TEST_F(DefinitionCli, CreatedWatermarkShowsTheSameValues)
{
    QDir(dir.path()).mkpath(QStringLiteral("art"));
    QImage logo(9, 4, QImage::Format_ARGB32);
    logo.fill(QColor(200, 100, 50, 255));
    ASSERT_TRUE(logo.save(path(QStringLiteral("art/logo.png"))));
    const QJsonObject input = fullWatermark();
    create(QStringLiteral("mark"), QStringLiteral("wrk"), input);

    QByteArray text;
    const QJsonObject out = show(QStringLiteral("mark.wrk"), &text);
    // Pins the printed key order: kind, then format, then name.
    EXPECT_TRUE(text.startsWith("{\n    \"kind\": \"WatermarkWrapper\",\n    \"format\": 20,\n    \"name\":"))
        << text.toStdString();
    QJsonObject expected = input;
    expected.insert(QStringLiteral("format"), 20);
    QJsonObject image = input.value(QStringLiteral("imageMark")).toObject();
    image.insert(QStringLiteral("image"), QJsonObject{{"width", 9}, {"height", 4}});
    expected.insert(QStringLiteral("imageMark"), image);
    EXPECT_EQ(out, expected) << text.toStdString();

    // The program reads the file as written: the picture itself and the font.
    const auto mark = qrv::WatermarkWrapper::watermarkFromFile(path(QStringLiteral("mark.wrk")));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->imageMark()->image.pixelColor(4, 2), QColor(200, 100, 50, 255));
    EXPECT_EQ(mark->textMark()->font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(mark->textMark()->font.pointSizeF(), 30.5);
    // Colours are written as #RRGGBBAA: #FF800040 is red 255, green 0x80 = 128, blue 0 and alpha
    // 0x40 = 64.
    EXPECT_EQ(mark->textMark()->color, QColor(255, 128, 0, 64));
}

// Dates far outside the usual years and non-finite numbers must survive show and create: show
// prints NaN, Infinity and -Infinity as strings, since JSON numbers cannot hold them, and create
// reads them back into the same bytes.
TEST_F(DefinitionCli, EveryStoredDateAndNumberShowsInAFormCreateReadsBack)
{
    // Dates as the file stores them (milliseconds since 1970 UTC) and as
    // `show` must print them: ISO 8601 years, expanded beyond 0000-9999.
    const struct {
        const char* name;
        qint64 ms;
        const char* shown;
    } dates[] = {
        {"year 0 (1 BC)", -62162035200000, "0000-03-01T00:00:00Z"},
        {"year -5", -62310698999750, "-0005-06-15T08:30:00.250Z"},
        {"year 10000", 253402300800000, "+10000-01-01T00:00:00Z"},
        {"an ordinary day", 1714521600000, "2024-05-01T00:00:00Z"},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& d : dates) {
        SCOPED_TRACE(d.name);
        // The frame is built in code and written with toData, so the expected bytes are the
        // library's own and not those of an earlier create.
        qrv::PhotoFrame frame;
        frame.setName(QStringLiteral("Dated"));
        frame.creation = QDateTime::fromMSecsSinceEpoch(d.ms, QTimeZone::utc());
        // Version, both side margins and the shadow angle are set non-finite; the angle is not
        // looked up in the JSON, so only the byte comparison covers it.
        frame.version = nan;
        qrv::SingleFrame layer;
        layer.left.margin = inf;
        layer.right.margin = -inf;
        layer.shadow.angle = nan;
        frame.subFrames = {layer};
        write(QStringLiteral("dated.frm"), frame.toData());

        QByteArray shown;
        const QJsonObject object = show(QStringLiteral("dated.frm"), &shown);
        EXPECT_EQ(object.value(QStringLiteral("creation")).toString(), QLatin1String(d.shown));
        EXPECT_EQ(object.value(QStringLiteral("version")).toString(), QStringLiteral("NaN"));
        const QJsonObject left = object.value(QStringLiteral("subFrames")).toArray().at(0).toObject();
        EXPECT_EQ(left.value(QStringLiteral("left")).toObject().value(QStringLiteral("margin")).toString(),
                  QStringLiteral("Infinity"));
        EXPECT_EQ(left.value(QStringLiteral("right")).toObject().value(QStringLiteral("margin")).toString(),
                  QStringLiteral("-Infinity"));

        // What `show` printed makes the same file again, byte for byte.
        write(QStringLiteral("dated.json"), shown);
        QByteArray log;
        ASSERT_EQ(run({QStringLiteral("create"), path(QStringLiteral("dated.json")), QStringLiteral("-o"),
                       path(QStringLiteral("again.frm"))},
                      &log),
                  0)
            << log.toStdString();
        QFile again(path(QStringLiteral("again.frm")));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), frame.toData());
    }

    // Watermarks hold doubles and floats; the same round trip through JSON.
    qrv::WatermarkWrapper mark;
    mark.textMark()->opacity = std::numeric_limits<double>::quiet_NaN();
    mark.textMark()->xoffset = std::numeric_limits<double>::infinity();
    mark.textMark()->yoffset = -std::numeric_limits<double>::infinity();
    mark.textMark()->shadow.radius = inf;
    mark.imageMark()->scale = nan;
    write(QStringLiteral("odd.wrk"), mark.toData());
    QByteArray shown;
    const QJsonObject object = show(QStringLiteral("odd.wrk"), &shown);
    const QJsonObject text = object.value(QStringLiteral("textMark")).toObject();
    EXPECT_EQ(text.value(QStringLiteral("opacity")).toString(), QStringLiteral("NaN"));
    EXPECT_EQ(text.value(QStringLiteral("xoffset")).toString(), QStringLiteral("Infinity"));
    EXPECT_EQ(text.value(QStringLiteral("yoffset")).toString(), QStringLiteral("-Infinity"));
    EXPECT_EQ(object.value(QStringLiteral("imageMark")).toObject().value(QStringLiteral("scale")).toString(),
              QStringLiteral("NaN"));
    write(QStringLiteral("odd.json"), shown);
    QByteArray log;
    ASSERT_EQ(run({QStringLiteral("create"), path(QStringLiteral("odd.json")), QStringLiteral("-o"),
                   path(QStringLiteral("odd2.wrk"))},
                  &log),
              0)
        << log.toStdString();
    QByteArray shownAgain;
    show(QStringLiteral("odd2.wrk"), &shownAgain);
    EXPECT_EQ(shownAgain, shown);
}

// Definition files one byte over kMaxDefinitionFileSize are refused by both show and create with
// code 1 and a message naming the file and the limit as a decimal number, and no output is
// written.
TEST_F(DefinitionCli, OversizedFilesAreRefusedUnread)
{
    // Sparse files one byte over the limit, starting like real ones.
    const qint64 size = qrv::kMaxDefinitionFileSize + 1;
    for (const char* name : {"huge.frm", "huge.json"}) {
        QFile f(path(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The JSON starts like a frame object and the other file with the frame set magic used
        // elsewhere, so the refusal cannot come from a header check.
        f.write(QByteArray(name).endsWith("json") ? "{\"kind\": \"PhotoFrame\"," : "QRVFrameSet");
        // resize extends the file to the full size after the few written bytes; the added bytes
        // read as zeros.
        ASSERT_TRUE(f.resize(size));
    }
    const struct {
        const char* name;
        QStringList args;
        QString file;
    } cases[] = {
        {"show", {QStringLiteral("show"), path(QStringLiteral("huge.frm"))}, path(QStringLiteral("huge.frm"))},
        {"create",
         {QStringLiteral("create"), path(QStringLiteral("huge.json")), QStringLiteral("-o"),
          path(QStringLiteral("x.frm"))},
         path(QStringLiteral("huge.json"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray log;
        EXPECT_EQ(run(c.args, &log), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(c.file.toUtf8())) << log.toStdString();
        EXPECT_TRUE(log.contains(QByteArray::number(qrv::kMaxDefinitionFileSize))) << log.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.frm"))));
}

// A preset of three actions, a disabled watermark, an enabled frame and the same watermark again,
// must keep that order and the repeat, each action equal to the standalone definition's shown JSON
// with flag and class in place of kind and format; an older property-list preset naming files must
// show the same actions.
TEST_F(DefinitionCli, PresetKeepsItsActionsInOrderWithTheirFlags)
{
    QImage logo(5, 5, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    QDir(dir.path()).mkpath(QStringLiteral("art"));
    ASSERT_TRUE(logo.save(path(QStringLiteral("art/logo.png"))));
    // No kind is given, so the standalone create below takes it from the .frm extension; the
    // second layer sets only isExpand.
    const QJsonObject frame{{"uuid", "0E3C1C2A-1111-4222-8333-444455556666"},
                            {"name", "Thin"},
                            {"subFrames", QJsonArray{QJsonObject{{"left", edge(3, 0, true, "#FF000080")}},
                                                     QJsonObject{{"isExpand", false}}}}};
    QJsonObject watermark = fullWatermark();
    // The kind is removed so the standalone mark.wrk also takes it from its extension; the mark
    // action puts it back equal to its className, which create accepts.
    watermark.remove(QStringLiteral("kind"));

    QJsonObject frameAction = frame;
    frameAction.insert(QStringLiteral("enabled"), true);
    frameAction.insert(QStringLiteral("className"), QStringLiteral("PhotoFrame"));
    QJsonObject markAction = watermark;
    markAction.insert(QStringLiteral("enabled"), false);
    markAction.insert(QStringLiteral("className"), QStringLiteral("WatermarkWrapper"));
    markAction.insert(QStringLiteral("kind"), QStringLiteral("WatermarkWrapper")); // allowed when it agrees
    create(QStringLiteral("set"), QStringLiteral("acp"),
           QJsonObject{{"kind", "Preset"}, {"actions", QJsonArray{markAction, frameAction, markAction}}});
    // The same definitions on their own, to compare with.
    create(QStringLiteral("frame"), QStringLiteral("frm"), frame);
    create(QStringLiteral("mark"), QStringLiteral("wrk"), watermark);

    QByteArray text;
    const QJsonObject out = show(QStringLiteral("set.acp"), &text);
    // The preset prints format 10, and the first action's keys start with enabled, className, then
    // the definition's own name.
    EXPECT_TRUE(text.startsWith("{\n    \"kind\": \"Preset\",\n    \"format\": 10,\n    \"actions\": [\n        {\n"
                                "            \"enabled\": false,\n            \"className\": \"WatermarkWrapper\",\n"
                                "            \"name\":"))
        << text.toStdString();
    // Each action is its definition's own JSON behind its flag and class.
    auto asAction = [](QJsonObject definition, bool enabled) {
        const QString kind = definition.take(QStringLiteral("kind")).toString();
        definition.remove(QStringLiteral("format"));
        definition.insert(QStringLiteral("enabled"), enabled);
        definition.insert(QStringLiteral("className"), kind);
        return definition;
    };
    const QJsonObject shownFrame = show(QStringLiteral("frame.frm"));
    const QJsonObject shownMark = show(QStringLiteral("mark.wrk"));
    // Asserts the tagged text came through the standalone create, so the actions are compared with
    // a definition that kept its content.
    ASSERT_EQ(shownMark.value(QStringLiteral("textMark")).toObject().value(QStringLiteral("text")),
              watermark.value(QStringLiteral("textMark")).toObject().value(QStringLiteral("text")));
    const QJsonObject expected{
        {"kind", "Preset"},
        {"format", 10},
        {"actions", QJsonArray{asAction(shownMark, false), asAction(shownFrame, true), asAction(shownMark, false)}}};
    EXPECT_EQ(out, expected) << text.toStdString();

    // An older preset: a property list naming definition files.
    write(QStringLiteral("old.plist"),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                         "<dict><key>enabled</key><false/><key>className</key><string>WatermarkWrapper</string>"
                         "<key>path</key><string>%1</string></dict>"
                         "<dict><key>enabled</key><true/><key>className</key><string>PhotoFrame</string>"
                         "<key>path</key><string>%2</string></dict></array></plist>\n")
              .arg(path(QStringLiteral("mark.wrk")), path(QStringLiteral("frame.frm")))
              .toUtf8());
    const QJsonObject old = show(QStringLiteral("old.plist"));
    // The older preset has no format, shown as null, and its actions are resolved from the named
    // files to the same JSON as the standalone definitions.
    EXPECT_EQ(old, (QJsonObject{{"kind", "Preset"},
                                {"format", QJsonValue::Null},
                                {"actions", QJsonArray{asAction(shownMark, false), asAction(shownFrame, true)}}}));
}

// The older watermark layout: version 10 stores the base blocks with doubles
// and the font and colour as archives.
TEST_F(DefinitionCli, ShowsAnOlderWatermarkFile)
{
    // Writes the block both marks start with: enable, a double opacity, position and unit as ints,
    // then the x and y offsets as doubles, in that order.
    auto base = [](bool enable, double opacity, int32_t position, int32_t unit, double x, double y) {
        qrv::StorageWriter w;
        w.appendBool(enable);
        w.appendDouble(opacity);
        w.appendInt(position);
        w.appendInt(unit);
        w.appendDouble(x);
        w.appendDouble(y);
        return w.data();
    };
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(20);
    font.setBold(true);
    qrv::FrameShadow shadow;
    shadow.angle = 45;
    shadow.radius = 2;
    shadow.opacity = 50;
    shadow.color = QColor(0, 0, 255, 255);
    qrv::StorageWriter text;
    // Each part of the text mark is appended with its length in front: the base block, the UTF-8
    // text, the archived font, the archived colour and the shadow block.
    text.appendDataWithLength(base(true, 62.5, 5, 1, 3.5, 4));
    text.appendDataWithLength(QStringLiteral("\u00a9 <Date>").toUtf8());
    text.appendDataWithLength(qrv::archiveFont(font));
    text.appendDataWithLength(qrv::archiveColor(QColor(0x11, 0x22, 0x33, 0x80)));
    // The shadow's size is not set here, yet the expected JSON shows 6.
    text.appendDataWithLength(qrv::frameShadowBlock(shadow));

    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    qrv::StorageWriter image;
    image.appendDataWithLength(base(false, 40, 1, 0, 6, 7));
    // The scale is appended as a plain double between the two length-prefixed parts.
    image.appendDouble(33.5);
    image.appendDataWithLength(png);

    qrv::StorageWriter body;
    // Version 10 comes first in the body, as a short, followed by the name and the two mark
    // blocks.
    body.appendShort(10);
    body.appendDataWithLength("Old Mark");
    body.appendDataWithLength(text.data());
    body.appendDataWithLength(image.data());
    QByteArray file = QByteArray("QRVWaterMark") + body.data();
    // The md5Hash of magic and body together is appended as the file's trailer.
    file.append(qrv::md5Hash(file));
    write(QStringLiteral("old.wrk"), file);

    // The old archives show in the current JSON form: the colour 0x11, 0x22, 0x33 with alpha 0x80
    // prints as #11223380, and italic is false since the font never set it.
    const QJsonObject expected{
        {"kind", "WatermarkWrapper"},
        {"format", 10},
        {"name", "Old Mark"},
        {"textMark",
         QJsonObject{
             {"enable", true},
             {"position", 5},
             {"unit", 1},
             {"opacity", 62.5},
             {"xoffset", 3.5},
             {"yoffset", 4},
             {"text", "\u00a9 <Date>"},
             {"font", QJsonObject{{"family", "DejaVu Sans"}, {"size", 20}, {"bold", true}, {"italic", false}}},
             {"color", "#11223380"},
             {"shadow",
              QJsonObject{{"angle", 45}, {"radius", 2}, {"opacity", 50}, {"size", 6}, {"color", "#0000FFFF"}}}}},
        {"imageMark", QJsonObject{{"enable", false},
                                  {"position", 1},
                                  {"unit", 0},
                                  {"opacity", 40},
                                  {"xoffset", 6},
                                  {"yoffset", 7},
                                  {"scale", 33.5},
                                  {"image", QJsonObject{{"width", 4}, {"height", 3}}}}}};
    QByteArray shown;
    EXPECT_EQ(show(QStringLiteral("old.wrk"), &shown), expected) << shown.toStdString();
}

// A JSON with one empty layer must still make a frame, its kind taken from the .frm extension: a
// fresh 36-character uuid, the usual text form of a UUID with its four hyphens, and a layer whose
// margin, fill opacity and shadow angle equal those of a default SingleFrame.
TEST_F(DefinitionCli, MissingFieldsKeepTheDefaultsAndAFreshUuid)
{
    write(QStringLiteral("min.json"), "{\"subFrames\": [{}]}");
    ASSERT_EQ(run({QStringLiteral("create"), path(QStringLiteral("min.json")), QStringLiteral("-o"),
                   path(QStringLiteral("min.frm"))}),
              0);
    const auto frame = qrv::PhotoFrame::photoFrameFromFile(path(QStringLiteral("min.frm")));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->uuid.size(), 36);
    ASSERT_EQ(frame->subFrames.size(), 1);
    const qrv::SingleFrame defaults;
    EXPECT_EQ(frame->subFrames.at(0).left.margin, defaults.left.margin);
    EXPECT_EQ(frame->subFrames.at(0).fill.opacity, defaults.fill.opacity);
    EXPECT_EQ(frame->subFrames.at(0).shadow.angle, defaults.shadow.angle);
}

// Each bad JSON must make create exit 1 with a log naming the problem, mostly by its path of
// fields and indices, and must leave the output file absent.
TEST_F(DefinitionCli, UnusableJsonIsReportedAndWritesNothing)
{
    struct Case {
        const char* name;
        const char* json;
        const char* message;
        // Cases giving three values keep bad.frm, so their kind comes from that extension;
        // watermark cases use bad.wrk and preset cases bad.acp.
        const char* output = "bad.frm";
    };
    const Case cases[] = {
        {"notJson", "{\"name\": ", "not valid JSON"},
        {"notAnObject", "[1, 2]", "one JSON object"},
        {"unknownKind", "{\"kind\": \"Watermark\"}", "unknown kind"},
        {"wrongType", "{\"subFrames\": [{\"left\": {\"margin\": \"wide\"}}]}", "subFrames[0].left.margin"},
        {"fractionalUnit", "{\"subFrames\": [{\"top\": {\"unit\": 0.5}}]}", "subFrames[0].top.unit"},
        {"badColour", "{\"subFrames\": [{}, {\"fill\": {\"color\": \"#GG0000FF\"}}]}", "subFrames[1].fill.color"},
        {"imageAsSize", "{\"thumbnail\": {\"width\": 3, \"height\": 3}}", "give an image file path"},
        {"missingImage", "{\"thumbnail\": \"nowhere.png\"}", "nowhere.png"},
        {"misspelt", "{\"nmae\": \"Gallery\"}", "nmae: unknown field"},
        {"badDate", "{\"creation\": \"yesterday\"}", "creation"},
        {"layerNotObject", "{\"subFrames\": [3]}", "subFrames[0]"},
        // Watermarks (the kind may follow from the output's extension).
        {"imageAsSize", R"({"kind": "WatermarkWrapper", "imageMark": {"image": {"width": 3, "height": 3}}})",
         "imageMark.image: give an image file path", "bad.wrk"},
        {"fontSizeZero", R"({"textMark": {"font": {"size": 0}}})", "textMark.font.size", "bad.wrk"},
        {"emptyFamily", R"({"textMark": {"font": {"family": ""}}})", "textMark.font.family", "bad.wrk"},
        {"textColour", R"({"textMark": {"color": "red"}})", "textMark.color", "bad.wrk"},
        {"misspeltMarkField", R"({"imageMark": {"scael": 50}})", "imageMark.scael: unknown field", "bad.wrk"},
        // Presets: errors name the action by its index.
        {"unknownClass", R"({"kind": "Preset", "actions": [{"className": "PhotoFrame"}, {"className": "Sepia"}]})",
         "actions[1].className: unknown class \"Sepia\"", "bad.acp"},
        {"noClass", R"({"kind": "Preset", "actions": [{"enabled": true}]})", "actions[0].className", "bad.acp"},
        {"kindDisagrees", R"({"actions": [{"className": "PhotoFrame", "kind": "WatermarkWrapper"}]})",
         "actions[0].kind", "bad.acp"},
        {"enabledNotBool", R"({"actions": [{"className": "PhotoFrame", "enabled": "yes"}]})", "actions[0].enabled",
         "bad.acp"},
        {"noActions", R"({"kind": "Preset", "actions": []})", "at least one action", "bad.acp"},
        {"actionNotObject", R"({"actions": [{"className": "PhotoFrame"}, 3]})", "actions[1]: expected an object",
         "bad.acp"},
        {"fieldInWatermarkAction", R"({"actions": [{"className": "WatermarkWrapper", "textMark": {"opacty": 5}}]})",
         "actions[0].textMark.opacty: unknown field", "bad.acp"},
        {"fieldInFrameAction", R"({"actions": [{"className": "PhotoFrame", "subFrames": [{"top": {"margin": "x"}}]}]})",
         "actions[0].subFrames[0].top.margin", "bad.acp"},
    };
    // The same bad.json is rewritten for each case, so only its content changes between runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("bad.json"), c.json);
        const QString out = path(QString::fromLatin1(c.output));
        QByteArray log;
        const int code =
            run({QStringLiteral("create"), path(QStringLiteral("bad.json")), QStringLiteral("-o"), out}, &log);
        EXPECT_EQ(code, 1) << log.toStdString();
        EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// Argument errors exit 2 and unreadable files 1; each run must mention the program's name or
// "Error to" in its log, and where a case names an output, that file must not exist afterwards.
TEST_F(DefinitionCli, BadArgumentsAndUnreadableFiles)
{
    write(QStringLiteral("ok.json"), "{}");
    // The damaged frame and watermark files begin with the magic used for real ones, so they fail
    // past the header check.
    write(QStringLiteral("damaged.frm"), "QRVFrameSet but not really a frame set file");
    write(QStringLiteral("damaged.wrk"), "QRVWaterMark20 but not really a watermark file");
    write(QStringLiteral("damaged.acp"), "~acp!!! but not really a preset file, long enough to check");
    write(QStringLiteral("mark.json"), "{\"kind\": \"WatermarkWrapper\"}");
    write(QStringLiteral("preset.json"), "{\"kind\": \"Preset\", \"actions\": [{\"className\": \"PhotoFrame\"}]}");
    struct Case {
        const char* name;
        QStringList args;
        int code;
        // An empty notWritten means the case has no output file to check.
        QString notWritten = QString();
    };
    const Case cases[] = {
        {"noAction", {}, 2},
        {"unknownAction", {QStringLiteral("frobnicate")}, 2},
        {"createWithoutOutput", {QStringLiteral("create"), path(QStringLiteral("ok.json"))}, 2},
        {"showWithoutFile", {QStringLiteral("show")}, 2},
        {"showTwoFiles", {QStringLiteral("show"), path(QStringLiteral("a")), path(QStringLiteral("b"))}, 2},
        {"unknownOption", {QStringLiteral("show"), QStringLiteral("--frobnicate"), path(QStringLiteral("a"))}, 2},
        {"showMissing", {QStringLiteral("show"), path(QStringLiteral("missing.frm"))}, 1},
        {"showDamaged", {QStringLiteral("show"), path(QStringLiteral("damaged.frm"))}, 1},
        {"showNotADefinition", {QStringLiteral("show"), path(QStringLiteral("ok.json"))}, 1},
        {"showDamagedWatermark", {QStringLiteral("show"), path(QStringLiteral("damaged.wrk"))}, 1},
        {"showDamagedPreset", {QStringLiteral("show"), path(QStringLiteral("damaged.acp"))}, 1},
        // The output's extension must be that of the kind the JSON names.
        {"watermarkAsFrame",
         {QStringLiteral("create"), path(QStringLiteral("mark.json")), QStringLiteral("-o"),
          path(QStringLiteral("m.frm"))},
         2,
         path(QStringLiteral("m.frm"))},
        {"presetAsWatermark",
         {QStringLiteral("create"), path(QStringLiteral("preset.json")), QStringLiteral("-o"),
          path(QStringLiteral("p.wrk"))},
         2,
         path(QStringLiteral("p.wrk"))},
        {"frameWithoutExtension",
         {QStringLiteral("create"), path(QStringLiteral("ok.json")), QStringLiteral("-o"), path(QStringLiteral("f"))},
         1,
         path(QStringLiteral("f"))},
        {"createIntoMissingFolder",
         {QStringLiteral("create"), path(QStringLiteral("ok.json")), QStringLiteral("-o"),
          path(QStringLiteral("no/such/folder/x.frm"))},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray log;
        EXPECT_EQ(run(c.args, &log), c.code) << log.toStdString();
        EXPECT_TRUE(log.contains("qrv-convert") || log.contains("Error to")) << log.toStdString();
        if (!c.notWritten.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.notWritten));
        }
    }
}

} // namespace
