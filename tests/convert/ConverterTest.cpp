// The conversion job: the order of what it reports, naming and duplicates on
// real files, cancelling, and the checks before a job starts.
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "JobFixture.h"

using namespace qrv;
using qrvtest::FakeAction;
using qrvtest::RecordingAddOn;
using qrvtest::ScriptedAlertController;

TEST_F(Job, ReportsEachFileInOrderAndGoesOnAfterAFailure)
{
    // One thread: each file's start, count and final status before the next
    // file starts. Two threads: files are started ahead (their targets
    // reserved and prompts asked in file order), and counts and final
    // statuses still come in file order.
    const struct {
        // jobs is the thread count. In events the last number is the file status: 0 started, 1
        // converted, 3 skipped and 4 failed, matching the typed checks below.
        int jobs;
        QStringList events;
    } cases[] = {
        {1,
         {"status img000.png 0", "path img000.png", "count 1", "status img000.png 1", "status broken.jpg 0",
          "path broken.jpg", "count 2", "status broken.jpg 4", "status img001.png 0", "path img001.png",
          "prompt img001.jpg", "count 3", "status img001.png 3", "status img002.png 0", "path img002.png", "count 4",
          "status img002.png 1", "op none"}},
        {2,
         {"status img000.png 0", "path img000.png", "status broken.jpg 0", "path img000.png", "status img001.png 0",
          "path img000.png", "prompt img001.jpg", "status img002.png 0", "path img000.png", "count 1",
          "status img000.png 1", "count 2", "status broken.jpg 4", "count 3", "status img001.png 3", "count 4",
          "status img002.png 1", "op none"}},
    };
    QStringList files = sources(3);
    const QString broken = dir.filePath(QStringLiteral("src/broken.jpg"));
    ASSERT_TRUE(write(broken, "not a picture"));
    // broken.jpg goes second, so the failure sits between good files at index 1.
    files.insert(1, broken);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobs);
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        // The existing img001.jpg forces one duplicate prompt, answered Skip, and its content
        // "kept" must survive.
        ASSERT_TRUE(write(out(QStringLiteral("img001.jpg")), "kept"));
        alerts->answer(AlertController::kAlternateReturn); // Skip
        converter->setJobs(c.jobs);
        ASSERT_TRUE(run(files));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(outputs(), (QStringList{QStringLiteral("img000.jpg"), QStringLiteral("img001.jpg"),
                                          QStringLiteral("img002.jpg")}));
        EXPECT_EQ(bytes(out(QStringLiteral("img001.jpg"))), QByteArray("kept"));
        // All four files are counted as processed, the failed and skipped ones included.
        EXPECT_EQ(converter->currentProcess(), 4);
        EXPECT_FALSE(converter->canceled());
        EXPECT_EQ(finishedSignals, 1);

        // The typed events say the same, with the file's position, its target and the reasons.
        ASSERT_EQ(fileEvents.size(), 8);
        // The failed file's final event is at index 3 with one thread (a's start and final,
        // broken's start, broken's final), and at index 5 with two threads (four starts, a's
        // final, broken's final).
        const FileEvent& failed = fileEvents.at(c.jobs == 1 ? 3 : 5);
        EXPECT_EQ(failed.index, 1);
        EXPECT_EQ(failed.file, broken);
        EXPECT_EQ(failed.status, FileStatusFailed);
        EXPECT_FALSE(failed.reason.isEmpty());
        // After the job, the current status is that of the last file, which was converted.
        EXPECT_EQ(converter->currentFileStatus().value(QStringLiteral("status")).toInt(), int(FileStatusConverted));
        const FileEvent skipped = finalEvent(QStringLiteral("img001.png"));
        EXPECT_EQ(skipped.index, 2);
        EXPECT_EQ(skipped.status, FileStatusSkipped);
        EXPECT_EQ(skipped.output, out(QStringLiteral("img001.jpg")));
        const FileEvent done = finalEvent(QStringLiteral("img002.png"));
        EXPECT_EQ(done.index, 3);
        EXPECT_EQ(done.output, out(QStringLiteral("img002.jpg")));
        EXPECT_TRUE(done.reason.isEmpty());
    }
}

TEST_F(Job, EmptyListReportsOnlyFinished)
{
    ASSERT_TRUE(run({}));
    EXPECT_EQ(events, QStringList{QStringLiteral("op none")});
}

TEST_F(Job, CancellingDuringTheThirdFileStopsBeforeTheFourth)
{
    const QStringList files = sources(10);
    // Cancel is requested when img002 starts. That file still finishes, and img003 is never
    // started.
    QObject::connect(converter.get(), &Converter::currentFileStatusChanged, [this] {
        const QVariantMap s = converter->currentFileStatus();
        if (s.value(QStringLiteral("status")).toInt() == 0 &&
            s.value(QStringLiteral("file")).toString().endsWith(QLatin1String("img002.png")))
            converter->setCancel(true);
    });
    ASSERT_TRUE(run(files));
    EXPECT_EQ(converter->currentProcess(), 3);
    EXPECT_TRUE(converter->canceled());
    EXPECT_TRUE(converter->cancel());
    EXPECT_EQ(outputs(),
              (QStringList{QStringLiteral("img000.jpg"), QStringLiteral("img001.jpg"), QStringLiteral("img002.jpg")}));
    EXPECT_EQ(events.filter(QStringLiteral("status img003")).size(), 0);
    EXPECT_EQ(events.filter(QStringLiteral("status img002.png 1")).size(), 1);
    // The next job starts clean.
    ASSERT_TRUE(run({files.at(9)}));
    EXPECT_FALSE(converter->canceled());
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("img009.jpg"))));
}

TEST_F(Job, NamingRules)
{
    // Rule 0: title; rule 1: whole name.
    const QString holiday = source(QStringLiteral("holiday.jpeg"));
    // "scan" has no extension, and rule 0 still gives "scan.png".
    const QString scan = source(QStringLiteral("scan"));
    // Image types 2, 0 and 4 write png, jpg and bmp, as the expected names show.
    settings->setImageType(2);
    settings->setFilenameRule(0);
    ASSERT_TRUE(run({holiday, scan}));
    EXPECT_EQ(outputs(), (QStringList{QStringLiteral("holiday.png"), QStringLiteral("scan.png")}));
    const QString photo = source(QStringLiteral("photo.png"));
    settings->setImageType(0);
    settings->setFilenameRule(1);
    ASSERT_TRUE(run({photo}));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("photo.png.jpg"))));
    settings->setFilenameRule(7); // unknown rules name like rule 1
    settings->setImageType(4);
    ASSERT_TRUE(run({photo}));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("photo.png.bmp"))));
}

TEST_F(Job, TemplateNumbersAreZeroPaddedToTheTotalsWidth)
{
    // Rule 2 names outputs from the template plus a number.
    settings->setFilenameRule(2);
    settings->setFileTemplate(QStringLiteral("Image"));
    settings->setWidth(8);
    settings->setHeight(8);
    const QStringList all = sources(100);
    const struct {
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {5, "Image0.jpg", "Image4.jpg"}, {12, "Image00.jpg", "Image11.jpg"}, {100, "Image000.jpg", "Image099.jpg"}};
    for (const auto& c : cases) {
        // The folder is emptied so outputs() sees only this run's files.
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        ASSERT_TRUE(run(all.mid(0, c.count)));
        const QStringList got = outputs();
        ASSERT_EQ(got.size(), c.count);
        EXPECT_EQ(got.first(), QLatin1String(c.first));
        EXPECT_EQ(got.last(), QLatin1String(c.last));
    }
}

TEST_F(Job, SourceFolderPlaceholderPutsOutputsBesideEachSource)
{
    const QString a = source(QStringLiteral("one/a.png"));
    const QString b = source(QStringLiteral("two/deeper/b.png"));
    // The placeholder becomes each source's own folder, so the two outputs land in different
    // trees.
    settings->setOutputPath(QStringLiteral("<SourceFilePath>/output"));
    ASSERT_TRUE(run({a, b}));
    EXPECT_TRUE(alerts->prompts().isEmpty()) << "folders are made per file without asking";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("src/one/output/a.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("src/two/deeper/output/b.jpg"))));
}

TEST_F(Job, PreparingChecksTheOutputFolder)
{
    // A placeholder anywhere but at the start is refused.
    settings->setOutputPath(dir.filePath(QStringLiteral("x/<SourceFilePath>/output")));
    // The placeholder is not at the start, so the path is refused with an OK-only alert.
    EXPECT_FALSE(converter->PrepareConvertInWindow());
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().last().message,
              QStringLiteral("Invalid path for output, please check and choose a valid directory."));
    EXPECT_EQ(alerts->prompts().last().buttons, QStringList{QStringLiteral("OK")});

    // A missing plain folder: asked, "No" keeps it missing, "Yes" creates it.
    const QString missing = dir.filePath(QStringLiteral("new/deep/folder"));
    settings->setOutputPath(missing);
    // The alternate return is "No" here, so the folder is not created.
    alerts->answer(AlertController::kAlternateReturn);
    EXPECT_FALSE(converter->PrepareConvertInWindow());
    EXPECT_FALSE(QFileInfo::exists(missing));
    const AlertPrompt asked = alerts->prompts().last();
    EXPECT_EQ(asked.title, QStringLiteral("Confirm"));
    EXPECT_EQ(asked.message, QStringLiteral("The directory \"%1\" does not exist, create and continue?").arg(missing));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    alerts->answer(AlertController::kDefaultReturn);
    EXPECT_TRUE(converter->PrepareConvertInWindow());
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(converter->op(), QVariant(QString(QLatin1String(""))));

    // A file in the way of the folder: asked, then the creation error is shown.
    const QString blocked = dir.filePath(QStringLiteral("blocker"));
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    settings->setOutputPath(blocked);
    // The answer is "Yes", but a file already sits at the path, so creation fails and the error
    // text is shown.
    alerts->answer(AlertController::kDefaultReturn);
    EXPECT_FALSE(converter->PrepareConvertInWindow());
    EXPECT_TRUE(alerts->prompts().last().message.startsWith(QStringLiteral("Error to create '%1'.\r\n[").arg(blocked)));

    // The placeholder at the start needs no check.
    const int before = int(alerts->prompts().size());
    settings->setOutputPath(QStringLiteral("<SourceFilePath>/output"));
    EXPECT_TRUE(converter->PrepareConvertInWindow());
    EXPECT_EQ(alerts->prompts().size(), before);
}

TEST_F(Job, DuplicatePromptAndApplyToAll)
{
    const QStringList files = sources(4);
    // The first run creates img000.jpg and img001.jpg with no prompts.
    ASSERT_TRUE(run(files.mid(0, 2))); // img000, img001 exist now
    ASSERT_EQ(alerts->prompts().size(), 0);

    // "Skip" ticked "Apply to all items": asked once, later collisions skipped, new targets written.
    alerts->answer(AlertController::kAlternateReturn, true);
    // In the order 0, 2, 1, 3 the collisions are not adjacent; img001 is still skipped without a
    // second prompt.
    ASSERT_TRUE(run({files[0], files[2], files[1], files[3]}));
    ASSERT_EQ(alerts->prompts().size(), 1);
    const AlertPrompt& prompt = alerts->prompts().first();
    EXPECT_EQ(prompt.title, QString());
    EXPECT_EQ(prompt.message, QStringLiteral("The item named 'img000.jpg' already exists in thislocation. "
                                             "Do you want to replace it or keep both?"));
    EXPECT_EQ(prompt.buttons,
              (QStringList{QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Keep Both")}));
    EXPECT_EQ(prompt.checkboxTitle, QStringLiteral("Apply to all items"));
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^status .* 3$"))).size(), 2); // img000, img001 skipped
    EXPECT_EQ(outputs().size(), 4);
    // Apply-to-all is stored in the preferences under OperationOnDuplicates.
    EXPECT_TRUE(store->value(QStringLiteral("OperationOnDuplicates")).toBool());

    // "Skip" without the box: the next collision asks again. Then "Keep Both" and "Replace".
    alerts->answer(AlertController::kAlternateReturn, false);
    alerts->answer(AlertController::kOtherReturn, false);
    alerts->answer(AlertController::kDefaultReturn, false);
    ASSERT_TRUE(run({files[0], files[1], files[2]}));
    EXPECT_EQ(alerts->prompts().size(), 4);
    EXPECT_EQ(events.filter(QStringLiteral("status img000.png 3")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("img001 (1).jpg"))));
    EXPECT_EQ(events.filter(QStringLiteral("status img002.png 1")).size(), 1); // replaced, reported as converted
    EXPECT_EQ(outputs().size(), 5);
}

TEST_F(Job, KeepBothTakesTheNextFreeNumber)
{
    const QString a = source(QStringLiteral("a.png"));
    // a.jpg, a (1).jpg and a (2).jpg are taken, so Keep Both must pick the number 3.
    for (const char* name : {"a.jpg", "a (1).jpg", "a (2).jpg"}) {
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        QFile f(out(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("existing");
    }
    alerts->answer(AlertController::kOtherReturn);
    ASSERT_TRUE(run({a}));
    // The new file must hold the converted picture, while a.jpg keeps its old bytes.
    EXPECT_EQ(QImageReader(out(QStringLiteral("a (3).jpg"))).size(), QSize(64, 48));
    QFile kept(out(QStringLiteral("a.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("existing"));
}

TEST_F(Job, EnabledActionsDecorateInListOrder)
{
    QStringList log;
    auto frameA = std::make_shared<FakeAction>(
        QStringLiteral("A"), true,
        QList<std::shared_ptr<AddOn>>{std::make_shared<RecordingAddOn>(QStringLiteral("A"), &log)});
    auto markB = std::make_shared<FakeAction>(
        QStringLiteral("B"), false,
        QList<std::shared_ptr<AddOn>>{std::make_shared<RecordingAddOn>(QStringLiteral("B.text"), &log)});
    auto markC = std::make_shared<FakeAction>(
        QStringLiteral("C"), true,
        QList<std::shared_ptr<AddOn>>{std::make_shared<RecordingAddOn>(QStringLiteral("C.text"), &log),
                                      std::make_shared<RecordingAddOn>(QStringLiteral("C.image"), &log)});
    // B's add-on is missing from the log while its flag is false, and C's two add-ons run in list
    // order after A.
    converter->actions() = {frameA, markB, markC};
    ASSERT_TRUE(run({source(QStringLiteral("x.png"))}));
    EXPECT_EQ(log, (QStringList{QStringLiteral("A"), QStringLiteral("C.text"), QStringLiteral("C.image")}));
}

TEST_F(Job, SettingsChangedBetweenJobsApplyToTheNext)
{
    const QString a = source(QStringLiteral("wide.png"), QSize(400, 200));
    ASSERT_TRUE(run({a}));
    // 400x200 comes out at 64x32 with the aspect ratio kept. With resize method 1, 50% of 400
    // gives 200 and 25% of 200 gives 50.
    EXPECT_EQ(QImageReader(out(QStringLiteral("wide.jpg"))).size(), QSize(64, 32));
    settings->setResizeMethod(1);
    settings->setPercentWidth(50);
    settings->setPercentHeight(25);
    settings->setImageType(2);
    ASSERT_TRUE(run({a}));
    EXPECT_EQ(QImageReader(out(QStringLiteral("wide.png"))).size(), QSize(200, 50));
}

TEST_F(Job, TheJobWalksACopyOfTheFileList)
{
    const QStringList files = sources(3);
    // The list is cleared as the first file starts, and all three files must still be written.
    QObject::connect(converter.get(), &Converter::currentFileStatusChanged, [this] {
        // The interface changing the list mid-job must not change the job.
        if (converter->currentFileStatus().value(QStringLiteral("status")).toInt() == 0 &&
            converter->totalInProcess() == 3)
            converter->clearFiles();
    });
    ASSERT_TRUE(run(files));
    EXPECT_EQ(outputs().size(), 3);
}

TEST(DefinitionFolders, CreatedOnDemandAndReadInNameOrder)
{
    const qrvtest::PrivateHome home;
    // Only asking for the folders is enough for them to exist on disk.
    const QString watermarks = Converter::WatermarksDirectory();
    const QString frames = Converter::FramesDirectory();
    ASSERT_TRUE(QFileInfo(watermarks).isDir());
    ASSERT_TRUE(QFileInfo(frames).isDir());
    EXPECT_TRUE(watermarks.endsWith(QLatin1String("QRVImageConverter/watermarks")));
    EXPECT_TRUE(frames.endsWith(QLatin1String("QRVImageConverter/frames")));
    // notes.txt and c.WRK are never read: only an exact "wrk" extension matches.
    for (const char* name : {"b.wrk", "a.wrk", "notes.txt", "c.WRK"}) {
        QFile f(watermarks + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile frame(frames + QStringLiteral("/border.frm"));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    frame.close();
    QStringList read;
    const int w = Converter::registerDefinitionReader(QStringLiteral("watermarks"), QStringLiteral("wrk"),
                                                      [&read](const QString& p) { read << QFileInfo(p).fileName(); });
    const int f = Converter::registerDefinitionReader(QStringLiteral("frames"), QStringLiteral("frm"),
                                                      [&read](const QString& p) { read << QFileInfo(p).fileName(); });
    // prepare runs each registered reader over its folder. The readers are removed afterwards so
    // they do not affect other tests.
    Converter::prepare();
    Converter::removeDefinitionReader(w);
    Converter::removeDefinitionReader(f);
    // a.wrk comes before b.wrk even though b.wrk was created first.
    EXPECT_EQ(read, (QStringList{QStringLiteral("a.wrk"), QStringLiteral("b.wrk"), QStringLiteral("border.frm")}));
}
