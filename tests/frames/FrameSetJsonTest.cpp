// The JSON form of photo frames: every stored field survives model → JSON →
// model (the file written is the same), and unusable fields are reported
// with their path.
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frames/FrameSetJson.h"
#include "frames/PhotoFrame.h"

using namespace qrv;

namespace {

PhotoFrame richFrame()
{
    PhotoFrame frame;
    frame.setName(QStringLiteral("Gallery \u00e9"));
    frame.description = QStringLiteral("two layers");
    frame.version = 1.1f;
    frame.creation = QDateTime::fromMSecsSinceEpoch(-62310698999750, QTimeZone::utc());
    frame.authorName = QStringLiteral("A");
    frame.authorEmail = QStringLiteral("a@example.org");
    SingleFrame outer;
    outer.left = FrameEdge::frameEdgeWithUnit(1, 12.5f);
    outer.top.visible = false;
    outer.right.strokeColor = std::nullopt;
    outer.bottom.strokeOpacity = 33.3f;
    outer.fill.type = 1;
    outer.fill.color = QColor(10, 20, 30, 40);
    outer.shadow.angle = 270;
    outer.shadow.color = std::nullopt;
    SingleFrame inner;
    inner.isExpand = false;
    // Infinity and NaN are held to check that values JSON has no literal for still come back.
    inner.left.margin = std::numeric_limits<float>::infinity();
    inner.shadow.radius = std::numeric_limits<float>::quiet_NaN();
    frame.subFrames = {outer, inner};
    return frame;
}

TEST(FrameSetJson, EveryStoredFieldSurvivesTheJsonForm)
{
    const PhotoFrame frame = richFrame();
    const QJsonObject json = photoFrameToJson(frame);
    EXPECT_EQ(json.value(QStringLiteral("kind")), QJsonValue(QStringLiteral("PhotoFrame")));
    EXPECT_EQ(json.value(QStringLiteral("creation")), QJsonValue(QStringLiteral("-0005-06-15T08:30:00.250Z")));

    // Through text too, as `definition show` prints it and `create` reads it.
    const QJsonObject parsed = QJsonDocument::fromJson(orderedJson(json, photoFrameKeyOrder())).object();
    ASSERT_EQ(parsed, json);
    JsonReadContext context;
    PhotoFrame read;
    ASSERT_TRUE(photoFrameFromJson(parsed, &context, &read)) << context.error.toStdString();
    EXPECT_EQ(read.uuid, frame.uuid);
    // Comparing written bytes instead of fields also covers the NaN radius, which never compares
    // equal to itself.
    EXPECT_EQ(read.toData(), frame.toData());
}

TEST(FrameSetJson, UnusableFieldsAreReportedWithTheirPath)
{
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"subFrames": [{"left": {"margin": "wide"}}]})", "subFrames[0].left.margin: expected a number"},
        {R"({"subFrames": [{}, 3]})", "subFrames[1]: expected an object"},
        {R"({"subFrames": {}})", "subFrames: expected an array"},
        {R"({"subFrames": [{"fill": {"color": "red"}}]})",
         "subFrames[0].fill.color: expected a colour \"#RRGGBBAA\" or null"},
        {R"({"subFrames": [{"shadow": {"blur": 1}}]})", "subFrames[0].shadow.blur: unknown field"},
        {R"({"creation": "-05-06-15T08:30:00Z"})",
         "creation: expected a date such as \"2024-05-01T12:30:00Z\" or null"},
        {R"({"version": "Inf"})", "version: expected a number"},
        {R"({"thumbnail": 5})", "thumbnail: give an image file path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonReadContext context;
        PhotoFrame frame;
        // Each case is expected to stop at its first unusable field and report that field's path
        // before the message.
        EXPECT_FALSE(photoFrameFromJson(QJsonDocument::fromJson(c.json).object(), &context, &frame));
        // The whole text must match. For example, "-05" is refused as a year where "-0005" is
        // read, and "Inf" is not a number for version.
        EXPECT_EQ(context.error, QLatin1String(c.error));
    }
}

} // namespace
