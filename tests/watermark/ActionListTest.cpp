// The action list's persistence: the list remembered in the preferences,
// presets (current and property-list ones), the bundled definitions of a new
// installation, and the watermark library's saving and loading.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "MessageCapture.h"
#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "platform/PreferencesStore.h"
#include "watermark/ActionList.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

using namespace qrv;

namespace {

using ActionPtr = std::shared_ptr<Action>;

// Appends the 16-byte MD5 digest of the bytes to their end. The preset checks below expect this
// trailer on every binary preset.
QByteArray withDigest(QByteArray bytes)
{
    bytes.append(md5Hash(bytes));
    return bytes;
}

// Each test gets its own home folder, so the program's data folder (under
// Qt's test-mode data location) is private to it.
class ActionList : public ::testing::Test {
protected:
    // Same isolation as the frame tests, applied to the shared watermark list.
    void SetUp() override
    {
        AlertController::setController(alerts);
        availableWatermarks().clear();
        watermarksDir = Converter::WatermarksDirectory();
        framesDir = Converter::FramesDirectory();
        ASSERT_FALSE(watermarksDir.isEmpty());
        ASSERT_TRUE(watermarksDir.startsWith(home.path()));
    }
    void TearDown() override
    {
        availableWatermarks().clear();
        AlertController::setController(nullptr);
    }

    // Builds a watermark with the given name and the given text in its text mark.
    static std::shared_ptr<WatermarkWrapper> watermark(const QString& name, const QString& text = {})
    {
        auto w = std::make_shared<WatermarkWrapper>();
        w->setName(name);
        w->textMark()->text = text;
        return w;
    }
    static std::shared_ptr<PhotoFrame> frame(const QString& name)
    {
        auto f = std::make_shared<PhotoFrame>();
        f->setName(name);
        f->subFrames.append(SingleFrame::newSingleFrame());
        return f;
    }
    QString inWatermarks(const QString& name) const { return QDir(watermarksDir).filePath(name); }
    QString inFrames(const QString& name) const { return QDir(framesDir).filePath(name); }
    // A path in the private home, outside both the watermarks and frames folders.
    QString scratch(const QString& name) const { return QDir(home.path()).filePath(name); }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Opening write-only replaces any earlier content, so a path can be rewritten case after
        // case.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A list holding one sentinel action, to see whether a load replaced it.
    static QList<ActionPtr> sentinelList() { return {watermark(QStringLiteral("sentinel"))}; }

    qrvtest::PrivateHome home;
    QString watermarksDir;
    QString framesDir;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    // The settings object reads the same in-memory store, so values the tests put in the store are
    // the ones it loads.
    std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
    Settings settings{store};
};

// "enabled|className|name" for each action, to compare lists in one line.
QStringList describe(const QList<ActionPtr>& actions)
{
    QStringList out;
    for (const ActionPtr& a : actions)
        out << QStringLiteral("%1|%2|%3").arg(a->enabled() ? "on" : "off", a->className(), a->name());
    return out;
}

TEST(ActionKinds, StoredClassNamesMakeTheirKinds)
{
    // Exactly two class names map to an action, and the match is case-sensitive: "photoframe", an
    // empty name and any other name give null.
    EXPECT_EQ(makeAction(QStringLiteral("WatermarkWrapper"))->className(), QStringLiteral("WatermarkWrapper"));
    EXPECT_EQ(makeAction(QStringLiteral("PhotoFrame"))->className(), QStringLiteral("PhotoFrame"));
    for (const char* other : {"", "photoframe", "Watermark", "NSObject"})
        EXPECT_EQ(makeAction(QString::fromLatin1(other)), nullptr) << other;
}

TEST_F(ActionList, LastUsedActionsRoundTripThroughTheirFiles)
{
    const auto f = frame(QStringLiteral("Gold"));
    ASSERT_TRUE(f->saveToFile(inFrames(QStringLiteral("gold.frm"))));
    // The frame file was written while enabled. It loads back as "off", so the flag comes from the
    // preferences entry and not from the file.
    f->setEnabled(false);
    const auto w = watermark(QStringLiteral("Sig"), QStringLiteral("by me"));
    ASSERT_TRUE(saveWatermark(w));
    // This watermark was never saved and has no file. Its entry holds only the enabled flag, and
    // on loading it is dropped.
    const auto unsaved = watermark(QStringLiteral("Unsaved"));
    saveActionsPreferences({f, w, unsaved}, *store);

    // Each action is stored under "LastUsedActions" as a map with its enabled flag, file path and
    // class name.
    const QVariantList stored = store->value(QStringLiteral("LastUsedActions")).toList();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).toMap(), (QVariantMap{{QStringLiteral("enabled"), false},
                                                 {QStringLiteral("path"), inFrames(QStringLiteral("gold.frm"))},
                                                 {QStringLiteral("className"), QStringLiteral("PhotoFrame")}}));
    EXPECT_EQ(stored.at(1).toMap().value(QStringLiteral("path")).toString(), inWatermarks(QStringLiteral("Sig.wrk")));
    EXPECT_EQ(stored.at(2).toMap(), (QVariantMap{{QStringLiteral("enabled"), true}}));

    QList<ActionPtr> loaded = sentinelList();
    // A load that reads any entry replaces the whole list, sentinel included.
    loadActionsPreferences(loaded, settings);
    EXPECT_EQ(describe(loaded),
              (QStringList{QStringLiteral("off|PhotoFrame|Gold"), QStringLiteral("on|WatermarkWrapper|Sig")}));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_NE(loaded.at(1), w) << "entries are read into new objects";
    EXPECT_EQ(loaded.at(1)->actionFilePath(), w->filepath);
    EXPECT_EQ(std::static_pointer_cast<WatermarkWrapper>(loaded.at(1))->textMark()->text, QStringLiteral("by me"));
    // A successful load also clears the new-installation flag.
    EXPECT_FALSE(settings.newInstallation());
}

TEST_F(ActionList, RelativeEntriesAreFoundInTheDataFolder)
{
    ASSERT_TRUE(watermark(QStringLiteral("Rel"))->saveToFile(inWatermarks(QStringLiteral("rel.wrk"))));
    // With "relativePath" set, the path is resolved against the program's data folder, the folder
    // that holds "watermarks".
    store->setValue(QStringLiteral("LastUsedActions"),
                    QVariantList{QVariantMap{{QStringLiteral("enabled"), false},
                                             {QStringLiteral("className"), QStringLiteral("WatermarkWrapper")},
                                             {QStringLiteral("path"), QStringLiteral("watermarks/rel.wrk")},
                                             {QStringLiteral("relativePath"), true}}});
    QList<ActionPtr> loaded;
    loadActionsPreferences(loaded, settings);
    EXPECT_EQ(describe(loaded), QStringList{QStringLiteral("off|WatermarkWrapper|Rel")});
}

TEST_F(ActionList, EntriesThatReadNothingLeaveTheListAsItWas)
{
    const auto gone = watermark(QStringLiteral("Gone"));
    ASSERT_TRUE(saveWatermark(gone));
    const auto f = frame(QStringLiteral("F"));
    ASSERT_TRUE(f->saveToFile(inFrames(QStringLiteral("f.frm"))));
    saveActionsPreferences({gone, f}, *store);
    // Deleting the files after saving the preferences leaves entries that point at nothing.
    ASSERT_TRUE(QFile::remove(gone->filepath));
    ASSERT_TRUE(QFile::remove(f->filepath));
    // Starts like a watermark file but cannot be read.
    writeFile(inWatermarks(QStringLiteral("broken.wrk")), "QRVWaterMark20 broken");

    // Each case stores a different "LastUsedActions" value. None of them reads an action: missing
    // files, an unknown class, an unreadable file, an entry with no path, an empty list, and no
    // key at all.
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"deletedFiles", store->value(QStringLiteral("LastUsedActions"))},
        {"unknownClass", QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("Paper")},
                                                  {QStringLiteral("path"), inWatermarks(QStringLiteral("x.wrk"))}}}},
        {"brokenFile", QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("WatermarkWrapper")},
                                                {QStringLiteral("path"), inWatermarks(QStringLiteral("broken.wrk"))}}}},
        {"noPath", QVariantList{QVariantMap{{QStringLiteral("enabled"), true}}}},
        {"empty", QVariantList{}},
        {"absent", QVariant()},
    };
    for (const auto& c : cases) {
        // An invalid QVariant marks the case where the key is removed from the store entirely.
        if (c.value.isValid())
            store->setValue(QStringLiteral("LastUsedActions"), c.value);
        else
            store->remove(QStringLiteral("LastUsedActions"));
        QList<ActionPtr> list = sentinelList();
        const ActionPtr sentinel = list.at(0);
        loadActionsPreferences(list, settings);
        // When nothing is read, the list keeps its single sentinel object, not a copy of it.
        ASSERT_EQ(list.size(), 1) << c.name;
        EXPECT_EQ(list.at(0), sentinel) << c.name;
    }
}

TEST_F(ActionList, NewInstallationCreatesTheFoldersAndInstallsTheBundledDefinitions)
{
    // The bundled list: one watermark, and entries that must not be followed.
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    ASSERT_TRUE(
        watermark(QStringLiteral("Bundled"))->saveToFile(QDir(bundle.path()).filePath(QStringLiteral("b.wrk"))));
    // The first entry is valid. The next two would place a file outside the named folder, through
    // ".." as the folder or "../" in the name. The last names a file that is not in the bundle.
    writeFile(QDir(bundle.path()).filePath(QStringLiteral("copydefaults.plist")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\"><array>"
              "<dict><key>folder</key><string>watermarks</string><key>name</key><string>b.wrk</string></dict>"
              "<dict><key>folder</key><string>..</string><key>name</key><string>b.wrk</string></dict>"
              "<dict><key>folder</key><string>frames</string><key>name</key><string>../b.wrk</string></dict>"
              "<dict><key>folder</key><string>frames</string><key>name</key><string>none.frm</string></dict>"
              "</array></plist>");
    // An existing file with the same name is replaced by the bundled copy, as the name check below
    // shows.
    writeFile(inWatermarks(QStringLiteral("b.wrk")), "an older copy");

    installDefaultDefinitions(QDir(bundle.path()).filePath(QStringLiteral("copydefaults.plist")));
    const auto installed = WatermarkWrapper::watermarkFromFile(inWatermarks(QStringLiteral("b.wrk")));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->name(), QStringLiteral("Bundled"));
    // The installed copy must be writable, so later saves can overwrite it.
    EXPECT_TRUE(QFileInfo(inWatermarks(QStringLiteral("b.wrk"))).isWritable());
    // Neither escaping entry wrote b.wrk into the folder above the program's data folder, and the
    // missing source created no none.frm.
    EXPECT_FALSE(QFileInfo::exists(QDir(Converter::AppSupportDirectory()).filePath(QStringLiteral("b.wrk"))));
    EXPECT_FALSE(QFileInfo::exists(inFrames(QStringLiteral("none.frm"))));
    // A missing list installs nothing and says nothing.
    installDefaultDefinitions(QDir(bundle.path()).filePath(QStringLiteral("absent.plist")));

    // Loading on a new installation recreates missing folders and clears the flag.
    ASSERT_TRUE(QDir(Converter::MyAppSupportDirectory()).removeRecursively());
    ASSERT_TRUE(settings.newInstallation());
    QList<ActionPtr> list = sentinelList();
    loadActionsPreferences(list, settings);
    EXPECT_FALSE(settings.newInstallation());
    EXPECT_TRUE(QFileInfo(watermarksDir).isDir());
    EXPECT_TRUE(QFileInfo(framesDir).isDir());
    // Nothing is remembered yet, so the list keeps its sentinel.
    EXPECT_EQ(describe(list), QStringList{QStringLiteral("on|WatermarkWrapper|sentinel")});
    // None of these steps raised an alert, including the missing bundle list.
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// ---- presets ----

TEST_F(ActionList, PresetsRoundTripWithEnabledFlags)
{
    const auto a = watermark(QStringLiteral("A"), QStringLiteral("first"));
    const auto b = frame(QStringLiteral("B"));
    b->setEnabled(false);
    const auto c = watermark(QStringLiteral("C"));
    c->setEnabled(false);
    const QString path = scratch(QStringLiteral("p.acp"));
    // Writes the three actions in order, each with its own enabled flag.
    ASSERT_TRUE(savePresentsTo({a, b, c}, path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A preset starts with the 7-byte "~acp!!!" magic, then two 4-byte little-endian integers: 10
    // (0x0a 00 00 00) and the entry count, 3 (03 00 00 00).
    EXPECT_EQ(bytes.left(15), QByteArray("~acp!!!\x0a\x00\x00\x00\x03\x00\x00\x00", 15));
    // The last 16 bytes are the MD5 digest of everything before them.
    EXPECT_EQ(bytes.right(16), md5Hash(bytes.left(bytes.size() - 16)));

    QList<ActionPtr> list = sentinelList();
    ASSERT_TRUE(loadPresents(path, list));
    EXPECT_EQ(describe(list), (QStringList{QStringLiteral("on|WatermarkWrapper|A"), QStringLiteral("off|PhotoFrame|B"),
                                           QStringLiteral("off|WatermarkWrapper|C")}));
    EXPECT_EQ(std::static_pointer_cast<WatermarkWrapper>(list.at(0))->textMark()->text, QStringLiteral("first"));
    // The frame's single sub-frame survives the round trip.
    EXPECT_EQ(std::static_pointer_cast<PhotoFrame>(list.at(1))->subFrames.size(), 1);

    // A save into a folder that does not exist returns false and raises no alert.
    EXPECT_FALSE(savePresentsTo({a}, scratch(QStringLiteral("missing/p.acp"))));
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// A preset built entry by entry: enabled flag, class name and block.
struct Entry {
    bool enabled;
    QString className;
    QByteArray block;
};

// Follows the layout checked above: version 10, an entry count, then for each entry a bool, a
// class name and a length-prefixed block, with the magic in front and the digest at the end. The
// count can be overridden so that it disagrees with the entries.
QByteArray presetBytes(const QList<Entry>& entries, std::optional<int32_t> count = std::nullopt)
{
    StorageWriter w;
    w.appendInt(10);
    w.appendInt(count.value_or(int32_t(entries.size())));
    for (const Entry& e : entries) {
        w.appendBool(e.enabled);
        w.appendString(e.className);
        w.appendDataWithLength(e.block);
    }
    return withDigest(QByteArray("~acp!!!") + w.data());
}

TEST_F(ActionList, PresetEntriesThatDoNotReadAreSkippedOrEndTheList)
{
    const QString wrk = QStringLiteral("WatermarkWrapper");
    const QByteArray one = watermark(QStringLiteral("One"))->toData();
    const QByteArray three = frame(QStringLiteral("Three"))->toData();
    QByteArray damaged = watermark(QStringLiteral("Two"))->toData();
    // Flips the lowest bit of byte 30 in the watermark's data, so the block no longer passes its
    // own check when read.
    damaged[30] = char(damaged[30] ^ 1);
    // An unknown or empty class name ends the list but keeps the entries read before it. A block
    // that fails its check is skipped and reading goes on. The load fails when nothing reads: a
    // class that does not match its block, a bad first entry, no entries, a negative count, a
    // count beyond the entries, or a different magic.
    const struct {
        const char* name;
        QByteArray file;
        QStringList expected; // empty: the load fails and the list stays
    } cases[] = {
        {"unknownClassEndsTheList",
         presetBytes(
             {{true, wrk, one}, {true, QStringLiteral("Paper"), one}, {true, QStringLiteral("PhotoFrame"), three}}),
         {QStringLiteral("on|WatermarkWrapper|One")}},
        {"emptyClassEndsTheList",
         presetBytes({{false, wrk, one}, {true, QString(), one}, {true, QStringLiteral("PhotoFrame"), three}}),
         {QStringLiteral("off|WatermarkWrapper|One")}},
        {"badInnerChecksumIsSkipped",
         presetBytes({{true, wrk, one}, {true, wrk, damaged}, {false, QStringLiteral("PhotoFrame"), three}}),
         {QStringLiteral("on|WatermarkWrapper|One"), QStringLiteral("off|PhotoFrame|Three")}},
        {"classOfAnotherKind", presetBytes({{true, QStringLiteral("PhotoFrame"), one}}), {}},
        {"nothingReads", presetBytes({{true, wrk, damaged}}), {}},
        {"firstUnknown", presetBytes({{true, QStringLiteral("Paper"), one}, {true, wrk, one}}), {}},
        {"noEntries", presetBytes({}), {}},
        {"negativeCount", presetBytes({{true, wrk, one}}, -3), {}},
        {"countBeyondEntries", presetBytes({{true, wrk, one}}, 2), {}},
        {"foreignMagic",
         withDigest(QByteArray("~acq!!!") + presetBytes({{true, wrk, one}}).mid(7, -1).chopped(16)),
         {}},
    };
    for (const auto& c : cases) {
        const QString path = scratch(QStringLiteral("case.acp"));
        writeFile(path, c.file);
        QList<ActionPtr> list = sentinelList();
        const ActionPtr sentinel = list.at(0);
        // Keeps the messages logged for these bad files out of the test output.
        qrvtest::MessageCapture quiet;
        // The load reports success exactly when at least one action is expected.
        EXPECT_EQ(loadPresents(path, list), !c.expected.isEmpty()) << c.name;
        if (c.expected.isEmpty()) {
            ASSERT_EQ(list.size(), 1) << c.name;
            EXPECT_EQ(list.at(0), sentinel) << c.name;
        } else {
            EXPECT_EQ(describe(list), c.expected) << c.name;
        }
    }
}

TEST_F(ActionList, ShortDamagedAndTruncatedPresetsAreRefused)
{
    const QString path = scratch(QStringLiteral("p.acp"));
    // 10 bytes and their digest: 26 bytes, refused before the digest is looked at.
    const QByteArray tiny = withDigest(QByteArray("~acp!!!\x0a\x00\x00", 10));
    // 10 bytes plus the 16-byte digest make 26.
    ASSERT_EQ(tiny.size(), 26);
    QList<ActionPtr> list = sentinelList();
    {
        writeFile(path, tiny);
        qrvtest::MessageCapture log;
        EXPECT_FALSE(loadPresents(path, list));
        QByteArray badTiny = tiny;
        // Changing a magic byte also breaks the digest, yet no "File Corrupted!" message appears:
        // 26 bytes are refused on size alone.
        badTiny[3] = 'x';
        writeFile(path, badTiny);
        EXPECT_FALSE(loadPresents(path, list));
        EXPECT_FALSE(log.contains(QStringLiteral("File Corrupted!")));
        // One more byte makes 27, enough to pass the size check, so the digest is compared and the
        // corruption is logged. The size limit therefore lies between 26 and 27 bytes.
        writeFile(path, badTiny + "z");
        EXPECT_FALSE(loadPresents(path, list));
        EXPECT_TRUE(log.contains(QStringLiteral("File Corrupted!")));
    }
    // A file that does not exist is refused as well.
    EXPECT_FALSE(loadPresents(scratch(QStringLiteral("absent.acp")), list));

    const QByteArray full =
        presetBytes({{true, QStringLiteral("WatermarkWrapper"), watermark(QStringLiteral("A"))->toData()},
                     {true, QStringLiteral("PhotoFrame"), frame(QStringLiteral("B"))->toData()},
                     {true, QStringLiteral("WatermarkWrapper"), watermark(QStringLiteral("C"))->toData()}});
    const QByteArray body = full.chopped(16);
    // Every prefix from 27 bytes up to one byte short of the whole file keeps the original digest,
    // which no longer matches.
    for (qsizetype n = 27; n < full.size(); ++n) {
        qrvtest::MessageCapture quiet;
        writeFile(path, full.left(n));
        EXPECT_FALSE(loadPresents(path, list)) << n;
        // Cut short and given a fresh digest: entries read before the cut do
        // not count either.
        if (n < body.size()) {
            writeFile(path, withDigest(body.left(n)));
            EXPECT_FALSE(loadPresents(path, list)) << n;
        }
    }
    // No failed load changed the list.
    EXPECT_EQ(describe(list), QStringList{QStringLiteral("on|WatermarkWrapper|sentinel")});
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

TEST_F(ActionList, PropertyListPresetsLoadTheFilesTheyName)
{
    ASSERT_TRUE(watermark(QStringLiteral("W"))->saveToFile(inWatermarks(QStringLiteral("w.wrk"))));
    ASSERT_TRUE(frame(QStringLiteral("F"))->saveToFile(inFrames(QStringLiteral("f.frm"))));
    const QString path = scratch(QStringLiteral("old.acp"));
    // The first entry uses an absolute path and the second a path relative to the data folder. The
    // third names a file that does not exist and is skipped, so two actions load.
    writeFile(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<plist version=\"1.0\"><array>"
                                   "<dict><key>className</key><string>PhotoFrame</string>"
                                   "<key>enabled</key><false/><key>path</key><string>%1</string></dict>"
                                   "<dict><key>className</key><string>WatermarkWrapper</string>"
                                   "<key>enabled</key><true/><key>path</key><string>watermarks/w.wrk</string>"
                                   "<key>relativePath</key><true/></dict>"
                                   "<dict><key>className</key><string>WatermarkWrapper</string>"
                                   "<key>enabled</key><true/><key>path</key><string>/nowhere/x.wrk</string></dict>"
                                   "</array></plist>")
                        .arg(inFrames(QStringLiteral("f.frm")))
                        .toUtf8());
    QList<ActionPtr> list = sentinelList();
    ASSERT_TRUE(loadLegacyPresents(path, list));
    EXPECT_EQ(describe(list),
              (QStringList{QStringLiteral("off|PhotoFrame|F"), QStringLiteral("on|WatermarkWrapper|W")}));
    list = sentinelList();
    // loadPresents also accepts a property-list preset and reads the same two actions.
    ASSERT_TRUE(loadPresents(path, list));
    EXPECT_EQ(list.size(), 2);

    // Only an empty array is accepted, and even then the list keeps its sentinel. A dictionary,
    // broken XML, a binary preset and plain text are refused.
    const struct {
        const char* name;
        QByteArray file;
        bool accepted;
    } others[] = {
        {"emptyArray", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", true},
        {"dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", false},
        {"brokenXml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict>", false},
        {"binaryPreset", presetBytes({}), false},
        {"text", "hello", false},
    };
    for (const auto& c : others) {
        writeFile(path, c.file);
        list = sentinelList();
        const ActionPtr sentinel = list.at(0);
        EXPECT_EQ(loadLegacyPresents(path, list), c.accepted) << c.name;
        ASSERT_EQ(list.size(), 1) << c.name;
        EXPECT_EQ(list.at(0), sentinel) << c.name;
    }
}

// ---- the watermark library ----

TEST_F(ActionList, UnnamedWatermarksAreSavedAsNumberedNewWatermarks)
{
    // Unnamed watermarks follow the same numbering as unnamed frames, under the name
    // "NewWatermark".
    for (const QString& name : {QString(), QStringLiteral(""), QStringLiteral(" \t")})
        ASSERT_TRUE(saveWatermark(watermark(name)));
    EXPECT_EQ(QDir(watermarksDir).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("NewWatermark (1).wrk"), QStringLiteral("NewWatermark (2).wrk"),
                           QStringLiteral("NewWatermark.wrk")}));
    ASSERT_EQ(availableWatermarks().size(), 3);
    EXPECT_EQ(availableWatermarks().at(0)->filepath, inWatermarks(QStringLiteral("NewWatermark.wrk")));
    EXPECT_EQ(availableWatermarks().at(1)->filepath, inWatermarks(QStringLiteral("NewWatermark (1).wrk")));
}

TEST_F(ActionList, NewWatermarkJoinsTheLibraryOnceAndKeepsItsFile)
{
    // As with frames, the slash becomes a hyphen in the file name.
    const auto w = watermark(QStringLiteral("Studio/North"));
    ASSERT_TRUE(saveWatermark(w));
    EXPECT_EQ(w->filepath, inWatermarks(QStringLiteral("Studio-North.wrk")));
    w->textMark()->text = QStringLiteral("second save");
    ASSERT_TRUE(saveWatermark(w));
    ASSERT_EQ(availableWatermarks().size(), 1);
    EXPECT_EQ(availableWatermarks().at(0), w);
    EXPECT_EQ(WatermarkWrapper::watermarkFromFile(w->filepath)->textMark()->text, QStringLiteral("second save"));

    // A definition read from a file is saved over it and does not join.
    const auto loaded = WatermarkWrapper::watermarkFromFile(w->filepath);
    loaded->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(saveWatermark(loaded));
    EXPECT_EQ(QDir(watermarksDir).entryList(QDir::Files), QStringList{QStringLiteral("Studio-North.wrk")});
    EXPECT_EQ(availableWatermarks().size(), 1);
}

TEST_F(ActionList, FailedFirstSaveLeavesTheWatermarkNewAndOutOfTheLibrary)
{
    ASSERT_TRUE(QDir(watermarksDir).removeRecursively());
    // A file where the watermarks folder should be makes every write inside it fail.
    writeFile(watermarksDir, "a file where the folder should be");
    const auto w = watermark(QStringLiteral("Blocked"));
    EXPECT_FALSE(saveWatermark(w));
    EXPECT_TRUE(w->isNew);
    EXPECT_TRUE(availableWatermarks().isEmpty());
    ASSERT_FALSE(alerts->prompts().isEmpty());
    EXPECT_TRUE(alerts->prompts().last().title.startsWith(QStringLiteral("Error to write '")));
}

TEST_F(ActionList, PrepareLoadsWrkFilesOnlyOnce)
{
    // Only a.wrk loads: b.wrk is unreadable, and a frame stored with the .frm extension is not
    // read as a watermark. Registering twice and preparing twice still list it once.
    ASSERT_TRUE(watermark(QStringLiteral("Loaded"))->saveToFile(inWatermarks(QStringLiteral("a.wrk"))));
    writeFile(inWatermarks(QStringLiteral("b.wrk")), "QRVWaterMark20 and nothing useful");
    ASSERT_TRUE(frame(QStringLiteral("NotAWatermark"))->saveToFile(inWatermarks(QStringLiteral("c.frm"))));
    registerWatermarkLibrary();
    registerWatermarkLibrary();
    qrvtest::MessageCapture quiet;
    Converter::prepare();
    ASSERT_EQ(availableWatermarks().size(), 1);
    EXPECT_EQ(availableWatermarks().at(0)->name(), QStringLiteral("Loaded"));
    EXPECT_FALSE(availableWatermarks().at(0)->isNew);
    Converter::prepare();
    EXPECT_EQ(availableWatermarks().size(), 1);
}

} // namespace
