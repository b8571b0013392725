// The frame library: where frames are saved in the frames folder, when they
// join the list of available frames, and which files the folder loads.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/Converter.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionLibrary.h"

using namespace qrv;

namespace {

// Each test gets its own home folder, so the library's folders (under
// Qt's test-mode data location) are private to it even when tests run in
// parallel.
class FrameLibrary : public ::testing::Test {
protected:
    // Clears the shared list of available frames so each test starts with none, and installs the
    // scripted alert controller so error prompts are recorded rather than shown. The final
    // assertion confirms the frames folder lies inside this test's private home before anything is
    // written there.
    void SetUp() override
    {
        AlertController::setController(alerts);
        availablePhotoFrames().clear();
        framesDir = Converter::FramesDirectory();
        ASSERT_FALSE(framesDir.isEmpty());
        ASSERT_TRUE(framesDir.startsWith(home.path()));
    }
    // Clears the list again and detaches the alert controller, so frames and prompts from this
    // test cannot reach the next one.
    void TearDown() override
    {
        availablePhotoFrames().clear();
        AlertController::setController(nullptr);
    }
    // Gives the frame one single sub-frame, so it has content to write and read back.
    static std::shared_ptr<PhotoFrame> frameNamed(const QString& name)
    {
        auto f = std::make_shared<PhotoFrame>();
        f->setName(name);
        f->subFrames.append(SingleFrame::newSingleFrame());
        return f;
    }
    // Lists only regular files, sorted by name, so the comparisons do not depend on the order the
    // folder returns.
    QStringList files() const { return QDir(framesDir).entryList(QDir::Files, QDir::Name); }

    qrvtest::PrivateHome home;
    QString framesDir;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts = std::make_shared<qrvtest::ScriptedAlertController>();
};

TEST_F(FrameLibrary, UnnamedFramesAreSavedAsNumberedNewFrames)
{
    // A null name, an empty name and a whitespace-only name are all treated as unnamed.
    const QString names[] = {QString(), QStringLiteral(""), QStringLiteral("  \t ")};
    for (const QString& name : names)
        ASSERT_TRUE(savePhotoFrame(frameNamed(name)));
    // These names are in sorted order, not save order; the list checks below show the save order.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("NewFrame (1).frm"), QStringLiteral("NewFrame (2).frm"),
                                    QStringLiteral("NewFrame.frm")}));
    // Frames join the list in the order they were saved: the first unnamed frame took the plain
    // name and the second took " (1)".
    ASSERT_EQ(availablePhotoFrames().size(), 3);
    EXPECT_EQ(availablePhotoFrames().at(0)->filepath, QDir(framesDir).filePath(QStringLiteral("NewFrame.frm")));
    EXPECT_EQ(availablePhotoFrames().at(1)->filepath, QDir(framesDir).filePath(QStringLiteral("NewFrame (1).frm")));
}

TEST_F(FrameLibrary, NamedFrameIsSavedUnderItsNameInsideTheFolder)
{
    // The slash becomes a hyphen, so the file lands directly in the frames folder instead of a
    // subfolder named "Gold".
    ASSERT_TRUE(savePhotoFrame(frameNamed(QStringLiteral("Gold/Silver"))));
    EXPECT_EQ(files(), QStringList{QStringLiteral("Gold-Silver.frm")});
}

TEST_F(FrameLibrary, NewFrameJoinsTheListOnceAndKeepsItsFile)
{
    const auto frame = frameNamed(QStringLiteral("Museum"));
    // A freshly built frame counts as new until its first successful save.
    ASSERT_TRUE(frame->isNew);
    ASSERT_TRUE(savePhotoFrame(frame));
    ASSERT_EQ(availablePhotoFrames().size(), 1);
    EXPECT_EQ(availablePhotoFrames().at(0), frame);
    const QString path = frame->filepath;
    frame->description = QStringLiteral("second save");
    // Saving the same object again neither adds it to the list a second time nor picks a numbered
    // name such as "Museum (1)"; it writes over the file it already has.
    ASSERT_TRUE(savePhotoFrame(frame));
    EXPECT_EQ(availablePhotoFrames().size(), 1);
    EXPECT_EQ(frame->filepath, path);
    EXPECT_EQ(files(), QStringList{QStringLiteral("Museum.frm")});
    // Reading the file back shows the second save replaced the first one's content.
    EXPECT_EQ(PhotoFrame::photoFrameFromFile(path)->description, QStringLiteral("second save"));
}

TEST_F(FrameLibrary, LoadedFrameSavedAfterRenamingOverwritesItsOwnFile)
{
    ASSERT_TRUE(savePhotoFrame(frameNamed(QStringLiteral("Old"))));
    // Empties the list so the final check only sees the effect of saving the loaded frame.
    availablePhotoFrames().clear();
    const QString path = QDir(framesDir).filePath(QStringLiteral("Old.frm"));
    const auto loaded = PhotoFrame::photoFrameFromFile(path);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->isNew);
    // Renaming a frame that came from a file does not move it: the save writes over Old.frm and no
    // Renamed.frm appears.
    loaded->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(savePhotoFrame(loaded));
    EXPECT_EQ(files(), QStringList{QStringLiteral("Old.frm")});
    EXPECT_EQ(PhotoFrame::photoFrameFromFile(path)->name(), QStringLiteral("Renamed"));
    EXPECT_TRUE(availablePhotoFrames().isEmpty()) << "a frame that was not new does not join the list";
}

TEST_F(FrameLibrary, FrameWhoseFileWasRemovedIsSavedUnderItsCurrentName)
{
    const auto frame = frameNamed(QStringLiteral("Gone"));
    ASSERT_TRUE(savePhotoFrame(frame));
    // With its file gone, the next save picks a file name from the frame's current name. The frame
    // is already in the list, so the count stays at one.
    ASSERT_TRUE(QFile::remove(frame->filepath));
    frame->setName(QStringLiteral("Back"));
    ASSERT_TRUE(savePhotoFrame(frame));
    EXPECT_EQ(files(), QStringList{QStringLiteral("Back.frm")});
    EXPECT_EQ(availablePhotoFrames().size(), 1);
}

TEST_F(FrameLibrary, FailedFirstSaveLeavesTheFrameNewAndOutOfTheList)
{
    // The frames folder is a file: nothing can be written inside it.
    ASSERT_TRUE(QDir(framesDir).removeRecursively());
    {
        // Opening a QFile for writing at the folder's path creates an empty file there; leaving
        // the inner scope closes it before the save is tried.
        QFile blocker(framesDir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto frame = frameNamed(QStringLiteral("Blocked"));
    EXPECT_FALSE(savePhotoFrame(frame));
    EXPECT_TRUE(frame->isNew);
    EXPECT_TRUE(availablePhotoFrames().isEmpty());
    // A failed write is reported through the alert controller, with a title beginning "Error to
    // write '".
    ASSERT_FALSE(alerts->prompts().isEmpty());
    EXPECT_TRUE(alerts->prompts().last().title.startsWith(QStringLiteral("Error to write '")));

    // With the blocker gone the same object saves and joins the list, which shows the failed save
    // left it new.
    ASSERT_TRUE(QFile::remove(framesDir));
    ASSERT_TRUE(savePhotoFrame(frame));
    EXPECT_EQ(availablePhotoFrames().size(), 1);
}

TEST_F(FrameLibrary, PrepareLoadsFrmFilesOnlyOnce)
{
    const auto a = frameNamed(QStringLiteral("A"));
    // Files written with saveToFile do not join the list; only the folder scan below can add them.
    ASSERT_TRUE(a->saveToFile(QDir(framesDir).filePath(QStringLiteral("a.frm"))));
    const auto upper = frameNamed(QStringLiteral("Upper"));
    // Only a.frm loads. The upper-case extension is not picked up, and the next file starts like a
    // frame file but cannot be read.
    ASSERT_TRUE(upper->saveToFile(QDir(framesDir).filePath(QStringLiteral("b.FRM"))));
    QFile broken(QDir(framesDir).filePath(QStringLiteral("c.frm")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("QRVFrameSet and then nothing useful");
    broken.close();

    // Registering the library twice must not make prepare load the folder twice.
    registerFrameLibrary();
    registerFrameLibrary();
    Converter::prepare();
    ASSERT_EQ(availablePhotoFrames().size(), 1);
    EXPECT_EQ(availablePhotoFrames().at(0)->name(), QStringLiteral("A"));
    // The matching uuid shows the listed frame was read from a.frm, and a frame read from disk is
    // not new.
    EXPECT_EQ(availablePhotoFrames().at(0)->uuid, a->uuid);
    EXPECT_FALSE(availablePhotoFrames().at(0)->isNew);
    // Loading the folders again lists no file twice.
    Converter::prepare();
    EXPECT_EQ(availablePhotoFrames().size(), 1);
}

} // namespace
