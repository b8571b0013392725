// The values of the JSON form of definitions: dates of any year the files
// hold, non-finite numbers, colours, and the reader's messages for fields it
// cannot use.
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "TestSupport.h"
#include "watermark/DefinitionJson.h"

using namespace qrv;

namespace {

// Milliseconds since 1970 UTC beside the text written for them, computed
// with the proleptic Gregorian calendar and ISO 8601's year numbering.
TEST(DefinitionJson, DatesOfEveryYearAreWrittenAndReadBack)
{
    // Each row pairs an instant with the exact text jsonDate must write and parseDate must read
    // back; the rows expect a fraction only when the milliseconds are nonzero (.007, .250, .999),
    // and a leading plus once the year has five digits.
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1714566600000, "2024-05-01T12:30:00Z"},
        {1714566600007, "2024-05-01T12:30:00.007Z"},
        {-62135596800000, "0001-01-01T00:00:00Z"},
        {-62162035200000, "0000-03-01T00:00:00Z"}, // 1 BC, a leap year
        {-62162121600000, "0000-02-29T00:00:00Z"},
        {-62310698999750, "-0005-06-15T08:30:00.250Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
        {253402300800000, "+10000-01-01T00:00:00Z"},
        {-7951405219200000, "-250000-01-01T00:00:00Z"}, // near the earliest a file holds
    };
    // Both directions run on every row, so a written form that parseDate cannot turn back into the
    // same millisecond fails here, not just a wrong string.
    for (const auto& c : cases) {
        // The trace labels each failure with the row's text; without it a failing row inside the
        // loop reports only the shared EXPECT line.
        SCOPED_TRACE(c.text);
        // Built in UTC, so the expected text ends in Z whatever the local zone of the machine
        // running the test.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(c.ms, QTimeZone::utc());
        EXPECT_EQ(jsonDate(date), QJsonValue(QLatin1String(c.text)));
        const QDateTime read = parseDate(QLatin1String(c.text));
        ASSERT_TRUE(read.isValid());
        EXPECT_EQ(read.toMSecsSinceEpoch(), c.ms);
    }
    // An absent date is written as JSON null.
    EXPECT_EQ(jsonDate(std::nullopt), QJsonValue(QJsonValue::Null));
}

TEST(DefinitionJson, DatesAreReadWithOffsetsAndRefusedWhenImpossible)
{
    // Each row gives the text and the UTC milliseconds it must read as; -1 works as the refusal
    // marker only because no accepted row here expects that instant.
    const struct {
        const char* text;
        qint64 ms; // -1: refused
    } cases[] = {
        {"2024-05-01T14:30:00+02:00", 1714566600000},
        {"2024-05-01T12:30:00", 1714566600000}, // no offset: UTC
        {"+10000-01-01T02:00:00+02:00", 253402300800000},
        {"-0005-06-15T08:30:00.25Z", -62310698999750},
        {"-0004-02-29T00:00:00Z", -62288352000000}, // 5 BC is a leap year
        {"-0001-02-29T00:00:00Z", -1},              // 2 BC is not
        {"2023-02-29T00:00:00Z", -1},
        {"+10000-13-01T00:00:00Z", -1},
        {"10000-01-01T00:00:00Z", -1}, // five digits need a sign
        {"yesterday", -1},
        {"", -1},
    };
    // Worked row: 14:30 at +02:00 is 12:30 UTC, so it must give the same 1714566600000 as the
    // offset-free 12:30 row, which is read as UTC.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime read = parseDate(QLatin1String(c.text));
        if (c.ms == -1) {
            // Printing the accepted value shows what a refused text was wrongly read as.
            EXPECT_FALSE(read.isValid()) << read.toString(Qt::ISODate).toStdString();
        } else {
            ASSERT_TRUE(read.isValid());
            EXPECT_EQ(read.toMSecsSinceEpoch(), c.ms);
        }
    }
}

TEST(DefinitionJson, NonFiniteNumbersAreNamedAndReadBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    // JSON numbers cannot hold non-finite values, so jsonNumber writes them as the names Infinity,
    // -Infinity and NaN.
    EXPECT_EQ(jsonNumber(inf), QJsonValue(QStringLiteral("Infinity")));
    EXPECT_EQ(jsonNumber(-inf), QJsonValue(QStringLiteral("-Infinity")));
    EXPECT_EQ(jsonNumber(std::numeric_limits<float>::quiet_NaN()), QJsonValue(QStringLiteral("NaN")));
    // The double overload names them the same way as the float one.
    EXPECT_EQ(jsonNumber(-double(inf)), QJsonValue(QStringLiteral("-Infinity")));
    EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), QJsonValue(QStringLiteral("NaN")));
    EXPECT_EQ(jsonNumber(1.1f), QJsonValue(1.1)); // the shortest decimal, not 1.100000023841858

    // Each JSON text is read once into a float and once into a double; ok is the float's expected
    // result, and the double's is worked out below.
    const struct {
        const char* json;
        bool ok;
        double value; // checked when ok; NaN compares as NaN
    } cases[] = {
        {"2.5", true, 2.5},
        {"\"Infinity\"", true, std::numeric_limits<double>::infinity()},
        {"\"-Infinity\"", true, -std::numeric_limits<double>::infinity()},
        {"\"NaN\"", true, std::numeric_limits<double>::quiet_NaN()},
        {"\"nan\"", false, 0},
        {"\"2.5\"", false, 0},
        {"null", false, 0},
        {"true", false, 0},
        {"1e39", false, 0}, // beyond a float: only the double reads it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Wrapping the text as {"v": ...} lets the object reader see it as a field named v.
        const QJsonObject object = QJsonDocument::fromJson(QByteArray("{\"v\": ") + c.json + "}").object();
        ASSERT_TRUE(object.contains(QStringLiteral("v")));
        // Separate contexts keep the float's refusal of 1e39 from marking the double's read as
        // failed.
        JsonReadContext floatContext;
        // 7 is a marker: a refused read must leave the target unchanged, which the else branch
        // checks.
        float f = 7;
        {
            JsonObjectReader r(object, QStringLiteral("mark"), &floatContext);
            r.read("v", &f);
            r.finish();
        }
        JsonReadContext doubleContext;
        double d = 7;
        {
            JsonObjectReader r(object, QStringLiteral("mark"), &doubleContext);
            r.read("v", &d);
            r.finish();
        }
        EXPECT_EQ(floatContext.ok(), c.ok) << floatContext.error.toStdString();
        if (c.ok) {
            // NaN never compares equal to itself, so NaN rows are checked with isnan; 2.5 and the
            // infinities convert to float exactly.
            EXPECT_TRUE(std::isnan(c.value) ? std::isnan(f) : f == float(c.value)) << f;
            EXPECT_TRUE(std::isnan(c.value) ? std::isnan(d) : d == c.value) << d;
        } else {
            EXPECT_EQ(f, 7.0f);
            // The message starts with the reader's name and the field, joined by a dot: "mark.v".
            EXPECT_EQ(floatContext.error, QStringLiteral("mark.v: expected a number"));
        }
        // 1e39 is above the largest float (about 3.4e38) but within a double's range, so only that
        // row flips between the two.
        const bool doubleOk = c.ok || QByteArray(c.json) == "1e39";
        EXPECT_EQ(doubleContext.ok(), doubleOk) << doubleContext.error.toStdString();
    }
}

TEST(DefinitionJson, ColoursAndUnknownFields)
{
    // formatColor writes #RRGGBBAA in upper case: red 255, green 128, blue 0, alpha 64 give FF,
    // 80, 00, 40.
    EXPECT_EQ(formatColor(QColor(255, 128, 0, 64)), QStringLiteral("#FF800040"));
    EXPECT_EQ(parseColor(QStringLiteral("#ff800040")), QColor(255, 128, 0, 64));
    // Six digits carry no alpha and read as opaque, alpha 255.
    EXPECT_EQ(parseColor(QStringLiteral("#FF8000")), QColor(255, 128, 0, 255));
    // Refused in turn: no '#', four digits, a sign, non-hex digits and nine digits.
    for (const char* bad : {"FF8000", "#FF80", "#+F800040", "#GG800040", "#FF8000400"})
        EXPECT_FALSE(parseColor(QLatin1String(bad))) << bad;

    // The first unusable field is reported; later ones are its consequences.
    JsonReadContext context;
    // "a" holds a string where a whole number is wanted, and "typo" is a field no reader asks for.
    const QJsonObject object = QJsonDocument::fromJson(R"({"a": "x", "b": 1, "typo": 2})").object();
    JsonObjectReader r(object, QStringLiteral("layer"), &context);
    int32_t a = 0, b = 0;
    r.read("a", &a);
    r.read("b", &b);
    r.finish();
    EXPECT_EQ(context.error, QStringLiteral("layer.a: expected a whole number"));
    // b is still filled after a fails, so one bad field does not stop the reads after it.
    EXPECT_EQ(b, 1);

    JsonReadContext unknown;
    // With an empty reader name the message has no prefix, just "typo: unknown field".
    JsonObjectReader u(object, QString(), &unknown);
    // ignore accepts a field without reading it, so finish reports only the field that was neither
    // read nor ignored.
    u.ignore("a");
    u.ignore("b");
    u.finish();
    EXPECT_EQ(unknown.error, QStringLiteral("typo: unknown field"));

    // Where images must not be opened, an image path is an error.
    JsonReadContext noImages;
    noImages.readImages = false;
    QImage image;
    JsonObjectReader i(QJsonDocument::fromJson(R"({"texture": "/etc/hostname"})").object(), QStringLiteral("fill"),
                       &noImages);
    i.readImage("texture", &image);
    // This message carries the same "fill.texture" field path as the other reader errors.
    EXPECT_EQ(noImages.error, QStringLiteral("fill.texture: image files are not read here"));
}

} // namespace
