// The preferences file: values survive a restart with their types, every
// write reaches the disk at once, and the file is private to its owner.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "convert/Settings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

TEST(PreferencesStore, FileStoreWritesThroughAndKeepsTypes)
{
    QTemporaryDir dir;
    // The "sub" folder doesn't exist yet, so the store has to create the parent folder on its
    // first write.
    const QString path = dir.filePath(QStringLiteral("sub/QRVImageConverter.conf"));
    {
        // Settings writes through a FilePreferencesStore; the scope ends both before the file is
        // reopened below.
        Settings s(std::make_shared<FilePreferencesStore>(path));
        s.setWidth(2048);
        s.setKeepAspect(false);
        s.setPercentWidth(33.5f);
        // A comma inside an item checks that the list survives as a list rather than being split
        // on commas.
        s.setRecentOutputPath({QStringLiteral("/one"), QStringLiteral("/two, with comma")});
        s.setTIFFOptions(
            {{QStringLiteral("bits"), 32}, {QStringLiteral("Compression"), 1}, {QStringLiteral("byteOrder"), 0}});
        // Flushed already: the file holds the value before the store is gone.
        ASSERT_TRUE(QFile::exists(path));
        // A file the store creates gives no read access to group or others.
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
    Settings again(std::make_shared<FilePreferencesStore>(path));
    EXPECT_EQ(again.width(), 2048);
    EXPECT_FALSE(again.keepAspect());
    EXPECT_FLOAT_EQ(again.percentWidth(), 33.5f);
    EXPECT_EQ(again.recentOutputPath(), (QStringList{QStringLiteral("/one"), QStringLiteral("/two, with comma")}));
    EXPECT_EQ(again.TIFFOptions().value(QStringLiteral("bits")).toInt(), 32);
    // A reopened file that already holds values is not a first run.
    EXPECT_FALSE(again.isFirstRun());
}

TEST(PreferencesStore, OverlayKeepsWritesAwayFromTheBase)
{
    auto base = std::make_shared<MemoryPreferencesStore>();
    base->setValue(QStringLiteral("width"), 800);
    base->setValue(QStringLiteral("height"), 600);
    // The overlay reads through to base but keeps its own writes and removals.
    OverlayPreferencesStore overlay(base);
    overlay.setValue(QStringLiteral("width"), 100);
    // The removal hides the base's key in the overlay only.
    overlay.remove(QStringLiteral("height"));
    EXPECT_EQ(overlay.value(QStringLiteral("width")).toInt(), 100);
    EXPECT_FALSE(overlay.contains(QStringLiteral("height")));
    EXPECT_EQ(base->value(QStringLiteral("width")).toInt(), 800);
    EXPECT_EQ(base->value(QStringLiteral("height")).toInt(), 600);
}

TEST(PreferencesStore, AFileMadeHereIsPrivateAnExistingOneKeepsItsMode)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("shared.conf"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nwidth=800\n");
    }
    const auto groupReadable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Group and others may read the existing file; the store must keep that mode when it rewrites
    // it.
    ASSERT_TRUE(QFile::setPermissions(existing, groupReadable));
    FilePreferencesStore store(existing);
    store.setValue(QStringLiteral("width"), 640);
    // An empty writeError() means the last write succeeded.
    EXPECT_EQ(store.writeError(), QString());
    EXPECT_TRUE(QFile::permissions(existing) & QFileDevice::ReadOther) << "the user's mode was changed";
    // A fresh store on the same path reads 640, so setValue reached the disk.
    EXPECT_EQ(FilePreferencesStore(existing).value(QStringLiteral("width")).toInt(), 640);
}

TEST(PreferencesStore, AWriteThatFailsSaysWhy)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A path beneath a regular file can't have its folder made, so the write has to fail.
    FilePreferencesStore store(blocker + QStringLiteral("/prefs.conf"));
    store.setValue(QStringLiteral("width"), 640);
    EXPECT_FALSE(store.writeError().isEmpty());
    // The blocking file is not replaced by a folder.
    EXPECT_FALSE(QFileInfo(blocker).isDir());
}

TEST(PreferencesStore, AnOverlayNamesItsBaseAsTheStoreThatPersists)
{
    auto base = std::make_shared<MemoryPreferencesStore>();
    OverlayPreferencesStore overlay(base);
    // persistent() names the store whose values are kept: for an overlay, its base.
    EXPECT_EQ(&overlay.persistent(), base.get());
    OverlayPreferencesStore nested(std::make_shared<OverlayPreferencesStore>(base));
    // Nested overlays are followed down to the innermost base, and a store that isn't an overlay
    // names itself.
    EXPECT_EQ(&nested.persistent(), base.get());
    EXPECT_EQ(&base->persistent(), base.get());
}
