// Settings over the preferences store: defaults, first-run initialisation,
// the derived names and the small algorithms the wizard and the job rely on.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "convert/Settings.h"
#include "platform/Archives.h"

using namespace qrv;

namespace {

// A store that was already initialised, so every getter shows its own default.
std::shared_ptr<MemoryPreferencesStore> initialisedStore()
{
    // Without this key the Settings constructor copies the defaults resource into the store, so
    // the getters would read stored values instead of their own fallbacks.
    auto store = std::make_shared<MemoryPreferencesStore>();
    store->setValue(QStringLiteral("isFirstRun3"), false);
    return store;
}

} // namespace

TEST(Settings, GettersFallBackToDefaultsOnAnEmptyStore)
{
    // The store holds only the first-run flag, so each value below comes from the getter's
    // fallback.
    Settings s(initialisedStore());
    EXPECT_EQ(s.width(), 1024);
    EXPECT_EQ(s.height(), 768);
    EXPECT_FLOAT_EQ(s.percentWidth(), 100.0f);
    EXPECT_FLOAT_EQ(s.percentHeight(), 100.0f);
    EXPECT_TRUE(s.keepAspect());
    EXPECT_TRUE(s.fixOrientation());
    EXPECT_FALSE(s.ignoreWarning());
    EXPECT_FALSE(s.skipSmallerImages());
    EXPECT_EQ(s.resizeMethod(), 0);
    EXPECT_EQ(s.filenameRule(), 0);
    EXPECT_EQ(s.imageType(), 0);
    EXPECT_EQ(s.fileTemplate(), QStringLiteral("Image"));
    // This fallback is built from the home directory at run time, so it is compared against
    // QDir::homePath() rather than a fixed string.
    EXPECT_EQ(s.outputPath(), QDir::homePath() + QStringLiteral("/Pictures/Converted"));
    EXPECT_TRUE(s.recentOutputPath().isEmpty());
    EXPECT_TRUE(s.newInstallation());
    EXPECT_EQ(s.TIFFOptions(), Settings::defaultTIFFOptions());
}

TEST(Settings, FirstUseFillsTheStoreFromTheDefaultsResource)
{
    auto store = std::make_shared<MemoryPreferencesStore>();
    // This store lacks the first-run flag, so construction fills it and then records the flag as
    // false.
    Settings s(store);
    EXPECT_FALSE(s.isFirstRun());
    EXPECT_EQ(store->value(QStringLiteral("isFirstRun3")).toBool(), false);
    EXPECT_EQ(store->value(QStringLiteral("width")).toInt(), 1024);
    EXPECT_EQ(store->value(QStringLiteral("fileTemplate")).toString(), QStringLiteral("Image"));
    // The four computed values.
    EXPECT_EQ(store->value(QStringLiteral("textForWatermark")).toString(), QStringLiteral("by QRV Image Converter"));
    // Font and colour are stored as archived bytes; the unarchive helpers return an empty optional
    // when the bytes cannot be decoded.
    const auto font = unarchiveFont(store->value(QStringLiteral("textFont")).toByteArray());
    ASSERT_TRUE(font.has_value());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 12.0);
    const auto color = unarchiveColor(store->value(QStringLiteral("textColor")).toByteArray());
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->rgba(), qRgba(0, 0, 0, 255));
    // The stored watermark path must name an image that QImage can actually load.
    EXPECT_FALSE(QImage(store->value(QStringLiteral("imagePathForWatermark")).toString()).isNull());

    // A second view over the same store does not reset what the user changed.
    s.setWidth(640);
    // The flag is already false, so this second view does not refill the store and the user's 640
    // survives.
    Settings again(store);
    EXPECT_EQ(again.width(), 640);
}

TEST(Settings, ResetDefaultsOverwritesOnlyTheResourceKeys)
{
    auto store = initialisedStore();
    // Only the first key is in the defaults resource: resetting restores width to 1024 while the
    // chosen output path is left alone.
    Settings s(store);
    s.setWidth(333);
    s.setOutputPath(QStringLiteral("/tmp/elsewhere"));
    s.resetDefaults();
    EXPECT_EQ(s.width(), 1024);
    EXPECT_EQ(s.outputPath(), QStringLiteral("/tmp/elsewhere"));
}

TEST(Settings, OutputFormatExtension)
{
    Settings s(initialisedStore());
    const struct {
        int type;
        bool dot;
        const char* expected;
    } cases[] = {{0, false, "jpg"}, {1, false, "tif"}, {2, true, ".png"}, {3, false, "gif"},
                 {4, true, ".bmp"}, {7, false, "jpg"}, {-1, true, ".jpg"}};
    // Types outside 0–4 (here 7 and -1) fall back to "jpg"; the dot flag only prefixes ".".
    for (const auto& c : cases) {
        s.setImageType(c.type);
        EXPECT_EQ(s.getOutputFormatExt(c.dot), QLatin1String(c.expected)) << "imageType " << c.type;
    }
    // Five formats, matching the image types 0 to 4 that have their own extension above.
    EXPECT_EQ(s.outputImageFormats().size(), 5);
    EXPECT_EQ(s.renameRules(), (QStringList{QStringLiteral("Original File Title"), QStringLiteral("Original File Name"),
                                            QStringLiteral("Template Name")}));
}

TEST(Settings, TemplateFilenameSample)
{
    Settings s(initialisedStore());
    const struct {
        int rule;
        int type;
        const char* prefix;
        const char* expected;
        bool editable;
    } cases[] = {{0, 0, "Image", "Sample.jpg", false},
                 {1, 2, "Image", "Sample.bmp.png", false},
                 {2, 1, "Trip", "Trip001.tif", true},
                 {2, 0, "Image", "Image001.jpg", true},
                 {5, 0, "Image", "", true}};
    // Rule 0 uses the sample title with the new extension, rule 1 keeps the whole original name
    // ("Sample.bmp") and appends one, and rule 2 joins the prefix with "001"; an unknown rule such
    // as 5 gives no sample but still leaves the template editable.
    for (const auto& c : cases) {
        s.setFilenameRule(c.rule);
        s.setImageType(c.type);
        s.setFileTemplate(QLatin1String(c.prefix));
        EXPECT_EQ(s.templateFilename(), QLatin1String(c.expected));
        EXPECT_EQ(s.enableTemplate(), c.editable);
    }
}

TEST(Settings, AddPathToRecentKeepsFiveNewestFirst)
{
    Settings s(initialisedStore());
    const QStringList five{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d"),
                           QStringLiteral("/e")};
    // The list is full: adding "/new" puts it first and drops the oldest entry, "/e".
    s.setRecentOutputPath(five);
    s.addPathToRecent(QStringLiteral("/new"));
    EXPECT_EQ(s.recentOutputPath(), (QStringList{QStringLiteral("/new"), QStringLiteral("/a"), QStringLiteral("/b"),
                                                 QStringLiteral("/c"), QStringLiteral("/d")}));
    // A path already listed keeps its place, even when it is not first.
    s.addPathToRecent(QStringLiteral("/c"));
    // Index 3 is where "/c" already stood, so the list neither reorders nor grows.
    EXPECT_EQ(s.recentOutputPath().indexOf(QStringLiteral("/c")), 3);
    EXPECT_EQ(s.recentOutputPath().size(), 5);
    Settings fresh(initialisedStore());
    // On an empty list the first path added becomes the only entry.
    fresh.addPathToRecent(QStringLiteral("/x"));
    EXPECT_EQ(fresh.recentOutputPath(), QStringList{QStringLiteral("/x")});
}

TEST(Settings, JpegQualityRule)
{
    const struct {
        QVariant stored;
        double expected;
    } cases[] = {{QVariant(), 0.75},     {QVariant(0.0f), 0.75},  {QVariant(-5.0f), 0.75},
                 {QVariant(80.0f), 0.8}, {QVariant(150.0f), 1.0}, {QVariant(QStringLiteral("55")), 0.55},
                 {QVariant(100.0f), 1.0}};
    // Quality is the stored percent divided by 100 and capped at 1.0 (150 gives 1.0); a missing,
    // zero or negative value gives 0.75, and a numeric string converts, so "55" gives 0.55.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Settings::jpegQualityFromPercent(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(Settings, TiffOptionsStoreAndDefaults)
{
    auto store = initialisedStore();
    Settings s(store);
    EXPECT_EQ(s.TIFFOptions(), Settings::defaultTIFFOptions());
    // The getter answers with the default without writing it, so the key stays absent until
    // something is set.
    EXPECT_FALSE(store->contains(QStringLiteral("TIFFOptions"))) << "reading the default must not store it";

    const QVariantMap sixteen{
        {QStringLiteral("bits"), 16}, {QStringLiteral("Compression"), 32773}, {QStringLiteral("byteOrder"), 16384}};
    s.setTIFFOptions(sixteen);
    EXPECT_EQ(s.TIFFOptions(), sixteen);

    // A dictionary that cannot be archived removes the key.
    s.setTIFFOptions({{QStringLiteral("bits"), QStringLiteral("many")}});
    // A value that cannot be archived removes the key rather than keeping the previous map, so the
    // next read falls back to the default.
    EXPECT_FALSE(store->contains(QStringLiteral("TIFFOptions")));
    EXPECT_EQ(s.TIFFOptions(), Settings::defaultTIFFOptions());

    // Garbage in the store reads as an empty dictionary, not as the default.
    store->setValue(QStringLiteral("TIFFOptions"), QByteArray("not a dictionary"));
    // Bytes that are present but undecodable give an empty map, unlike a missing key, which gives
    // the default.
    EXPECT_TRUE(s.TIFFOptions().isEmpty());
}

TEST(Settings, TemplateChangeIsAnnounced)
{
    Settings s(initialisedStore());
    int announced = 0;
    // Exactly one announcement is expected for one change of the template.
    QObject::connect(&s, &Settings::templateFilenameChanged, [&] { ++announced; });
    s.setFileTemplate(QStringLiteral("Trip"));
    EXPECT_EQ(announced, 1);
}
