// What a conversion job may write: never one of its own inputs (however the
// target reaches it), never an output an earlier file of the job has taken,
// never a name another program took meanwhile; "Replace" replaces a link,
// not what it points to.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
#include <gtest/gtest.h>

#include "JobFixture.h"
#include "convert/JobTargets.h"

using namespace qrv;
using qrvtest::FakeAction;
using qrvtest::RecordingAddOn;

namespace {
const QString kSourceReason = QStringLiteral("the existing file is a source of this conversion");
}

TEST_F(Job, AnInputOfTheJobIsNeverReplaced)
{
    // Outputs into the sources' own folder, named by title, as JPEG.
    settings->setOutputPath(dir.filePath(QStringLiteral("src")));
    settings->setFilenameRule(0);
    const QString a = source(QStringLiteral("a.jpg"));
    const QByteArray original = bytes(a);

    // "Replace" for all (as --on-duplicate replace): the photo is skipped with the reason.
    alerts->answer(AlertController::kDefaultReturn, true);
    ASSERT_TRUE(run({a}));
    EXPECT_EQ(bytes(a), original);
    FileEvent e = finalEvent(QStringLiteral("a.jpg"));
    EXPECT_EQ(e.status, FileStatusSkipped);
    EXPECT_EQ(e.reason, kSourceReason);
    EXPECT_EQ(converter->currentFileStatus().value(QStringLiteral("reason")).toString(), kSourceReason);
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().first().message,
              QStringLiteral("The item named 'a.jpg' already exists in this location and is one of the files being "
                             "converted, so it will not be replaced. Do you want to skip it or keep both?"));
    EXPECT_EQ(alerts->prompts().first().buttons,
              (QStringList{QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Keep Both")}));

    // a.png and a.jpg in one job: a.png is not converted onto a.jpg before a.jpg is read.
    const QString png = source(QStringLiteral("a.png"));
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        converter->setJobs(jobs);
        alerts->answer(AlertController::kDefaultReturn, true);
        ASSERT_TRUE(run({png, a}));
        EXPECT_EQ(bytes(a), original);
        EXPECT_EQ(finalEvent(QStringLiteral("a.png")).reason, kSourceReason);
        EXPECT_EQ(finalEvent(QStringLiteral("a.jpg")).reason, kSourceReason);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("src/a (1).jpg"))));
    }

    // "Keep Both" is still offered and leaves the source alone.
    alerts->answer(AlertController::kOtherReturn, true);
    ASSERT_TRUE(run({png, a}));
    EXPECT_EQ(bytes(a), original);
    EXPECT_EQ(finalEvent(QStringLiteral("a.png")).output, dir.filePath(QStringLiteral("src/a (1).jpg")));
    EXPECT_EQ(finalEvent(QStringLiteral("a.jpg")).output, dir.filePath(QStringLiteral("src/a (2).jpg")));
    EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("src/a (2).jpg"))).size(), QSize(64, 48));
}

TEST_F(Job, ALinkInTheOutputFolderLeadsToNoSourceAndNoOtherFile)
{
    // out/a.jpg links to a source of the job elsewhere: links are resolved, it is skipped.
    const QString other = source(QStringLiteral("elsewhere/photo.jpg"));
    const QByteArray original = bytes(other);
    const QString a = source(QStringLiteral("a.png"));
    ASSERT_TRUE(QFile::link(other, out(QStringLiteral("a.jpg"))));
    alerts->answer(AlertController::kDefaultReturn, true);
    ASSERT_TRUE(run({a, other}));
    EXPECT_EQ(bytes(other), original);
    EXPECT_EQ(finalEvent(QStringLiteral("a.png")).status, FileStatusSkipped);
    EXPECT_EQ(finalEvent(QStringLiteral("a.png")).reason, kSourceReason);
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("a.jpg"))).isSymLink());

    // out/b.jpg links to a file outside that is no source: "Replace" replaces the link itself.
    const QString outside = dir.filePath(QStringLiteral("outside/keep.jpg"));
    ASSERT_TRUE(write(outside, "the user's file"));
    ASSERT_TRUE(QFile::link(outside, out(QStringLiteral("b.jpg"))));
    const QString b = source(QStringLiteral("b.png"));
    alerts->answer(AlertController::kDefaultReturn);
    ASSERT_TRUE(run({b}));
    EXPECT_EQ(finalEvent(QStringLiteral("b.png")).status, FileStatusConverted);
    EXPECT_EQ(bytes(outside), QByteArray("the user's file"));
    const QFileInfo replaced(out(QStringLiteral("b.jpg")));
    EXPECT_FALSE(replaced.isSymLink());
    EXPECT_EQ(QImageReader(replaced.filePath()).size(), QSize(64, 48));
}

TEST_F(Job, ALaterFileNeverReplacesAnEarlierOnesOutput)
{
    // a.png and a.gif both name a.jpg: the later one keeps both, without a prompt.
    settings->setFilenameRule(0);
    const QString png = source(QStringLiteral("a.png"), QSize(40, 30));
    const QString gif = source(QStringLiteral("a.gif"), QSize(30, 40));
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        converter->setJobs(jobs);
        ASSERT_TRUE(run({png, gif}));
        EXPECT_TRUE(alerts->prompts().isEmpty());
        EXPECT_EQ(outputs(), (QStringList{QStringLiteral("a (1).jpg"), QStringLiteral("a.jpg")}));
        EXPECT_EQ(QImageReader(out(QStringLiteral("a.jpg"))).size(), QSize(64, 48));
        EXPECT_EQ(QImageReader(out(QStringLiteral("a (1).jpg"))).size(), QSize(48, 64));
        EXPECT_EQ(finalEvent(QStringLiteral("a.gif")).output, out(QStringLiteral("a (1).jpg")));
    }
}

TEST_F(Job, ANameTakenWhileConvertingIsNotReplaced)
{
    // Another program writes the target after the job chose it and before
    // the file is written: the file takes the next number instead.
    const struct {
        const char* existing; // before the job; "" for none
        int answer;           // to the prompt, when there is one
        const char* taken;    // by the other program, while converting
        const char* expected;
    } cases[] = {
        {"", 0, "a.jpg", "a (1).jpg"},
        {"a.jpg", AlertController::kOtherReturn, "a (1).jpg", "a (2).jpg"},
    };
    const QString a = source(QStringLiteral("a.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        if (*c.existing) {
            ASSERT_TRUE(write(out(QLatin1String(c.existing)), "existing"));
            alerts->answer(c.answer);
        }
        QStringList log;
        const QString taken = out(QLatin1String(c.taken));
        auto intruder = std::make_shared<RecordingAddOn>(QStringLiteral("intruder"), &log,
                                                         [taken](const QString&) { write(taken, "other program"); });
        converter->actions() = {
            std::make_shared<FakeAction>(QStringLiteral("x"), true, QList<std::shared_ptr<AddOn>>{intruder})};
        ASSERT_TRUE(run({a}));
        EXPECT_EQ(bytes(taken), QByteArray("other program"));
        if (*c.existing) {
            EXPECT_EQ(bytes(out(QLatin1String(c.existing))), QByteArray("existing"));
        }
        const FileEvent e = finalEvent(QStringLiteral("a.png"));
        EXPECT_EQ(e.status, FileStatusConverted);
        EXPECT_EQ(e.output, out(QLatin1String(c.expected)));
        EXPECT_EQ(QImageReader(e.output).size(), QSize(64, 48));
    }
}

TEST_F(Job, TwoJobsIntoOneFolderKeepEveryOutput)
{
    // Two jobs over the same files into one folder at the same time, both
    // keeping both: every file of both jobs is written under its own name.
    const QStringList files = sources(24);
    // The second job has settings of its own (the same values): it asks at
    // every collision, as its "apply to all" answer lands in the first's store.
    auto secondStore = std::make_shared<MemoryPreferencesStore>();
    Settings secondSettings(secondStore);
    secondSettings.setOutputPath(settings->outputPath());
    secondSettings.setImageType(0);
    secondSettings.setWidth(64);
    secondSettings.setHeight(64);
    Converter second(secondSettings);
    for (Converter* c : {converter.get(), &second}) {
        c->setJobs(2);
        for (const QString& f : files)
            c->addFile(f);
    }
    int converted = 0;
    for (Converter* c : {converter.get(), &second}) {
        QObject::connect(c, &Converter::fileEvent, [&](const FileEvent& e) {
            if (e.status == FileStatusConverted)
                ++converted;
        });
    }
    for (int i = 0; i < 2 * files.size(); ++i)
        alerts->answer(AlertController::kOtherReturn, true);
    ASSERT_TRUE(converter->PrepareConvertInWindow());
    ASSERT_TRUE(second.PrepareConvertInWindow());
    QEventLoop loop;
    auto quitWhenDone = [&] {
        if (!converter->isRunning() && !second.isRunning())
            loop.quit();
    };
    QObject::connect(converter.get(), &Converter::jobFinished, &loop, quitWhenDone);
    QObject::connect(&second, &Converter::jobFinished, &loop, quitWhenDone);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    converter->BeginConvertInWindow();
    second.BeginConvertInWindow();
    loop.exec();
    EXPECT_EQ(converted, 48);
    EXPECT_EQ(outputs().size(), 48);
}

TEST(JobTargets, SourcesByIdentityAndPromisedNames)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString hard = dir.filePath(QStringLiteral("hard.jpg"));
    const QString soft = dir.filePath(QStringLiteral("soft.jpg"));
    const QString dangling = dir.filePath(QStringLiteral("dangling.jpg"));
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    for (const QString& p : {a, other}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(a, soft));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(hard).constData()), 0);
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));

    JobTargets targets({a});
    EXPECT_EQ(targets.state(a), JobTargets::State::Source);
    EXPECT_EQ(targets.state(hard), JobTargets::State::Source);
    EXPECT_EQ(targets.state(soft), JobTargets::State::Source);
    EXPECT_EQ(targets.state(dir.filePath(QStringLiteral("sub/../a.jpg"))), JobTargets::State::Source);
    EXPECT_EQ(targets.state(other), JobTargets::State::Exists);
    EXPECT_EQ(targets.state(dangling), JobTargets::State::Exists);
    const QString fresh = dir.filePath(QStringLiteral("fresh.jpg"));
    EXPECT_EQ(targets.state(fresh), JobTargets::State::Free);
    targets.reserve(fresh);
    // However the folder is named, a promised name is taken.
    EXPECT_EQ(targets.state(dir.filePath(QStringLiteral("sub/../fresh.jpg"))), JobTargets::State::TakenByJob);

    // Numbered names skip what is on disk and what is promised.
    QFile f(dir.filePath(QStringLiteral("other (1).jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    quint32 n = 0;
    EXPECT_EQ(targets.reserveNumbered(other, &n), dir.filePath(QStringLiteral("other (2).jpg")));
    EXPECT_EQ(n, 2u);
    n = 0;
    EXPECT_EQ(targets.reserveNumbered(other, &n), dir.filePath(QStringLiteral("other (3).jpg")));
    auto next = targets.nextNameAfter(other, 3);
    EXPECT_EQ(next(), dir.filePath(QStringLiteral("other (4).jpg")));
    EXPECT_EQ(next(), dir.filePath(QStringLiteral("other (5).jpg")));
}
