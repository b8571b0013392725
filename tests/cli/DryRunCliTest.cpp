// qrv-convert convert --dry-run: every planned output and what happens to
// each taken name, printed without writing anything; then the same command
// without --dry-run must do exactly what the plan said.
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <functional>

#include "ConvertFixture.h"

using qrvtest::Result;

namespace {

// Fixture for the dry-run cases: it makes image() and path() public so that each case's set-up
// lambda, which only gets a DryRunCli&, can put files in place before the run.
class DryRunCli : public qrvtest::ConvertCliFixture {
public:
    // For the cases' set-up functions.
    using ConvertCliFixture::image;
    using ConvertCliFixture::path;

protected:
    // Every entry under the fixture's folder and the home folder, with its
    // size and modification time: two equal snapshots mean nothing was written.
    QStringList snapshot() const
    {
        QStringList entries;
        for (const QString& root : {dir.path(), home.path()}) {
            // Hidden and System entries are listed too, and Subdirectories recurses, so a dot-file
            // or a file deep in a new folder still changes the snapshot.
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                entries << QStringLiteral("%1 %2 %3")
                               .arg(info.filePath())
                               .arg(info.isDir() ? -1 : info.size())
                               .arg(info.lastModified().toMSecsSinceEpoch());
            }
        }
        // Sorting makes the result independent of iteration order, so two snapshots of the same
        // tree compare equal.
        entries.sort();
        return entries;
    }

    // Parses each output line as its own JSON document and keeps the objects whose "event" equals
    // kind, in output order. Blank or non-JSON lines give an empty object whose event is empty, so
    // they never match.
    static QList<QJsonObject> events(const QByteArray& output, const char* kind)
    {
        QList<QJsonObject> list;
        for (const QByteArray& line : output.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("event")).toString() == QLatin1String(kind))
                list << o;
        }
        return list;
    }
};

// One expected plan line; every path is relative to the fixture's folder and is made absolute with
// path() when compared.
struct Planned {
    const char* source; // relative to the fixture's folder
    const char* action;
    const char* output;
    // The cases use "none", "exists" (a file is already there), "source" (the target is one of the
    // inputs) and "job" (an earlier input of the same run took the name).
    const char* collision;
};

// One scenario: its set-up, its command line, the plan lines it must print in order, and the
// folders the summary must report as new.
struct DryRunCase {
    const char* what;
    std::function<void(DryRunCli&)> setUp; // files already there
    QStringList options;                   // besides the inputs and the --json
    QList<const char*> inputs;
    QList<Planned> plan;
    QList<const char*> newFolders;
};

} // namespace

TEST_F(DryRunCli, PlansEveryOutputWritesNothingAndTheJobDoesWhatItSaid)
{
    // Output folder, format and naming shared by most cases; the relative "out" is turned into an
    // absolute path in the loop below.
    const QStringList toOut{QStringLiteral("-o"),   QStringLiteral("out"),    QStringLiteral("-f"),
                            QStringLiteral("jpeg"), QStringLiteral("--name"), QStringLiteral("title")};
    // Returns a set-up lambda that captures the names by value, so it stays valid after the
    // temporary list is gone, and makes a 7×5 image at each name.
    const auto existing = [](const QStringList& names) {
        return [names](DryRunCli& t) {
            for (const QString& n : names)
                t.image(n, QSize(7, 5));
        };
    };
    // Worked example for keep-both: with out/a.jpg and "out/a (1).jpg" both taken, the first free
    // number is 2, so the plan must show "out/a (2).jpg".
    const QList<DryRunCase> cases = {
        {"fresh folder",
         [](DryRunCli&) {},
         toOut,
         {"in/a.png", "in/b.png"},
         {{"in/a.png", "write", "out/a.jpg", "none"}, {"in/b.png", "write", "out/b.jpg", "none"}},
         {"out"}},
        {"existing file, skip",
         existing({QStringLiteral("out/a.jpg")}),
         toOut + QStringList{QStringLiteral("--on-duplicate"), QStringLiteral("skip")},
         {"in/a.png", "in/b.png"},
         {{"in/a.png", "skip", "out/a.jpg", "exists"}, {"in/b.png", "write", "out/b.jpg", "none"}},
         {}},
        {"existing file, no answer given and no terminal: the safe answer",
         existing({QStringLiteral("out/a.jpg")}),
         toOut,
         {"in/a.png"},
         {{"in/a.png", "skip", "out/a.jpg", "exists"}},
         {}},
        {"existing file, replace",
         existing({QStringLiteral("out/a.jpg")}),
         toOut + QStringList{QStringLiteral("--on-duplicate"), QStringLiteral("replace")},
         {"in/a.png", "in/b.png"},
         {{"in/a.png", "replace", "out/a.jpg", "exists"}, {"in/b.png", "write", "out/b.jpg", "none"}},
         {}},
        {"existing files, keep both takes the first free number",
         existing({QStringLiteral("out/a.jpg"), QStringLiteral("out/a (1).jpg")}),
         toOut + QStringList{QStringLiteral("--on-duplicate"), QStringLiteral("keep-both")},
         {"in/a.png"},
         {{"in/a.png", "keep-both", "out/a (2).jpg", "exists"}},
         {}},
        {"a target that is a source is never replaced",
         existing({QStringLiteral("in/a.jpg")}),
         {QStringLiteral("-o"), QStringLiteral("in"), QStringLiteral("-f"), QStringLiteral("jpeg"),
          QStringLiteral("--name"), QStringLiteral("title"), QStringLiteral("--on-duplicate"),
          QStringLiteral("replace")},
         {"in/a.jpg"},
         {{"in/a.jpg", "skip", "in/a.jpg", "source"}},
         {}},
        {"a target that is a source, keep both",
         existing({QStringLiteral("in/a.jpg")}),
         {QStringLiteral("-o"), QStringLiteral("in"), QStringLiteral("-f"), QStringLiteral("jpeg"),
          QStringLiteral("--name"), QStringLiteral("title"), QStringLiteral("--on-duplicate"),
          QStringLiteral("keep-both")},
         {"in/a.jpg"},
         {{"in/a.jpg", "keep-both", "in/a (1).jpg", "source"}},
         {}},
        {"two inputs with one name, beside their sources in new folders",
         [](DryRunCli& t) {
             // A real BMP named in/a.bmp shares the base name "a" with in/a.png, so both map to
             // in/web/a.jpg and the second one in input order is renamed with " (1)". The input
             // loop creates only missing files, so this BMP is kept.
             QImage bmp(6, 4, QImage::Format_RGB32);
             bmp.fill(Qt::red);
             ASSERT_TRUE(bmp.save(t.path(QStringLiteral("in/a.bmp")), "BMP"));
         },
         {QStringLiteral("-o"), QStringLiteral("<SourceFilePath>/web"), QStringLiteral("-f"), QStringLiteral("jpeg"),
          QStringLiteral("--name"), QStringLiteral("title")},
         {"in/a.png", "in/a.bmp", "in/sub/a.png"},
         {{"in/a.png", "write", "in/web/a.jpg", "none"},
          {"in/a.bmp", "keep-both", "in/web/a (1).jpg", "job"},
          {"in/sub/a.png", "write", "in/sub/web/a.jpg", "none"}},
         {"in/web", "in/sub/web"}},
    };

    for (const DryRunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty fixture folder, so the outputs of the previous case's
        // real job cannot show up as collisions. The home folder is not reset.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("in"))));
        c.setUp(*this);
        QStringList args = c.options;
        for (const char* input : c.inputs) {
            // Inputs that the set-up did not make are created as 8×6 images. In the
            // source-as-target cases the set-up already made in/a.jpg, and that file is the input.
            if (!QFileInfo::exists(path(QLatin1String(input))))
                image(QLatin1String(input), QSize(8, 6));
            args << path(QLatin1String(input));
        }
        // Relative output folders are taken from the current folder: make it the fixture's.
        for (QString& a : args) {
            // Only arguments that are exactly "out" or "in" are rewritten. A template such as
            // "<SourceFilePath>/web" is left for the program to expand for each source.
            if (a == QLatin1String("out") || a == QLatin1String("in"))
                a = path(a);
        }

        const QStringList before = snapshot();
        // With --json the program prints one JSON object per line, and events() picks the plan and
        // summary lines out of them.
        const Result r = run(args + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--json")});
        ASSERT_EQ(r.code, 0) << r.output.toStdString();
        EXPECT_EQ(snapshot(), before) << "the dry run wrote something";

        const QList<QJsonObject> plan = events(r.output, "plan");
        // The plan must list exactly one line per case entry, in the same order as c.plan.
        ASSERT_EQ(plan.size(), c.plan.size()) << r.output.toStdString();
        for (int i = 0; i < plan.size(); ++i) {
            const Planned& want = c.plan[i];
            SCOPED_TRACE(want.source);
            EXPECT_EQ(plan[i].value(QStringLiteral("file")).toString(), path(QLatin1String(want.source)));
            EXPECT_EQ(plan[i].value(QStringLiteral("action")).toString(), QLatin1String(want.action));
            EXPECT_EQ(plan[i].value(QStringLiteral("output")).toString(), path(QLatin1String(want.output)));
            EXPECT_EQ(plan[i].value(QStringLiteral("collision")).toString(), QLatin1String(want.collision));
        }
        const QList<QJsonObject> summary = events(r.output, "summary");
        ASSERT_EQ(summary.size(), 1);
        EXPECT_TRUE(summary[0].value(QStringLiteral("dryRun")).toBool());
        QStringList newFolders;
        for (const char* f : c.newFolders)
            newFolders << path(QLatin1String(f));
        // The newFolders list is compared in order, so the program must report the folders in the
        // order the case gives.
        EXPECT_EQ(summary[0].value(QStringLiteral("newFolders")).toVariant().toStringList(), newFolders);

        // The job itself, run now, puts every file where the plan said.
        const Result job = run(args + QStringList{QStringLiteral("--json"), QStringLiteral("--yes")});
        // statuses() gives one object per source path, and each planned source is looked up by its
        // absolute path.
        const QMap<QString, QJsonObject> done = statuses(job.output);
        for (const Planned& want : c.plan) {
            SCOPED_TRACE(want.source);
            const QJsonObject status = done.value(path(QLatin1String(want.source)));
            const bool skipped = QLatin1String(want.action) == QLatin1String("skip");
            // A planned skip must report status 3, and every other action must report status 1.
            EXPECT_EQ(status.value(QStringLiteral("status")).toInt(), skipped ? 3 : 1) << job.output.toStdString();
            EXPECT_EQ(status.value(QStringLiteral("output")).toString(), path(QLatin1String(want.output)));
            // Skipped outputs are not checked for existence, because for a skip the file was
            // already there before the job ran.
            if (!skipped)
                EXPECT_TRUE(QFileInfo(path(QLatin1String(want.output))).isFile());
        }
    }
}

// Text output: the action column is padded to a fixed width ("keep both  ", "write      "). The
// two b.png files from different folders both aim at out/b.jpg, so the later one is renamed and
// counted once as sharing a name.
TEST_F(DryRunCli, PrintsALinePerFileWithItsCollisionAndTheSummary)
{
    const QString a = image(QStringLiteral("in/a.png"));
    const QString b = image(QStringLiteral("in/b.png"));
    const QString c = image(QStringLiteral("in/sub/b.png"));
    image(QStringLiteral("out/a.jpg"));
    const QString out = path(QStringLiteral("out"));
    const QStringList before = snapshot();
    const Result r = run({QStringLiteral("--dry-run"), QStringLiteral("-o"), out, QStringLiteral("-f"),
                          QStringLiteral("jpeg"), QStringLiteral("--name"), QStringLiteral("title"),
                          QStringLiteral("--on-duplicate"), QStringLiteral("keep-both"),
                          // would install the default definitions in a new home
                          QStringLiteral("--last-actions"), a, b, c});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    // Both the existing out/a.jpg and the option that would set up definitions in a new home must
    // leave the tree unchanged.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(
        lines(r.output),
        (QStringList{
            QStringLiteral("keep both  %1 -> %2/a (1).jpg (%2/a.jpg exists)").arg(a, out),
            QStringLiteral("write      %1 -> %2/b.jpg").arg(b, out),
            QStringLiteral("keep both  %1 -> %2/b (1).jpg (%2/b.jpg is taken by an earlier file of this "
                           "conversion)")
                .arg(c, out),
            QStringLiteral("3 files -> %1; 1 already exists; 1 shares a name (dry run: nothing written)").arg(out),
        }));
}

// --save and --save-preset are each combined with --dry-run and must exit 2 with a message naming
// --dry-run. The final snapshot also shows that no p.acp was created.
TEST_F(DryRunCli, OptionsThatWriteAreRefused)
{
    const QString a = image(QStringLiteral("a.png"));
    const QStringList before = snapshot();
    for (const QStringList& extra : {QStringList{QStringLiteral("--save")},
                                     QStringList{QStringLiteral("--save-preset"), path(QStringLiteral("p.acp"))}}) {
        const Result r =
            run(QStringList{QStringLiteral("--dry-run"), QStringLiteral("-o"), path(QStringLiteral("o")), a} + extra);
        EXPECT_EQ(r.code, 2) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("--dry-run")) << r.output.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}
