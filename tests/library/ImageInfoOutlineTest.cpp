// The metadata outline: how values are written (code tables, lists, exposure
// fractions, numbers), which rows and groups a property record gives, and the
// nodes the outline is made of.
#include <QVariantList>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "library/ExifValueText.h"
#include "library/MetaInfoObject.h"
#include "library/NSImageInfo.h"

using qrv::MetaInfoObject;
using qrv::NSImageInfo;

namespace {

// One row of the value-text table: the label as the outline shows it, the raw value as the image
// properties hold it, and the exact text expected back.
struct ValueCase {
    const char* label;
    QVariant value;
    const char* text;
};

// Unknown codes are written in different ways depending on the label: Flash gives "Unknown (n)",
// some labels give "Unknown", and Color Space and Contrast give the bare number. Lists are written
// in parentheses and separated by commas. Whitespace is removed inside strings, so "a b" becomes
// "ab". An exposure time under one second becomes "1 / n", so 0.008 gives 1 / 125.
TEST(ImageInfoOutline, ValueText)
{
    const ValueCase cases[] = {
        {"Flash", 0, "No Flash"},
        {"Flash", 16, "Auto"},
        {"Flash", 24, "Unknown (24)"},
        {"Flash", 16.0, "Auto"}, // codes compare by numeric value
        {"Metering Mode", 255, "Unknown"},
        {"Metering Mode", 9, "Unknown"},
        {"Metering Mode", 5, "Multi-segment"},
        {"Saturation", 1.5, "Unknown"}, // not a code at all
        {"Sensing Method", 2, "One-chip colour area"},
        {"Scene Capture Type", 3, "Night"},
        {"Gain Control", 4, "High gain down"},
        {"White Balance", 1, "Manual"},
        {"Exposure Mode", 2, "Auto Bracket"},
        {"Sharpness", 2, "Hard"},
        {"Color Space", 1, "sRGB"},
        {"Color Space", 65535, "Uncalibrated"},
        {"Color Space", 2, "2"}, // other codes as numbers
        {"Contrast", 0, "Normal"},
        {"Contrast", 1, "Soft"},
        {"Contrast", 2, "Hard"},
        {"Contrast", 7, "7"},
        {"Exif Version", QVariantList{2, 2, 1}, "(2,2,1)"},
        {"Lens Info", QVariantList{18, 200, 3.5, 5.6}, "(18,200,3.5,5.6)"},
        {"ISO Speed Ratings", QVariantList{100}, "(100)"},
        {"Model", QVariantList{QStringLiteral("a b"), QStringLiteral("c\nd")}, "(ab,cd)"},
        {"Exposure Time", 0.008, "1 / 125"},
        {"Exposure Time", 1, "1''"},
        {"Exposure Bias Value", 0.0, "0"},
        {"Exposure Program", 2, "2"}, // no table: plain number
        {"Light Source", 255, "255"}, // no table: plain number
        {"F-Number", 2.8, "2.8"},
        {"Focal Length", 4.15, "4.15"},
        {"Make", QStringLiteral("Canon"), "Canon"},
        {"Date Time Original", QStringLiteral("2001:08:01 12:57:23"), "2001:08:01 12:57:23"},
    };
    // All rows share one assertion, so the streamed label and value tell which row failed.
    for (const ValueCase& c : cases)
        EXPECT_EQ(qrv::metaInfoValueText(QLatin1String(c.label), c.value), QLatin1String(c.text))
            << c.label << " " << c.value.toString().toStdString();
}

// exifValuesForKey returns an optional table. The two labels checked with EXPECT_FALSE get no
// table, which is why their codes print as plain numbers in ValueText.
TEST(ImageInfoOutline, CodeTablesOnlyForTheirLabels)
{
    EXPECT_TRUE(qrv::exifValuesForKey(QStringLiteral("Flash")).has_value());
    // The optional is dereferenced without a check, so this line relies on the has_value check for
    // Flash passing the same way for Metering Mode.
    EXPECT_EQ(qrv::exifValuesForKey(QStringLiteral("Metering Mode"))->value(2),
              QStringLiteral("Center-weighted average"));
    EXPECT_FALSE(qrv::exifValuesForKey(QStringLiteral("Exposure Program")).has_value());
    EXPECT_FALSE(qrv::exifValuesForKey(QStringLiteral("Light Source")).has_value());
}

// A node becomes a group only once it really holds a child. std::nullopt, which is what a missed
// dictionary lookup returns, leaves it a plain row.
TEST(ImageInfoOutline, NodesAndGroups)
{
    MetaInfoObject row = MetaInfoObject::metaInfoWithKey(QStringLiteral("Make"), QStringLiteral("Canon"));
    EXPECT_FALSE(row.isGroup());
    row.addChild(std::nullopt);
    EXPECT_FALSE(row.isGroup()) << "adding nothing is ignored";
    const QVariantMap dictionary{{QStringLiteral("Make"), QStringLiteral("Canon")}};
    // Model is not in the dictionary, so the factory returns an empty optional rather than a row
    // with an empty value.
    EXPECT_FALSE(
        MetaInfoObject::metaInfoObjectWithDictionary(dictionary, QStringLiteral("Model"), QStringLiteral("Model")));
    // The key is found here. The third argument becomes the child's title, and the value comes
    // from the dictionary under the second argument.
    row.addChild(
        MetaInfoObject::metaInfoObjectWithDictionary(dictionary, QStringLiteral("Make"), QStringLiteral("Maker")));
    ASSERT_TRUE(row.isGroup());
    ASSERT_EQ(row.children().size(), 1u);
    EXPECT_EQ(row.children()[0].title(), QStringLiteral("Maker"));
    EXPECT_EQ(row.children()[0].value(), QVariant(QStringLiteral("Canon")));
}

using Outline = std::vector<std::pair<QString, QStringList>>; // group title, "label=text" rows

// Turns extractExif's result into plain data that can be compared: one pair per group, holding its
// title and its rows as "title=valueText", in the order given. Every top-level node must be a
// group with no text of its own.
Outline outlineOf(const std::optional<QVariantMap>& properties)
{
    Outline outline;
    for (const MetaInfoObject& group : NSImageInfo::extractExif(properties)) {
        EXPECT_TRUE(group.isGroup());
        EXPECT_EQ(group.valueText(), QString());
        QStringList rows;
        for (const MetaInfoObject& row : group.children())
            rows << row.title() + QLatin1Char('=') + row.valueText();
        outline.emplace_back(group.title(), rows);
    }
    return outline;
}

// properties is optional so that nullopt can stand for a file that could not be read, which is a
// different case from an empty record.
struct OutlineCase {
    const char* name;
    std::optional<QVariantMap> properties;
    Outline outline;
};

// Top-level decoder keys go under General. {Exif} and {ExifAux} rows merge into one Exif group,
// and {TIFF} rows go into Tiff. Keys the outline does not know, such as ApertureValue or Artist,
// are dropped, and CamelCase keys get titles with spaces.
TEST(ImageInfoOutline, RowsAndGroupsFromTheRecord)
{
    // These values match rows of ValueText, so the outline must give the same texts: 24 gives
    // Unknown (24) and 0.008 gives 1 / 125.
    const QVariantMap exif{
        {"Flash", 24},
        {"ExposureTime", 0.008},
        {"ColorSpace", 65535},
        {"ExifVersion", QVariantList{2, 2, 1}},
        {"ExposureBiasValue", 0.0},
        {"ApertureValue", 4.0}, // a key the outline does not show
    };
    // A group appears only when it has at least one row. So the TIFF-only record gives neither
    // General nor Exif, and both an absent record and an empty one give no groups.
    const OutlineCase cases[] = {
        {"unreadable file", std::nullopt, {}},
        {"nothing known", QVariantMap{}, {}},
        {"TIFF with only software",
         QVariantMap{{"{TIFF}", QVariantMap{{"Software", "GIMP 2.4.5"}}}},
         {{"Tiff", {"Software=GIMP 2.4.5"}}}},
        {"decoder values only, no EXIF",
         QVariantMap{{"PixelWidth", 640}, {"PixelHeight", 480}, {"Depth", 8}, {"ColorModel", "RGB"}},
         {{"General", {"Color Model=RGB", "Depth=8", "Pixel Width=640", "Pixel Height=480"}}}},
        {"the file's own colour space, no contrast tag, rows in outline order",
         QVariantMap{{"DPIWidth", 72.0},
                     {"{Exif}", exif},
                     {"{ExifAux}", QVariantMap{{"LensModel", "EF 50mm"}, {"ImageNumber", 12}}},
                     {"{TIFF}", QVariantMap{{"Model", "E775"}, {"Make", "NIKON"}, {"Artist", "x"}}}},
         {{"General", {"DPI Width=72"}},
          {"Exif",
           {"Color Space=Uncalibrated", "Exif Version=(2,2,1)", "Exposure Bias Value=0", "Exposure Time=1 / 125",
            "Flash=Unknown (24)", "Image Number=12", "Lens Model=EF 50mm"}},
          {"Tiff", {"Make=NIKON", "Model=E775"}}}},
        {"contrast and colour space as the file has them",
         QVariantMap{{"{Exif}", QVariantMap{{"Contrast", 2}, {"ColorSpace", 1}}}},
         {{"Exif", {"Color Space=sRGB", "Contrast=Hard"}}}},
    };
    // Outline is a vector of pairs, so group order, row order and every text must all match.
    for (const OutlineCase& c : cases)
        EXPECT_EQ(outlineOf(c.properties), c.outline) << c.name;
}

// A path that does not exist must give an unreadable result with no entries and no histogram. The
// corpus files then check that the histogram follows the image's colour model.
TEST(ImageInfoOutline, InfoForFiles)
{
    const NSImageInfo missing = NSImageInfo::infoForImageAtPath(QStringLiteral("/nonexistent/picture.jpg"));
    EXPECT_FALSE(missing.readable);
    EXPECT_TRUE(missing.exifEntries.empty());
    EXPECT_FALSE(missing.histogram);

    // The missing-file checks above need no corpus files, which is why they come before this line.
    QRV_REQUIRE_CORPUS();
    const NSImageInfo grey =
        NSImageInfo::infoForImageAtPath(qrvtest::corpusFile(QStringLiteral("formats/jpeg/hopper_gray.jpg")));
    ASSERT_TRUE(grey.readable);
    ASSERT_TRUE(grey.histogram);
    EXPECT_EQ(grey.histogram->format(), qrv::Histogram::FormatGrayscale);
    const NSImageInfo cmyk =
        NSImageInfo::infoForImageAtPath(qrvtest::corpusFile(QStringLiteral("formats/jpeg/pil_sample_cmyk.jpg")));
    // Only the channel count is checked for the CMYK sample: it must be four.
    ASSERT_TRUE(cmyk.histogram);
    EXPECT_EQ(cmyk.histogram->channels(), 4);
}

} // namespace
