// qrv-convert definition: frames made from JSON read back with the same
// values, and unusable JSON or arguments write nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frames/PhotoFrame.h"

namespace {

class DefinitionCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    int run(const QStringList& args, QByteArray* output = nullptr)
    {
        return qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), QStringList{QStringLiteral("definition")} + args,
                                   output);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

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
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(Qt::darkCyan);
    ASSERT_TRUE(thumb.save(path(QStringLiteral("thumb.png"))));
    QDir(dir.path()).mkpath(QStringLiteral("textures"));
    QImage texture(5, 7, QImage::Format_ARGB32);
    texture.fill(QColor(10, 20, 30, 255));
    ASSERT_TRUE(texture.save(path(QStringLiteral("textures/wood.png"))));

    const QJsonObject layer0{{"isExpand", true},
                             {"left", edge(11, 0, true, "#FF000080")},
                             {"top", edge(12, 1, false, "#00FF00FF")},
                             {"right", edge(13, 0, true, nullptr)},
                             {"bottom", edge(14.5, 1, true, "#0000FFFF")},
                             {"fill", QJsonObject{{"type", 1}, {"opacity", 80}, {"color", "#102030FF"},
                                                  {"texture", "textures/wood.png"}}},
                             {"shadow", QJsonObject{{"angle", 270}, {"radius", 2.5}, {"opacity", 30},
                                                    {"size", 4}, {"color", "#000000CC"}}}};
    const QJsonObject layer1{{"isExpand", false},
                             {"left", edge(21, 0, true, "#FFFFFFFF")},
                             {"top", edge(22, 0, true, "#FFFFFFFF")},
                             {"right", edge(23, 0, true, "#FFFFFFFF")},
                             {"bottom", edge(24, 0, true, "#FFFFFFFF")},
                             {"fill", QJsonObject{{"type", 0}, {"opacity", 70}, {"color", QJsonValue::Null},
                                                  {"texture", QJsonValue::Null}}},
                             {"shadow", QJsonObject{{"angle", 180}, {"radius", 6}, {"opacity", 0},
                                                    {"size", 6}, {"color", "#123456FF"}}}};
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

TEST_F(DefinitionCli, UnusableJsonIsReportedAndWritesNothing)
{
    struct Case {
        const char* name;
        const char* json;
        const char* message;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("bad.json"), c.json);
        const QString out = path(QStringLiteral("bad.frm"));
        QByteArray log;
        const int code = run({QStringLiteral("create"), path(QStringLiteral("bad.json")), QStringLiteral("-o"), out}, &log);
        EXPECT_EQ(code, 1) << log.toStdString();
        EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(DefinitionCli, BadArgumentsAndUnreadableFiles)
{
    write(QStringLiteral("ok.json"), "{}");
    write(QStringLiteral("damaged.frm"), "QRVFrameSet but not really a frame set file");
    struct Case {
        const char* name;
        QStringList args;
        int code;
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
    }
}

} // namespace
