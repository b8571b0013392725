// Watermark definition files: the bytes written, every stored field read back,
// damaged and foreign files refused, the older layout read from hand-built
// files, font fallbacks, and files cut short.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "frames/FrameSetFile.h"
#include "platform/Archives.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkFile.h"

using namespace qrv;

namespace {

// Appends the 16-byte MD5 of everything before it, so a hand-built file passes the digest check
// and is judged on its content alone.
QByteArray withDigest(QByteArray bytes)
{
    bytes.append(md5Hash(bytes));
    return bytes;
}

// Reads a little-endian 32-bit int starting at byte offset `at`; the caller must keep `at + 4`
// within `bytes`.
int32_t intAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<int32_t>(bytes.constData() + at);
}

// A file in the current layout built field by field, with the given mark blocks.
QByteArray currentFile(const QString& name, const QByteArray& textBlock, const QByteArray& imageBlock)
{
    // Current layout after the 14-byte magic: the short 20, the name written by appendString, then
    // the text and image blocks, each behind its own int32 length.
    StorageWriter w;
    w.appendShort(20);
    w.appendString(name);
    w.appendDataWithLength(textBlock);
    w.appendDataWithLength(imageBlock);
    return withDigest(QByteArray("QRVWaterMark20") + w.data());
}

// A file in the older layout: name, text block, image block.
QByteArray legacyFile(int16_t version, const QByteArray& name, const QByteArray& textBlock,
                      const QByteArray& imageBlock)
{
    // Older layout after the 12-byte magic: a short version, then the name as raw length-prefixed
    // bytes (UTF-8 in these tests), then the two blocks.
    StorageWriter w;
    w.appendShort(version);
    w.appendDataWithLength(name);
    w.appendDataWithLength(textBlock);
    w.appendDataWithLength(imageBlock);
    return withDigest(QByteArray("QRVWaterMark") + w.data());
}

// The older base blocks: 21 bytes with floats, 33 with doubles.
QByteArray floatBase(bool enable, float opacity, int32_t position, int32_t unit, float x, float y)
{
    // Field order is enable, opacity, position, unit, x, y: 1 + 4 + 4 + 4 + 4 + 4 bytes.
    StorageWriter w;
    w.appendBool(enable);
    w.appendFloat(opacity);
    w.appendInt(position);
    w.appendInt(unit);
    w.appendFloat(x);
    w.appendFloat(y);
    return w.data();
}

QByteArray doubleBase(bool enable, double opacity, int32_t position, int32_t unit, double x, double y)
{
    // Same order with 8-byte doubles: 1 + 8 + 4 + 4 + 8 + 8 bytes, the width the current layout
    // also writes.
    StorageWriter w;
    w.appendBool(enable);
    w.appendDouble(opacity);
    w.appendInt(position);
    w.appendInt(unit);
    w.appendDouble(x);
    w.appendDouble(y);
    return w.data();
}

QImage sampleImage()
{
    // A 3×2 image whose alphas run through 255, 128, 0, 40 and 250, so a round trip must keep
    // partial and full transparency.
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128),    qRgba(0, 0, 255, 0),
                           qRgba(10, 20, 30, 40), qRgba(200, 100, 50, 255), qRgba(1, 2, 3, 250)};
    // Fills row by row: i = 4 gives column 1, row 1.
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, pixels[i]);
    return image;
}

// Pixels compared unpremultiplied; fully transparent pixels carry no colour.
void expectSamePixels(const QImage& actual, const QImage& expected)
{
    // Sizes must match before the pixel loop, which would otherwise read outside `a`.
    ASSERT_EQ(actual.size(), expected.size());
    // Both sides are converted to unpremultiplied ARGB32 so that stored and decoded formats can
    // differ without failing the comparison.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y)
        for (int x = 0; x < e.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pe = e.pixel(x, y);
            EXPECT_EQ(qAlpha(pa), qAlpha(pe)) << x << "," << y;
            // Colour is only compared where alpha is nonzero; the 0xFFFFFF mask drops the alpha
            // byte already checked.
            if (qAlpha(pe) != 0) {
                EXPECT_EQ(pa & 0xFFFFFF, pe & 0xFFFFFF) << x << "," << y;
            }
        }
}

// Each test gets its own temporary folder and a scripted alert controller installed globally, so
// prompts raised by saving or reading can be counted.
class WatermarkFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Installed after the folder check; TearDown removes it so that no later test sees this
        // test's prompts.
        AlertController::setController(alerts);
    }
    void TearDown() override { AlertController::setController(nullptr); }
    // Builds paths inside the temporary folder, which need not exist yet as files.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts = std::make_shared<qrvtest::ScriptedAlertController>();
};

TEST_F(WatermarkFile, StartsWithMagicFormatNameAndBaseBlockAndEndsWithDigest)
{
    WatermarkWrapper definition;
    definition.setName(QStringLiteral("Logo"));
    const QByteArray bytes = definition.toData();

    // 14 magic bytes, the short 20 as 0x14 0x00, the name length 4 as an int32, then "Logo":
    // exactly 24 bytes.
    EXPECT_EQ(bytes.left(24).toHex(' '), QByteArray("QRVWaterMark20\x14\x00\x04\x00\x00\x00Logo", 24).toHex(' '));
    // The text block's int32 length sits at 24, so its bytes start at 28.
    const int32_t textLength = intAt(bytes, 24);
    // The block's own first int is the length of its base block, 33 bytes in the double-width
    // form.
    EXPECT_EQ(intAt(bytes, 28), 33); // the text mark's base block
    EXPECT_EQ(QByteArray(bytes.constData() + 28, textLength), definition.textMark()->representData());
    // The image block's length follows directly after the text block's bytes.
    const qsizetype imageAt = 28 + textLength;
    const int32_t imageLength = intAt(bytes, imageAt);
    EXPECT_EQ(intAt(bytes, imageAt + 4), 33); // the image mark's base block
    EXPECT_EQ(QByteArray(bytes.constData() + imageAt + 4, imageLength), definition.imageMark()->representData());
    // Nothing may sit between the image block and the 16-byte digest.
    ASSERT_EQ(bytes.size(), imageAt + 4 + imageLength + 16);
    EXPECT_EQ(bytes.right(16), md5Hash(bytes.left(bytes.size() - 16)));
}

TEST_F(WatermarkFile, EveryStoredFieldReadsBack)
{
    WatermarkWrapper saved;
    saved.setName(QStringLiteral("Signature \u00e9"));
    TextWatermark& text = *saved.textMark();
    text.enable = false;
    text.isLegacy = true; // written files are always the current layout
    text.opacity = 42.5;
    text.position = PositionBottomRight;
    text.unit = 1;
    text.xoffset = 12.25;
    text.yoffset = -3.5;
    text.text = QStringLiteral("\u00a9 {Year} Ann");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(23.5);
    font.setBold(true);
    font.setItalic(true);
    text.font = font;
    text.color = QColor(10, 20, 30, 40);
    // With these arguments the shadow is expected to read back with a size of 6.
    text.shadow = FrameShadow::shadowWithAngle(45, 3, 70, QColor(200, 0, 100, 255));
    ImageWatermark& image = *saved.imageMark();
    image.enable = true;
    image.opacity = 80;
    image.position = PositionMiddleLeft;
    image.unit = 0;
    image.xoffset = 7;
    image.yoffset = 9.75;
    image.scale = 37.5f;
    image.image = sampleImage();

    // Saving also records the path, clears isNew and switches the marks to the current layout.
    ASSERT_TRUE(saved.saveToFile(path(QStringLiteral("sig.wrk"))));
    EXPECT_FALSE(text.isLegacy);
    EXPECT_EQ(saved.filepath, path(QStringLiteral("sig.wrk")));
    EXPECT_FALSE(saved.isNew);

    const auto read = WatermarkWrapper::watermarkFromFile(path(QStringLiteral("sig.wrk")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), saved.name());
    EXPECT_EQ(read->filepath, path(QStringLiteral("sig.wrk")));
    EXPECT_FALSE(read->isNew);
    EXPECT_TRUE(read->isGood);
    const TextWatermark& t = *read->textMark();
    // Both marks report the format version they were read from, 20 here.
    EXPECT_EQ(t.version, 20);
    EXPECT_FALSE(t.enable);
    EXPECT_EQ(t.opacity, 42.5);
    EXPECT_EQ(t.position, PositionBottomRight);
    EXPECT_EQ(t.unit, 1);
    EXPECT_EQ(t.xoffset, 12.25);
    EXPECT_EQ(t.yoffset, -3.5);
    EXPECT_EQ(t.text, text.text);
    EXPECT_EQ(t.font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(t.font.pointSizeF(), 23.5);
    EXPECT_TRUE(t.font.bold());
    EXPECT_TRUE(t.font.italic());
    ASSERT_TRUE(t.color);
    EXPECT_EQ(t.color->rgba(), QColor(10, 20, 30, 40).rgba());
    EXPECT_EQ(t.shadow.angle, 45.0f);
    EXPECT_EQ(t.shadow.radius, 3.0f);
    EXPECT_EQ(t.shadow.opacity, 70.0f);
    EXPECT_EQ(t.shadow.size, 6.0f);
    ASSERT_TRUE(t.shadow.color);
    // Compared with alpha 255, which is also the alpha the shadow was given.
    EXPECT_EQ(t.shadow.color->rgba(), QColor(200, 0, 100).rgba());
    const ImageWatermark& i = *read->imageMark();
    EXPECT_EQ(i.version, 20);
    EXPECT_TRUE(i.enable);
    EXPECT_EQ(i.opacity, 80.0);
    EXPECT_EQ(i.position, PositionMiddleLeft);
    EXPECT_EQ(i.unit, 0);
    EXPECT_EQ(i.xoffset, 7.0);
    EXPECT_EQ(i.yoffset, 9.75);
    EXPECT_EQ(i.scale, 37.5f);
    expectSamePixels(i.image, sampleImage());
    // A successful save and read raise no alert prompt.
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

TEST_F(WatermarkFile, NoColourNoTextAndNoImageReadBackAsNone)
{
    WatermarkWrapper saved;
    // An absent colour and a null text are what get stored as empty fields.
    saved.textMark()->color.reset();
    saved.textMark()->text = QString();
    WatermarkWrapper read;
    read.textMark()->text = QStringLiteral("old");
    read.imageMark()->image = sampleImage();
    // Reads into a definition that already holds text and an image, to see which fields an empty
    // stored value overwrites.
    ASSERT_TRUE(read.fromData(saved.toData()));
    // The null text replaces "old".
    EXPECT_TRUE(read.textMark()->text.isNull());
    // Fields stored empty keep what the definition had.
    ASSERT_TRUE(read.textMark()->color);
    // Black is the colour a fresh definition starts with.
    EXPECT_EQ(*read.textMark()->color, QColor(Qt::black));
    // The stored image was empty, so the 3×2 sample image stays.
    EXPECT_EQ(read.imageMark()->image.size(), QSize(3, 2));
}

TEST_F(WatermarkFile, EveryChangedByteIsReportedAsCorruption)
{
    WatermarkWrapper saved;
    saved.setName(QStringLiteral("A"));
    const QByteArray good = saved.toData();
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray bad = good;
        // Flips one bit at every offset, digest bytes included; each change must be caught.
        bad[at] = char(bad[at] ^ 0x20);
        WatermarkWrapper read;
        // Collects the log messages written while it is in scope.
        qrvtest::MessageCapture log;
        EXPECT_FALSE(read.fromData(bad)) << at;
        EXPECT_TRUE(log.contains(QStringLiteral("File corrupted!"))) << at;
        // The name stays at its default, so nothing from a damaged file is applied.
        EXPECT_EQ(read.name(), QStringLiteral("New Watermark")) << at;
    }
}

TEST_F(WatermarkFile, ForeignOrMisleadingMagicIsRefused)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    };
    // The current magic followed by bytes that only the older layout could
    // read: the current reader runs out of bytes and nothing falls back.
    const QByteArray legacyLooking = withDigest(QByteArray("QRVWaterMark20") + QByteArray(12, '\0'));
    // Magic matching is exact and case-sensitive: "qrvwatermark20" is refused like a frame-set
    // file.
    const Case cases[] = {
        {"foreign", withDigest(QByteArray("QRVFrameSet\x14\x00\x00\x00", 15)), "Invalid format!"},
        {"lowerCase", withDigest(QByteArray("qrvwatermark20\x14\x00", 16)), "Invalid format!"},
        {"currentMagicOnly", legacyLooking, "2.0 version!"},
    };
    for (const Case& c : cases) {
        WatermarkWrapper read;
        qrvtest::MessageCapture log;
        EXPECT_FALSE(read.fromData(c.file)) << c.name;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.name;
        // A refused file leaves the marks in the current layout at version 0.
        EXPECT_FALSE(read.textMark()->isLegacy) << c.name;
        EXPECT_EQ(read.textMark()->version, 0) << c.name;
    }
    WatermarkWrapper read;
    // Empty input is refused by both entry points.
    EXPECT_FALSE(read.fromData(QByteArray()));
    EXPECT_FALSE(read.readFromFileVersion20Data(QByteArray()));
    // The current-layout reader does not take older files.
    const QByteArray older = legacyFile(10, "x", QByteArray(4, '\0'), QByteArray(4, '\0'));
    qrvtest::MessageCapture log;
    EXPECT_FALSE(read.readFromFileVersion20Data(older));
    // The refusal is silent, with no log message of any kind, while fromData accepts the same
    // bytes through the older layout.
    EXPECT_TRUE(log.all().isEmpty());
    EXPECT_TRUE(read.fromData(older));
}

TEST_F(WatermarkFile, OlderBaseBlocksAreReadByLengthAndVersion)
{
    struct Case {
        const char* name;
        int16_t version;
        bool doubles;
    };
    // Version 10 appears with both widths, so the width has to come from the base block's length
    // (21 or 33 bytes), not from the version alone.
    const Case cases[] = {
        {"version10Doubles", 10, true},
        {"version10Floats", 10, false},
        {"version11Floats", 11, false},
        {"version0Floats", 0, false},
    };
    for (const Case& c : cases) {
        // 0.1 tells a double from a float widened to double.
        const QByteArray base =
            c.doubles ? doubleBase(false, 0.1, 5, 1, 0.3, -0.7) : floatBase(false, 0.1f, 5, 1, 0.3f, -0.7f);
        // Expected values for float files are the floats widened to double, which differ from 0.1,
        // 0.3 and -0.7.
        const double opacity = c.doubles ? 0.1 : double(0.1f);
        const double x = c.doubles ? 0.3 : double(0.3f);
        const double y = c.doubles ? -0.7 : double(-0.7f);
        // Older text block: base block, text bytes, font archive, colour archive and shadow block,
        // each length-prefixed.
        StorageWriter text;
        text.appendDataWithLength(base);
        text.appendDataWithLength(QByteArrayLiteral("Hello \xc3\xa9"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(31);
        text.appendDataWithLength(archiveFont(font));
        text.appendDataWithLength(archiveColor(QColor(1, 2, 3, 4)));
        text.appendDataWithLength(frameShadowBlock(FrameShadow::shadowWithAngle(90, 2, 50, Qt::red)));
        // Older image block: base block, then a scale in the same width as the base block, then
        // the image bytes.
        StorageWriter image;
        image.appendDataWithLength(base);
        if (c.doubles)
            image.appendDouble(0.1);
        else
            image.appendFloat(0.1f);
        QByteArray png;
        {
            StorageWriter w;
            w.appendImage(sampleImage());
            // Keeps what follows appendImage's first four bytes, and appendDataWithLength then
            // gives those bytes their own length.
            png = w.data().mid(4);
        }
        image.appendDataWithLength(png);

        WatermarkWrapper read;
        ASSERT_TRUE(read.fromData(legacyFile(c.version, "Old \xc3\xa9", text.data(), image.data()))) << c.name;
        EXPECT_EQ(read.name(), QStringLiteral("Old \u00e9")) << c.name;
        for (const WatermarkBase* mark : {static_cast<const WatermarkBase*>(read.textMark().get()),
                                          static_cast<const WatermarkBase*>(read.imageMark().get())}) {
            EXPECT_EQ(mark->version, c.version) << c.name;
            // Files in the older layout leave the marks flagged as legacy.
            EXPECT_TRUE(mark->isLegacy) << c.name;
            EXPECT_FALSE(mark->enable) << c.name;
            EXPECT_EQ(mark->opacity, opacity) << c.name;
            EXPECT_EQ(mark->position, 5) << c.name;
            EXPECT_EQ(mark->unit, 1) << c.name;
            EXPECT_EQ(mark->xoffset, x) << c.name;
            EXPECT_EQ(mark->yoffset, y) << c.name;
        }
        const TextWatermark& t = *read.textMark();
        EXPECT_EQ(t.text, QStringLiteral("Hello \u00e9")) << c.name;
        EXPECT_EQ(t.font.family(), QStringLiteral("DejaVu Sans")) << c.name;
        EXPECT_EQ(t.font.pointSizeF(), 31.0) << c.name;
        ASSERT_TRUE(t.color);
        EXPECT_EQ(t.color->rgba(), QColor(1, 2, 3, 4).rgba()) << c.name;
        EXPECT_EQ(t.shadow.angle, 90.0f) << c.name;
        EXPECT_EQ(t.shadow.opacity, 50.0f) << c.name;
        // Both widths give 0.1f, since a double 0.1 narrowed to float equals 0.1f.
        EXPECT_EQ(read.imageMark()->scale, 0.1f) << c.name;
        expectSamePixels(read.imageMark()->image, sampleImage());
    }
}

TEST_F(WatermarkFile, OlderMarkWithoutBaseBlockIsLeftAsItWas)
{
    StorageWriter text;
    text.appendInt(0); // no base block: the rest of the block is not looked at
    text.appendDataWithLength(QByteArrayLiteral("ignored"));
    WatermarkWrapper read;
    TextWatermark& mark = *read.textMark();
    mark.text = QStringLiteral("kept");
    mark.opacity = 33;
    mark.position = 4;
    const QFont font = mark.font;
    // An empty image block and an empty name are both accepted.
    ASSERT_TRUE(read.fromData(legacyFile(10, "", text.data(), QByteArray())));
    EXPECT_EQ(mark.text, QStringLiteral("kept"));
    EXPECT_EQ(mark.opacity, 33.0);
    EXPECT_EQ(mark.position, 4);
    EXPECT_EQ(mark.font, font);
    // The colour keeps its black default as well.
    EXPECT_EQ(mark.color, std::optional<QColor>(QColor(Qt::black)));
    EXPECT_EQ(read.name(), QStringLiteral("New Watermark")); // no name stored
    // Reading in the older layout sets the legacy flag even though the mark's fields were skipped.
    EXPECT_TRUE(mark.isLegacy);
}

TEST_F(WatermarkFile, OlderFilesWithImpossibleLengthsFailCleanly)
{
    // Whole files: version 10, then the given ints (name length, text length,
    // image length) and bytes.
    auto file = [](std::initializer_list<int32_t> ints, const QByteArray& tail = {}) {
        StorageWriter w;
        w.appendShort(10);
        for (int32_t v : ints)
            w.appendInt(v);
        // The tail goes in raw with no length of its own, so each length above points past or
        // before the real bytes.
        return withDigest(QByteArray("QRVWaterMark") + w.data() + tail);
    };
    auto block = [](const std::function<void(StorageWriter&)>& write) {
        StorageWriter w;
        write(w);
        return w.data();
    };
    // A well-formed 21-byte float base block, so that parsing gets past it to the field under
    // test.
    const QByteArray base = floatBase(true, 50, 1, 0, 0, 0);
    auto withBase = [&](const std::function<void(StorageWriter&)>& rest) {
        return block([&](StorageWriter& w) {
            w.appendDataWithLength(base);
            rest(w);
        });
    };
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"nameTooLong", file({1000}, "abc")},
        {"nameNegative", file({-5}, "abc")},
        {"textTooLong", file({0, 1000}, "abc")},
        {"textNegative", file({0, -1})},
        {"imageTooLong", file({0, 0, 1000}, "abc")},
        {"imageNegative", file({0, 0, -4})},
        {"baseTooLong", legacyFile(10, "", block([](StorageWriter& w) { w.appendInt(100); }), {})},
        {"baseNegative", legacyFile(10, "", block([](StorageWriter& w) { w.appendInt(-1); }), {})},
        {"textFieldTooLong", legacyFile(10, "", withBase([](StorageWriter& w) {
                                            // A text field that claims 5 bytes when only 2 follow.
                                            w.appendInt(5);
                                            w.appendShort(0);
                                        }),
                                        {})},
        {"textFieldsMissing", legacyFile(10, "", withBase([](StorageWriter&) {}), {})},
        {"colourNegative", legacyFile(10, "", withBase([](StorageWriter& w) {
                                          // Text and font stored empty, then a colour length of
                                          // -3.
                                          w.appendInt(0);
                                          w.appendInt(0);
                                          w.appendInt(-3);
                                          w.appendInt(0);
                                      }),
                                      {})},
        {"shadowBlockCutShort", legacyFile(10, "", withBase([](StorageWriter& w) {
                                               w.appendInt(0); // text, font and colour stored empty
                                               w.appendInt(0);
                                               w.appendInt(0);
                                               w.appendInt(6); // angle and half the radius of a shadow
                                               w.appendFloat(45);
                                               w.appendShort(0);
                                           }),
                                           {})},
        {"scaleMissing", legacyFile(10, "", {}, withBase([](StorageWriter&) {}))},
        {"imageBytesNegative", legacyFile(10, "", {}, withBase([](StorageWriter& w) {
                                              // A scale is present, then an image length of -8.
                                              w.appendFloat(1);
                                              w.appendInt(-8);
                                          }))},
        {"imageBytesTooLong", legacyFile(10, "", {}, withBase([](StorageWriter& w) {
                                             w.appendFloat(1);
                                             // An image length of 9 with no bytes after it.
                                             w.appendInt(9);
                                         }))},
    };
    for (const auto& c : cases) {
        WatermarkWrapper read;
        read.textMark()->text = QStringLiteral("kept");
        // Each case fails and leaves the definition as it was: default name, the text "kept", not
        // legacy, and the image opacity still 0.
        EXPECT_FALSE(read.fromData(c.file)) << c.name;
        EXPECT_EQ(read.name(), QStringLiteral("New Watermark")) << c.name;
        EXPECT_EQ(read.textMark()->text, QStringLiteral("kept")) << c.name;
        EXPECT_FALSE(read.textMark()->isLegacy) << c.name;
        EXPECT_EQ(read.imageMark()->opacity, 0.0) << c.name;
    }
}

TEST_F(WatermarkFile, UnreadableFontArchiveFallsBackToTheFaceOrTheSystemFont)
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const struct {
        const char* name;
        const char* face;
        int32_t traits;
        QString family;
        bool bold;
        bool italic;
    } cases[] = {
        {"installedBold", "DejaVu Sans", 0x2, QStringLiteral("DejaVu Sans"), true, false},
        {"installedItalic", "DejaVu Sans", 0x1, QStringLiteral("DejaVu Sans"), false, true},
        {"unknownFace", "No Such Face 7Q", 0x3, system.family(), true, true},
        {"noFace", "", 0x0, system.family(), false, false},
    };
    // The skip comes after the cases are built because their expected families include DejaVu
    // Sans.
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    for (const auto& c : cases) {
        StorageWriter font;
        // A font block whose archive is unreadable, leaving only the point size, face name and
        // traits to rebuild the font from.
        font.appendFloat(17);
        font.appendString(QString::fromLatin1(c.face));
        font.appendInt(c.traits);
        font.appendDataWithLength(QByteArrayLiteral("not a font archive"));
        StorageWriter text;
        // A current-layout text block: a 33-byte base block, the text, the font block, then the
        // colour and shadow blocks.
        text.appendDataWithLength(doubleBase(true, 60, 2, 0, 1, 1));
        text.appendString(QStringLiteral("T"));
        text.appendDataWithLength(font.data());
        text.appendDataWithLength(QByteArray()); // colour and shadow stored empty
        text.appendDataWithLength(QByteArray());

        WatermarkWrapper read;
        // Captures, without checking them, the messages a fallback may write.
        qrvtest::MessageCapture quiet;
        // Preset so the empty colour and shadow blocks can be seen to keep what the definition
        // had.
        read.textMark()->color = QColor(Qt::green);
        read.textMark()->shadow.radius = 9;
        ASSERT_TRUE(read.fromData(currentFile(QStringLiteral("F"), text.data(), QByteArray()))) << c.name;
        const TextWatermark& t = *read.textMark();
        EXPECT_EQ(t.font.family(), c.family) << c.name;
        EXPECT_EQ(t.font.pointSizeF(), 17.0) << c.name;
        EXPECT_EQ(t.font.bold(), c.bold) << c.name;
        EXPECT_EQ(t.font.italic(), c.italic) << c.name;
        EXPECT_EQ(t.color, std::optional<QColor>(QColor(Qt::green))) << c.name;
        EXPECT_EQ(t.shadow.radius, 9.0f) << c.name;
        // Opacity comes from the base block even when the font block is unreadable.
        EXPECT_EQ(t.opacity, 60.0) << c.name;
    }
}

TEST_F(WatermarkFile, TruncatedFilesFailCleanly)
{
    WatermarkWrapper saved;
    saved.setName(QStringLiteral("Cut"));
    saved.textMark()->text = QStringLiteral("text");
    saved.imageMark()->image = sampleImage();
    const QByteArray full = saved.toData();
    // The file without its 16-byte digest.
    const QByteArray body = full.left(full.size() - 16);
    for (qsizetype n = 0; n < full.size(); ++n) {
        qrvtest::MessageCapture quiet;
        WatermarkWrapper read;
        // Every prefix is refused, from 0 bytes up to one byte short of the whole file.
        EXPECT_FALSE(read.fromData(full.left(n))) << n;
        // Cut short and given a fresh digest, so the reader itself must notice.
        if (n < body.size()) {
            EXPECT_FALSE(read.fromData(withDigest(body.left(n)))) << n;
        }
        // After both refusals the same definition still has its default name and a null text.
        EXPECT_EQ(read.name(), QStringLiteral("New Watermark")) << n;
        EXPECT_TRUE(read.textMark()->text.isNull()) << n;
    }
}

TEST_F(WatermarkFile, FailedSaveAndReadReportFailure)
{
    WatermarkWrapper definition;
    const QString missing = path(QStringLiteral("no/such/folder/a.wrk"));
    // Saving into folders that do not exist fails without creating them and raises exactly one
    // alert.
    EXPECT_FALSE(definition.saveToFile(missing));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no"))));
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().at(0).title, QStringLiteral("Error to write '%1'").arg(missing));

    // A missing file fails both through readFromFile and through watermarkFromFile, which returns
    // null.
    EXPECT_FALSE(definition.readFromFile(path(QStringLiteral("absent.wrk"))));
    EXPECT_EQ(WatermarkWrapper::watermarkFromFile(path(QStringLiteral("absent.wrk"))), nullptr);

    QFile damaged(path(QStringLiteral("damaged.wrk")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    QByteArray bytes = WatermarkWrapper().toData();
    // Byte 20 falls in the stored name, after the magic, format short and name length, so only the
    // digest check can catch the flip.
    bytes[20] = char(bytes[20] ^ 1);
    damaged.write(bytes);
    damaged.close();
    WatermarkWrapper fresh;
    EXPECT_FALSE(fresh.readFromFile(damaged.fileName()));
    // A failed read leaves the definition marked new and without a path.
    EXPECT_TRUE(fresh.isNew);
    EXPECT_TRUE(fresh.filepath.isEmpty());
    EXPECT_EQ(WatermarkWrapper::watermarkFromFile(damaged.fileName()), nullptr);

    // The same definition can still be saved after the failed read.
    ASSERT_TRUE(fresh.saveToFile(path(QStringLiteral("good.wrk"))));
    WatermarkWrapper current;
    // readFromFileVersion20 reads a current-layout file from disk and records its path.
    EXPECT_TRUE(current.readFromFileVersion20(path(QStringLiteral("good.wrk"))));
    EXPECT_EQ(current.filepath, path(QStringLiteral("good.wrk")));
    EXPECT_FALSE(current.isNew);
}

} // namespace
