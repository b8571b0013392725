// The JSON forms of watermarks and presets: every stored field survives
// model → JSON → model, font families are kept as written, and a preset keeps
// its actions, their order and their flags.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frames/FrameSetJson.h"
#include "frames/PhotoFrame.h"
#include "watermark/PresetJson.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkJson.h"

using namespace qrv;

namespace {

// A definition with fields a JSON form cannot hold as plain numbers: a negative-infinite x offset
// and a NaN scale.
std::shared_ptr<WatermarkWrapper> richWatermark()
{
    auto mark = std::make_shared<WatermarkWrapper>();
    mark->setName(QStringLiteral("Signed"));
    TextWatermark& text = *mark->textMark();
    text.enable = true;
    text.position = 3;
    text.unit = 1;
    text.opacity = 45.25;
    text.xoffset = -std::numeric_limits<double>::infinity();
    text.yoffset = 2.5;
    text.text = QStringLiteral("\u00a9 <Date>");
    text.font.setFamily(QStringLiteral("DejaVu Serif"));
    text.font.setPointSizeF(30.5);
    text.font.setBold(true);
    text.color = QColor(255, 128, 0, 64);
    text.shadow.size = 3;
    ImageWatermark& image = *mark->imageMark();
    image.enable = true;
    image.scale = std::numeric_limits<float>::quiet_NaN();
    image.position = 8;
    return mark;
}

TEST(WatermarkJson, EveryStoredFieldSurvivesTheJsonForm)
{
    const auto mark = richWatermark();
    const QJsonObject json = watermarkToJson(*mark);
    // JSON has no infinity, so the value is written as the string "-Infinity".
    EXPECT_EQ(json.value(QStringLiteral("textMark")).toObject().value(QStringLiteral("xoffset")),
              QJsonValue(QStringLiteral("-Infinity")));
    // Writing with the fixed key order and parsing again must give back the identical object.
    const QJsonObject parsed = QJsonDocument::fromJson(orderedJson(json, watermarkKeyOrder())).object();
    ASSERT_EQ(parsed, json);
    JsonReadContext context;
    WatermarkWrapper read;
    ASSERT_TRUE(watermarkFromJson(parsed, &context, &read)) << context.error.toStdString();
    EXPECT_EQ(watermarkToJson(read), json);
    // Comparing the binary forms byte for byte holds for the NaN scale, where comparing fields
    // would fail because NaN never equals itself.
    EXPECT_EQ(read.toData(), mark->toData());
}

TEST(WatermarkJson, FontFamiliesAreKeptAsWrittenAndBadFontsRefused)
{
    // Commas and quotes in a family are taken literally; an empty family, a zero size and a "NaN"
    // size are refused.
    const struct {
        const char* font;
        const char* family; // nullptr: refused with `error`
        const char* error;
    } cases[] = {
        {R"({"family": "Serif, Bold", "size": 12})", "Serif, Bold", nullptr},
        {R"({"family": "\"Quoted\"", "size": 12})", "\"Quoted\"", nullptr},
        {R"({"family": "", "size": 12})", nullptr, "textMark.font.family: expected the name of a font family"},
        {R"({"size": 0})", nullptr, "textMark.font.size: expected a size in points above 0 and below 10000"},
        {R"({"size": "NaN"})", nullptr, "textMark.font.size: expected a size in points above 0 and below 10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray(R"({"textMark": {"font": )") + c.font + "}}").object();
        // Guards against a test literal that is not valid JSON, which would parse to an empty
        // object.
        ASSERT_FALSE(json.isEmpty());
        JsonReadContext context;
        WatermarkWrapper mark;
        const QFont before = mark.textMark()->font;
        const bool ok = watermarkFromJson(json, &context, &mark);
        if (c.family) {
            ASSERT_TRUE(ok) << context.error.toStdString();
            EXPECT_EQ(mark.textMark()->font.family(), QLatin1String(c.family));
            // What is shown reads back to the same font.
            JsonReadContext again;
            WatermarkWrapper second;
            // Writing the read font back out and reading it again must keep the same family.
            ASSERT_TRUE(watermarkFromJson(watermarkToJson(mark), &again, &second)) << again.error.toStdString();
            EXPECT_EQ(second.textMark()->font.family(), QLatin1String(c.family));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(context.error, QLatin1String(c.error));
            EXPECT_EQ(mark.textMark()->font, before) << "a refused definition is left as it was";
        }
    }
}

TEST(PresetJson, ActionsKeepTheirOrderFlagsAndFields)
{
    auto frame = std::make_shared<PhotoFrame>();
    frame->setName(QStringLiteral("F"));
    frame->subFrames = {SingleFrame::newSingleFrame()};
    // The frame is disabled and the watermark left at its default, so each flag value is carried
    // through.
    frame->setEnabled(false);
    const auto mark = richWatermark();
    const QList<std::shared_ptr<Action>> actions{mark, frame};

    const QJsonObject json = presetToJson(actions);
    const QJsonArray entries = json.value(QStringLiteral("actions")).toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toObject().value(QStringLiteral("className")),
              QJsonValue(QStringLiteral("WatermarkWrapper")));
    // The frame's entry carries its disabled flag in "enabled".
    EXPECT_EQ(entries.at(1).toObject().value(QStringLiteral("enabled")), QJsonValue(false));

    JsonReadContext context;
    QList<std::shared_ptr<Action>> read;
    ASSERT_TRUE(presetFromJson(json, &context, &read)) << context.error.toStdString();
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read.at(0)->enabled());
    EXPECT_FALSE(read.at(1)->enabled());
    // Each read action produces the same binary form as the action it came from.
    EXPECT_EQ(read.at(0)->toData(), mark->toData());
    EXPECT_EQ(read.at(1)->toData(), frame->toData());
    // Writing the read preset gives back the identical JSON.
    EXPECT_EQ(presetToJson(read), json);
}

TEST(PresetJson, UnusableActionsAreReportedWithTheirPath)
{
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"actions": []})", "actions: a preset needs at least one action"},
        {R"({})", "actions: a preset needs at least one action"},
        {R"({"actions": [{"className": "Sharpen"}]})",
         "actions[0].className: unknown class \"Sharpen\" (known: PhotoFrame, WatermarkWrapper)"},
        {R"({"actions": [{"className": "PhotoFrame", "kind": "WatermarkWrapper"}]})",
         "actions[0].kind: does not match the className \"PhotoFrame\""},
        {R"({"actions": [{"className": "PhotoFrame"}, {"className": "PhotoFrame", "enabled": 1}]})",
         "actions[1].enabled: expected true or false"},
        {R"({"actions": [{"className": "WatermarkWrapper", "textMark": {"opacity": "NaN", "font": []}}]})",
         "actions[0].textMark.font: expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonReadContext context;
        QList<std::shared_ptr<Action>> actions;
        EXPECT_FALSE(presetFromJson(QJsonDocument::fromJson(c.json).object(), &context, &actions));
        EXPECT_EQ(context.error, QLatin1String(c.error));
        // Nothing is returned on failure, even when earlier actions were read without error.
        EXPECT_TRUE(actions.isEmpty());
    }
}

} // namespace
