// Frame set files (".frm"): exact leading bytes, every stored field back in
// order, and damaged, foreign, old and hostile files.
//
// With QRV_FUZZ_SEED_DIR set, the files these tests make are also written
// there as the fuzzers' starting corpus (see docs/fuzzing.md).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "frames/FrameSetFile.h"
#include "frames/PhotoFrame.h"
#include "watermark/StorageEncoding.h"

using namespace qrv;

namespace {

// Writes each generated file under QRV_FUZZ_SEED_DIR when that variable is set and skips
// otherwise; a folder or file that cannot be made is ignored and the test still runs.
void keepAsSeed(const QString& name, const QByteArray& data)
{
    const QString dir = qEnvironmentVariable("QRV_FUZZ_SEED_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(name + QStringLiteral(".frm")));
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// An opaque image whose every pixel differs from its neighbours.
QImage testImage(int w, int h, int seed)
{
    // The pixel is derived from x, y and seed, so two images made with different seeds differ. For
    // example, seed 1 at (1, 0) gives red 47, green 1 and blue 0, with alpha always 255.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba((x * 40 + seed * 7) % 256, (y * 60 + seed) % 256, (x * y * 13) % 256, 255));
    return image;
}

// Three layers whose every stored value differs from the others', so a
// swapped side, layer or field shows.
std::shared_ptr<PhotoFrame> richFrame()
{
    auto frame = std::make_shared<PhotoFrame>();
    // The non-ASCII character checks that names keep their encoding through the file.
    frame->setName(QStringLiteral("Gallery \u00e9dition"));
    frame->description = QStringLiteral("Three bands");
    // 3.25 is exact in a float, so the exact float comparisons later on cannot be thrown off by
    // rounding.
    frame->version = 3.25f;
    // The .250 seconds part checks that creation keeps its milliseconds and not just whole
    // seconds.
    frame->creation = QDateTime::fromString(QStringLiteral("2023-03-04T05:06:07.250Z"), Qt::ISODateWithMs);
    frame->authorName = QStringLiteral("A. Author");
    frame->authorEmail = QStringLiteral("a@example.org");
    frame->authorWebsite = QStringLiteral("https://example.org");
    frame->thumbnail = testImage(6, 4, 1);
    // Layer 1 alone has isExpand false, a missing right stroke colour and a texture. Layer 2 alone
    // has no fill colour.
    for (int i = 0; i < 3; ++i) {
        SingleFrame l = SingleFrame::newSingleFrame();
        l.isExpand = i != 1;
        // Side j is 0 to 3 in the order left, top, right, bottom, so margin is 10*(i+1)+j+0.25.
        // For example, layer 0 gives left 10.25, top 11.25 and right 12.25, and layer 2 gives
        // bottom 33.25, which the round-trip test checks.
        FrameEdge* sides[] = {&l.left, &l.top, &l.right, &l.bottom};
        for (int j = 0; j < 4; ++j) {
            FrameEdge& e = *sides[j];
            // A side is hidden when (i+j) is 0 or 3 modulo 3. That hides layer 0's left and
            // bottom, layer 1's right and layer 2's top.
            e.visible = (i + j) % 3 != 0;
            e.unit = (i + j) % 2;
            e.margin = float(10 * (i + 1) + j) + 0.25f;
            e.strokeWidth = 1.5f + float(i + j);
            e.strokeOpacity = 50.0f + float(i * 10 + j);
            // The alpha 200+j gives each side its own colour even where the other channels match.
            e.strokeColor = QColor(10 * i, 20 * j, 30, 200 + j);
        }
        if (i == 1)
            l.right.strokeColor = std::nullopt;
        l.fill.type = i % 2;
        l.fill.opacity = 40.0f + float(i);
        l.fill.color = i == 2 ? std::nullopt : std::optional<QColor>(QColor(i * 50, 100, 150, 255));
        // The texture path is set only to show that it is not stored; after reading, textureFile
        // is empty while the pixels remain.
        if (i == 1) {
            l.fill.texture = testImage(5, 4, 9);
            l.fill.textureFile = QStringLiteral("/somewhere/texture.png");
        }
        // The shadow angles come out as 45, 135 and 225 for layers 0, 1 and 2.
        l.shadow.angle = 90.0f * float(i) + 45.0f;
        l.shadow.radius = 3.0f + float(i);
        l.shadow.opacity = 60.0f - float(i);
        l.shadow.size = 6.0f + float(i);
        l.shadow.color = QColor(0, 0, i * 40, 255);
        frame->subFrames.append(l);
    }
    return frame;
}

// One default layer, no images: small enough to change every byte.
std::shared_ptr<PhotoFrame> smallFrame()
{
    // A file this small lets the corruption test flip every single byte instead of a sample.
    auto frame = std::make_shared<PhotoFrame>();
    frame->setName(QStringLiteral("Thin"));
    frame->subFrames.append(SingleFrame::newSingleFrame());
    return frame;
}

void expectSameImage(const QImage& a, const QImage& b, const char* what)
{
    // Both images must be null or both non-null. A failed ASSERT returns only from this helper,
    // which is why the null case returns by hand.
    ASSERT_EQ(a.isNull(), b.isNull()) << what;
    if (a.isNull())
        return;
    ASSERT_EQ(a.size(), b.size()) << what;
    // Both sides are converted to RGBA8888 first, so a reader that returns another pixel format
    // still compares equal.
    EXPECT_EQ(a.convertToFormat(QImage::Format_RGBA8888), b.convertToFormat(QImage::Format_RGBA8888)) << what;
}

std::optional<QRgb> rgba(const std::optional<QColor>& c)
{
    // Colours are compared by their RGBA value, so equal colours held in different colour specs
    // still match. Two missing colours compare equal.
    return c ? std::optional<QRgb>(c->rgba()) : std::nullopt;
}

void expectSameEdge(const FrameEdge& a, const FrameEdge& b)
{
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.margin, b.margin);
    EXPECT_EQ(a.strokeWidth, b.strokeWidth);
    EXPECT_EQ(a.strokeOpacity, b.strokeOpacity);
    EXPECT_EQ(rgba(a.strokeColor), rgba(b.strokeColor));
}

// Every field the file stores (textureFile is not stored).
void expectSameStored(const PhotoFrame& a, const PhotoFrame& b)
{
    // The uuid is part of what the file stores, so a round trip must keep it.
    EXPECT_EQ(a.uuid, b.uuid);
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.version, b.version);
    ASSERT_EQ(a.creation.has_value(), b.creation.has_value());
    if (a.creation) {
        // Creation is compared as milliseconds since the epoch, so differences in time-zone
        // representation do not count.
        EXPECT_EQ(a.creation->toMSecsSinceEpoch(), b.creation->toMSecsSinceEpoch());
    }
    EXPECT_EQ(a.authorName, b.authorName);
    EXPECT_EQ(a.authorEmail, b.authorEmail);
    EXPECT_EQ(a.authorWebsite, b.authorWebsite);
    expectSameImage(a.thumbnail, b.thumbnail, "thumbnail");
    // ASSERT stops here when the layer counts differ, before the loop can index past the shorter
    // list.
    ASSERT_EQ(a.subFrames.size(), b.subFrames.size());
    for (qsizetype i = 0; i < a.subFrames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "layer " << i);
        const SingleFrame& x = a.subFrames.at(i);
        const SingleFrame& y = b.subFrames.at(i);
        EXPECT_EQ(x.isExpand, y.isExpand);
        expectSameEdge(x.left, y.left);
        expectSameEdge(x.top, y.top);
        expectSameEdge(x.right, y.right);
        expectSameEdge(x.bottom, y.bottom);
        EXPECT_EQ(x.fill.type, y.fill.type);
        EXPECT_EQ(x.fill.opacity, y.fill.opacity);
        EXPECT_EQ(rgba(x.fill.color), rgba(y.fill.color));
        expectSameImage(x.fill.texture, y.fill.texture, "texture");
        EXPECT_EQ(x.shadow.angle, y.shadow.angle);
        EXPECT_EQ(x.shadow.radius, y.shadow.radius);
        EXPECT_EQ(x.shadow.opacity, y.shadow.opacity);
        EXPECT_EQ(x.shadow.size, y.shadow.size);
        EXPECT_EQ(rgba(x.shadow.color), rgba(y.shadow.color));
    }
}

QByteArray withDigest(QByteArray body)
{
    // The MD5 digest of everything before it, including the magic, is appended as the file's last
    // 16 bytes.
    body.append(md5Hash(body));
    return body;
}

QByteArray bodyOf(const QByteArray& file)
{
    // Drops the 16 digest bytes so the body can be changed and given a fresh digest.
    return file.left(file.size() - 16);
}

// A frame set file written field by field: the given format, a uuid field
// only when asked, and `count` followed by the given layer blocks.
QByteArray handMadeFile(int32_t format, bool withUuid, int32_t count, const QList<QByteArray>& layers)
{
    // Writes fields in the order the reader expects: the format, the optional uuid, then version
    // 2.0, creation, "Hand made" as name, an empty string, "Maker" as authorName, two empty
    // strings and a null thumbnail.
    StorageWriter w;
    w.appendInt(format);
    if (withUuid)
        w.appendString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    w.appendFloat(2.0f);
    // 86400000 ms is exactly one day after the epoch, in UTC; the format-10 test reads it back as
    // that number.
    w.appendDate(QDateTime::fromMSecsSinceEpoch(86400000, Qt::UTC));
    w.appendString(QStringLiteral("Hand made"));
    w.appendString(QString());
    w.appendString(QStringLiteral("Maker"));
    w.appendString(QString());
    w.appendString(QString());
    w.appendImage(QImage());
    // The count is written as given, even when it disagrees with the number of blocks, so the
    // layer-count cases can lie about it.
    w.appendInt(count);
    for (const QByteArray& l : layers)
        w.appendDataWithLength(l);
    return withDigest(QByteArray("QRVFrameSet") + w.data());
}

// A frame whose single layer marks "untouched" for the failure tests.
PhotoFrame sentinelFrame()
{
    // The 777 margin is a value no file written here holds. If a failed read still reads 777 and
    // "Sentinel", nothing was committed.
    PhotoFrame f;
    f.setName(QStringLiteral("Sentinel"));
    SingleFrame l;
    l.left.margin = 777.0f;
    f.subFrames = {l};
    return f;
}

void expectUntouched(const PhotoFrame& f)
{
    EXPECT_EQ(f.name(), QStringLiteral("Sentinel"));
    ASSERT_EQ(f.subFrames.size(), 1);
    EXPECT_EQ(f.subFrames.at(0).left.margin, 777.0f);
}

TEST(FrameSetFile, StartsWithMagicFormatAndUuid)
{
    const auto frame = richFrame();
    const QByteArray data = frame->toData();
    keepAsSeed(QStringLiteral("rich"), data);
    ASSERT_GT(data.size(), 11 + 4 + 4 + 36);
    // These are the 11 magic bytes that open every frame set file.
    EXPECT_EQ(data.left(11).toHex(' '), QByteArray("51 52 56 46 72 61 6d 65 53 65 74"));
    // The format as a little-endian int32: 0x14 is 20.
    EXPECT_EQ(data.mid(11, 4).toHex(' '), QByteArray("14 00 00 00"));
    // The uuid string's length as a little-endian int32: 0x24 is 36, the size asserted just below.
    EXPECT_EQ(data.mid(15, 4).toHex(' '), QByteArray("24 00 00 00"));
    ASSERT_EQ(frame->uuid.size(), 36);
    EXPECT_EQ(data.mid(19, 36), frame->uuid.toLatin1());
    // The digest at the end must verify over everything written before it.
    EXPECT_TRUE(hasValidDigest(data));
}

TEST(FrameSetFile, SavedFrameReadsBackWithEveryStoredField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gallery.frm"));
    const auto frame = richFrame();
    // A successful save records the path and clears isNew. A file read back from that path has the
    // same state.
    ASSERT_TRUE(frame->saveToFile(path));
    EXPECT_EQ(frame->filepath, path);
    EXPECT_FALSE(frame->isNew);

    const auto back = PhotoFrame::photoFrameFromFile(path);
    ASSERT_TRUE(back);
    expectSameStored(*frame, *back);
    EXPECT_EQ(back->filepath, path);
    EXPECT_FALSE(back->isNew);
    // The texture came back as pixels; where it came from is not stored.
    EXPECT_TRUE(back->subFrames.at(1).fill.textureFile.isEmpty());
    EXPECT_FALSE(back->subFrames.at(1).fill.texture.isNull());
    // Side and layer order, spelled out.
    EXPECT_EQ(back->subFrames.at(0).left.margin, 10.25f);
    EXPECT_EQ(back->subFrames.at(0).top.margin, 11.25f);
    EXPECT_EQ(back->subFrames.at(0).right.margin, 12.25f);
    EXPECT_EQ(back->subFrames.at(2).bottom.margin, 33.25f);

    // Reading replaces the layers a frame had; writing again gives the same bytes.
    PhotoFrame other = sentinelFrame();
    // The sentinel's single layer must be gone afterwards, since expectSameStored requires exactly
    // three.
    ASSERT_TRUE(other.fromData(frame->toData()));
    expectSameStored(*frame, other);
    // The bytes are identical, uuid and digest included, so nothing is lost or reordered on the
    // second write.
    EXPECT_EQ(back->toData(), frame->toData());
}

TEST(FrameSetFile, EmptyFieldsReadBackAsNone)
{
    PhotoFrame frame;
    // An empty name is written; it reads back as a null string, so empty and null are not told
    // apart in the file.
    frame.setName(QStringLiteral(""));
    frame.description = QString();
    frame.creation = std::nullopt;
    SingleFrame l;
    l.left.strokeColor = std::nullopt;
    l.fill.color = std::nullopt;
    l.shadow.color = std::nullopt;
    frame.subFrames = {l};
    const QByteArray data = frame.toData();
    keepAsSeed(QStringLiteral("empty-fields"), data);
    PhotoFrame back;
    // creation is set beforehand, so reading must clear it rather than leave the old value when
    // the file has none.
    back.creation = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(back.fromData(data));
    EXPECT_TRUE(back.name().isNull());
    EXPECT_TRUE(back.description.isNull());
    EXPECT_FALSE(back.creation.has_value());
    EXPECT_TRUE(back.thumbnail.isNull());
    ASSERT_EQ(back.subFrames.size(), 1);
    EXPECT_FALSE(back.subFrames.at(0).left.strokeColor.has_value());
    EXPECT_FALSE(back.subFrames.at(0).fill.color.has_value());
    EXPECT_FALSE(back.subFrames.at(0).shadow.color.has_value());
    EXPECT_TRUE(back.subFrames.at(0).fill.texture.isNull());
}

TEST(FrameSetFile, ReadingAFillKeepsItsTextureFile)
{
    FrameFill stored = FrameFill::fillWithColor(Qt::red);
    stored.texture = testImage(3, 3, 2);
    stored.textureFile = QStringLiteral("/elsewhere/not-stored.png");
    FrameFill fill;
    fill.textureFile = QStringLiteral("/kept/in/memory.png");
    // A fill block has no texture path, so reading leaves the target's own textureFile alone and
    // does not take the stored fill's path.
    ASSERT_TRUE(readFrameFillBlock(frameFillBlock(stored), &fill));
    EXPECT_EQ(fill.textureFile, QStringLiteral("/kept/in/memory.png"));
    EXPECT_EQ(fill.texture.size(), QSize(3, 3));
    EXPECT_EQ(rgba(fill.color), rgba(QColor(Qt::red)));
}

TEST(FrameSetFile, EveryChangedByteIsReportedAsCorruption)
{
    struct Case {
        const char* name;
        std::shared_ptr<PhotoFrame> frame;
        qsizetype stride;
    };
    // The small frame flips every byte. The rich frame flips every 37th byte, starting at byte 0.
    const Case cases[] = {{"small", smallFrame(), 1}, {"rich", richFrame(), 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = c.frame->toData();
        keepAsSeed(QLatin1String(c.name), data);
        for (qsizetype i = 0; i < data.size(); i += c.stride) {
            QByteArray changed = data;
            // XOR with 0x5A always changes the byte. Because bytes in the magic and the digest
            // also give "File Corrupted!", the digest is checked before the magic.
            changed[i] = char(changed[i] ^ 0x5A);
            qrvtest::MessageCapture log;
            PhotoFrame f = sentinelFrame();
            ASSERT_FALSE(f.fromData(changed)) << "byte " << i;
            EXPECT_TRUE(log.contains(QStringLiteral("File Corrupted!"))) << "byte " << i;
            expectUntouched(f);
        }
    }
}

TEST(FrameSetFile, ForeignMagicIsNotAFrameSet)
{
    const QByteArray data = smallFrame()->toData();
    // The magic is swapped and the digest recomputed, so the digest check passes and the magic
    // check is what fails.
    const QByteArray foreign = withDigest(QByteArray("QRVWatermrk") + bodyOf(data).mid(11));
    qrvtest::MessageCapture log;
    PhotoFrame f = sentinelFrame();
    EXPECT_FALSE(f.fromData(foreign));
    EXPECT_EQ(log.all(), QStringList{QStringLiteral("Invalid frame file format!")});
    expectUntouched(f);
    // Shorter than the magic itself.
    log.clear();
    // Eight bytes plus a valid digest are shorter than the 11-byte magic; this gives the same
    // single message, not a corruption report.
    EXPECT_FALSE(f.fromData(withDigest(QByteArray("QRVFrame"))));
    EXPECT_EQ(log.all(), QStringList{QStringLiteral("Invalid frame file format!")});
}

TEST(FrameSetFile, UnknownFormatsFailSilently)
{
    // 11 and 21 sit just beside the known formats 10 and 20. Each one fails with no message at
    // all, unlike corruption or a foreign magic.
    for (int32_t format : {99, 0, -1, 11, 21, INT_MAX}) {
        SCOPED_TRACE(format);
        const QByteArray file = handMadeFile(format, true, 1, {singleFrameBlock(SingleFrame())});
        qrvtest::MessageCapture log;
        PhotoFrame f = sentinelFrame();
        EXPECT_FALSE(f.fromData(file));
        EXPECT_TRUE(log.all().isEmpty()) << log.all().join(QLatin1Char('|')).toStdString();
        expectUntouched(f);
    }
}

TEST(FrameSetFile, FormatTenLoadsKeepsItsOwnUuidAndIsSavedAsTwenty)
{
    // Old files stored true as 2, 4 or 8: a layer block made by hand with
    // such bytes for isExpand and the sides' visibility.
    SingleFrame layer;
    layer.left.margin = 3.0f;
    layer.bottom.margin = 4.0f;
    QByteArray block = singleFrameBlock(layer);
    // A layer block starts with isExpand, written as 1 for true.
    ASSERT_EQ(block.at(0), char(1));
    block[0] = 8;
    // Offset 5 works only because the left side is itself a length-prefixed block whose first byte
    // is visible.
    const int firstEdgeVisible = 1 + 4; // after isExpand and the left side's length
    ASSERT_EQ(block.at(firstEdgeVisible), char(1));
    block[firstEdgeVisible] = 2;
    // Format 10 files have no uuid field, so handMadeFile leaves it out.
    const QByteArray old = handMadeFile(kFrameSetFormatNoUuid, false, 1, {block});
    keepAsSeed(QStringLiteral("format10"), old);

    PhotoFrame f;
    // A new PhotoFrame already has a uuid. A format-10 file has none to give, so reading keeps
    // this one.
    const QString ownUuid = f.uuid;
    ASSERT_TRUE(f.fromData(old));
    EXPECT_EQ(f.uuid, ownUuid);
    EXPECT_EQ(f.name(), QStringLiteral("Hand made"));
    EXPECT_EQ(f.authorName, QStringLiteral("Maker"));
    EXPECT_EQ(f.version, 2.0f);
    ASSERT_TRUE(f.creation.has_value());
    EXPECT_EQ(f.creation->toMSecsSinceEpoch(), 86400000);
    ASSERT_EQ(f.subFrames.size(), 1);
    // The old true bytes 8 and 2 must both read as true.
    EXPECT_TRUE(f.subFrames.at(0).isExpand);
    EXPECT_TRUE(f.subFrames.at(0).left.visible);
    EXPECT_EQ(f.subFrames.at(0).left.margin, 3.0f);
    EXPECT_EQ(f.subFrames.at(0).bottom.margin, 4.0f);

    const QByteArray again = f.toData();
    // Writing again always uses format 20 (0x14), which now stores the kept uuid.
    EXPECT_EQ(again.mid(11, 4).toHex(' '), QByteArray("14 00 00 00"));
    PhotoFrame g;
    ASSERT_TRUE(g.fromData(again));
    EXPECT_EQ(g.uuid, ownUuid);

    // A format 20 file's uuid replaces the reader's own.
    ASSERT_TRUE(f.fromData(handMadeFile(kFrameSetFormat, true, 0, {})));
    EXPECT_EQ(f.uuid, QStringLiteral("11111111-2222-3333-4444-555555555555"));
}

TEST(FrameSetFile, TruncatedFilesFailCleanly)
{
    const QByteArray data = richFrame()->toData();
    const QByteArray body = bodyOf(data);
    // Tries every prefix of the file. Prefixes as long as the whole body are skipped for the
    // re-digested form, since that form would be the complete valid file.
    for (qsizetype n = 0; n < data.size(); ++n) {
        PhotoFrame f = sentinelFrame();
        // As cut off, and as cut off with a digest that matches what is left,
        // so each field's own bounds check is reached.
        EXPECT_FALSE(f.fromData(data.left(n))) << n;
        if (n < body.size()) {
            EXPECT_FALSE(f.fromData(withDigest(body.left(n)))) << n;
        }
        expectUntouched(f);
        // Stops at the first failing length so one fault is reported once rather than once per
        // remaining prefix.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(FrameSetFile, LayerCounts)
{
    const QByteArray layer = singleFrameBlock(SingleFrame());
    struct Case {
        const char* name;
        int32_t count;
        QList<QByteArray> blocks;
        bool ok;
        qsizetype layers;
    };
    // A negative count, INT_MIN included, reads as zero layers and succeeds. Fewer blocks than
    // counted, a huge count, one 500-byte zero block, a block one byte short, or a length prefix
    // larger than what is left all fail.
    const Case cases[] = {
        {"none", 0, {}, true, 0},
        {"negativeReadsNone", -1, {}, true, 0},
        {"mostNegative", INT_MIN, {}, true, 0},
        {"two", 2, {layer, layer}, true, 2},
        {"fewerBlocksThanCounted", 2, {layer}, false, 0},
        {"hostileCount", INT_MAX, {layer}, false, 0},
        {"countFitsTheBytesButNotTheBlocks", 2, {QByteArray(500, '\0')}, false, 0},
        {"shortBlock", 1, {layer.left(layer.size() - 1)}, false, 0},
        {"hostileBlockLength", 1, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = handMadeFile(kFrameSetFormat, true, c.count, c.blocks);
        if (QByteArray(c.name) == "hostileBlockLength")
            file = withDigest(bodyOf(file) + QByteArray::fromHex("FFFFFF7F") + layer);
        keepAsSeed(QStringLiteral("count-") + QLatin1String(c.name), file);
        PhotoFrame f = sentinelFrame();
        EXPECT_EQ(f.fromData(file), c.ok);
        if (c.ok) {
            EXPECT_EQ(f.subFrames.size(), c.layers);
        } else {
            // Every failing case must leave the sentinel whole, so layers are committed only after
            // the whole file parses.
            expectUntouched(f);
        }
    }
}

TEST(FrameSetFile, FailedSaveStillTakesThePathAndFailedReadDoesNot)
{
    // Alerts are scripted, so errors are recorded as prompts that the test can count instead of
    // shown.
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    AlertController::setController(alerts);
    QTemporaryDir dir;
    // QTemporaryDir does not create missing-folder, so both writing and reading this path fail.
    const QString unwritable = dir.filePath(QStringLiteral("missing-folder/frame.frm"));
    auto frame = smallFrame();
    // The save fails, yet the path and the cleared isNew are kept.
    EXPECT_FALSE(frame->saveToFile(unwritable));
    EXPECT_EQ(frame->filepath, unwritable);
    EXPECT_FALSE(frame->isNew);
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().at(0).title, QStringLiteral("Error to write '%1'").arg(unwritable));

    PhotoFrame f = sentinelFrame();
    f.filepath = QStringLiteral("before");
    // A failed read leaves filepath as it was, keeps the frame new and adds one read-error prompt.
    EXPECT_FALSE(f.readFromFile(unwritable));
    EXPECT_EQ(f.filepath, QStringLiteral("before"));
    EXPECT_TRUE(f.isNew);
    ASSERT_EQ(alerts->prompts().size(), 2);
    EXPECT_EQ(alerts->prompts().at(1).title, QStringLiteral("Error to read '%1'").arg(unwritable));
    EXPECT_EQ(PhotoFrame::photoFrameFromFile(unwritable), nullptr);
    // Removes the scripted controller so later tests do not write into it.
    AlertController::setController(nullptr);
}

} // namespace
