// The value transformers the windows format numbers with, at the edges the
// interface relies on.
#include <gtest/gtest.h>

#include <QVariantList>

#include "TestSupport.h"
#include "ui/ValueTransformers.h"

using namespace qrv::ui;

namespace {

// One row of the table: transformer name, direction, input and expected output, whose type is
// checked as well as its value.
struct Case {
    const char* transformer;
    bool reverse;
    QVariant in;
    QVariant expected;
};

} // namespace

TEST(ValueTransformers, NumbersFormatAsTheInterfaceShowsThem)
{
    // Traced through the table: Integer forward adds 0.5 and truncates, so 1.49 gives 1 and -1.7
    // gives -1. Percent rounds and appends "%", or reads back a trimmed number. Dial forward adds
    // 90 (44.6 gives 135). Dial reverse subtracts 90 and wraps into 0…359: 45 gives 315, and 89.4
    // gives 359.
    const Case cases[] = {
        {"IntegerValueTransformer", false, 2.5, 3},
        {"IntegerValueTransformer", false, 1.49, 1},
        {"IntegerValueTransformer", false, -0.7, 0}, // (-0.7 + 0.5) truncated toward zero
        {"IntegerValueTransformer", false, -1.7, -1},
        {"IntegerValueTransformer", true, 7, 7.0},
        {"PercentValueTransformer", false, 49.6, QStringLiteral("50%")},
        {"PercentValueTransformer", false, 75, QStringLiteral("75%")},
        {"PercentValueTransformer", false, 0.4, QStringLiteral("0%")},
        {"PercentValueTransformer", true, QStringLiteral("50%"), 50.0},
        {"PercentValueTransformer", true, QStringLiteral(" 12.5 % "), 12.5},
        {"PercentValueTransformer", true, 33, 33.0},
        {"DialDegreeValueTransformer", false, 0, 90},
        {"DialDegreeValueTransformer", false, 44.6, 135},
        {"DialDegreeValueTransformer", true, 45, 315},
        {"DialDegreeValueTransformer", true, 90, 0},
        {"DialDegreeValueTransformer", true, 120, 30},
        {"DialDegreeValueTransformer", true, 89.4, 359},
    };
    for (const Case& c : cases) {
        const QVariant out = transformValue(QLatin1String(c.transformer), c.in, c.reverse);
        EXPECT_EQ(out, c.expected) << c.transformer << (c.reverse ? " reverse " : " forward ")
                                   << c.in.toString().toStdString() << " gave " << out.toString().toStdString();
        // QVariant equality compares numbers across types, so 7 would equal 7.0; this check keeps
        // int and double apart.
        EXPECT_EQ(out.typeId(), c.expected.typeId()) << c.transformer;
    }
}

TEST(ValueTransformers, ListsBecomeBooleans)
{
    // A long list and lists of other element types still count: any non-empty list is true, while
    // an empty list or an invalid value is false.
    QVariantList many;
    for (int i = 0; i < 256; ++i)
        many << i;
    EXPECT_EQ(booleanOfArrayForward(many), QVariant(true));
    EXPECT_EQ(booleanOfArrayForward(QStringList{QStringLiteral("a")}), QVariant(true));
    EXPECT_EQ(booleanOfArrayForward(QVariant::fromValue(QList<int>{4, 7})), QVariant(true));
    EXPECT_EQ(booleanOfArrayForward(QVariantList()), QVariant(false));
    EXPECT_EQ(booleanOfArrayForward(QVariant()), QVariant(false));
    // Anything that is not a list becomes nothing.
    EXPECT_FALSE(booleanOfArrayForward(QStringLiteral("abc")).isValid());
    EXPECT_FALSE(booleanOfArrayForward(3).isValid());
    // The reverse direction has no mapping and must throw.
    EXPECT_THROW(transformValue(QStringLiteral("BooleanOfArrayValueTransformer"), many, true), ValueTransformerError);
}

TEST(ValueTransformers, NonNumbersAreRefusedByName)
{
    // Returning "no error" when nothing throws turns a missing exception into a readable mismatch.
    const auto message = [](const char* name, const QVariant& v, bool reverse) -> std::string {
        try {
            transformValue(QLatin1String(name), v, reverse);
        } catch (const ValueTransformerError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message("IntegerValueTransformer", QStringLiteral("abc"), false),
              "IntegerValueTransformer: Value (abc) does not respond to -doubleValue");
    EXPECT_EQ(message("DialDegreeValueTransformer", QStringLiteral("north"), true),
              "DialDegreeValueTransformer: Value (north) does not respond to -intValue");
    // The message names the transformer, the value in parentheses (an invalid value shows as
    // "(null)"), and the accessor for that direction: doubleValue forward and intValue reverse for
    // percent.
    EXPECT_EQ(message("PercentValueTransformer", QStringLiteral("lots%"), true),
              "PercentValueTransformer: Value (lots%) does not respond to -intValue");
    EXPECT_EQ(message("PercentValueTransformer", QVariant(), false),
              "PercentValueTransformer: Value ((null)) does not respond to -doubleValue");
}
