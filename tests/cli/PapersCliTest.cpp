// qrv-convert papers: the built-in papers then the user's, read from the
// preferences file given with --config, the current paper marked (the first
// built-in paper when the stored one is gone), as text and as JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pdf/PaperLists.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

namespace {

// Outcome of one run of the papers command. exitCode stays -1 when the process never starts, times
// out or crashes, so a failed launch fails the exit-code assertions instead of passing them.
struct PapersRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Starts the converter binary with "papers" followed by args and waits up to two minutes. Standard
// output and standard error are read separately, so the listing checks see only stdout.
PapersRun runPapers(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QRV_CONVERT_BIN), QStringList{QStringLiteral("papers")} + args);
    PapersRun run;
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return run;
    // A crashed child reports CrashExit, and mapping that to -1 keeps it from passing for status
    // 0.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

PrintPaper makePaper(const QString& name, double width, double height)
{
    PrintPaper paper;
    paper.name = name;
    paper.width = width;
    paper.height = height;
    return paper;
}

// The lines of the text output that list papers, and the marked ones.
QStringList paperLines(const QByteArray& out)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        // A paper line is recognised by the text after its size, as in "4.10 x   5.80 in  margins
        // 0.10 ...". Headings and the "(none)" line lack it and are dropped.
        if (line.contains(QLatin1String(" in  margins ")))
            lines << line;
    }
    return lines;
}

} // namespace

class PapersCli : public ::testing::Test {
protected:
    // Each test has its own temporary folder, so prefs.conf is absent at the start and nothing
    // carries over between tests.
    QString config() const { return m_dir.filePath(QStringLiteral("prefs.conf")); }
    QTemporaryDir m_dir;
};

TEST_F(PapersCli, ListsBuiltInThenUserPapersWithTheCurrentMarked)
{
    PrintPaper postcard = makePaper(QStringLiteral("Postcard"), 4.1, 5.8);
    postcard.left = 0.1;
    // A name with a newline and "%s" checks that the text listing prints the newline as the two
    // characters backslash and n, and passes "%s" through unchanged.
    const PrintPaper oddName = makePaper(QStringLiteral("Two\nlines %s"), 2, 3);
    {
        // The store lives only inside this block, so it is destroyed before the command reads the
        // same file.
        FilePreferencesStore store(config());
        setUserDefinedPapers(store, {oddName, postcard});
        setCurrentPaper(store, postcard);
    }
    // Built-ins come first, so with two user papers index builtInCount is the first user paper
    // (oddName) and the last line is Postcard.
    const int builtInCount = int(builtInPapers().size());

    const PapersRun text = runPapers({QStringLiteral("--config"), config()});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QStringList lines = paperLines(text.out);
    ASSERT_EQ(lines.size(), builtInCount + 2) << text.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("  US Letter ")));
    EXPECT_TRUE(lines[builtInCount].startsWith(QLatin1String("  Two\\nlines %s ")))
        << lines[builtInCount].toStdString();
    // The current paper's line starts with "* " and every other line with two spaces. Postcard is
    // current because setCurrentPaper stored it.
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("* Postcard "))) << lines.last().toStdString();
    // Only left was changed on Postcard, so it reads 0.10 and the three untouched margins show as
    // 0.25.
    EXPECT_TRUE(lines.last().contains(QLatin1String("4.10 x   5.80 in  margins 0.10 0.25 0.25 0.25")));
    EXPECT_TRUE(lines.last().contains(postcard.uid));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\*"))).size(), 1);

    // This run uses the "--config=path" form, while the text run above passes the path as a
    // separate argument.
    const PapersRun json = runPapers({QStringLiteral("--json"), QStringLiteral("--config=") + config()});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonArray papers = QJsonDocument::fromJson(json.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(papers.size(), builtInCount + 2);
    // Index 4 must be the built-in A4, reported in inches (8.27 x 11.69) and not marked current.
    const QJsonObject a4 = papers[4].toObject();
    EXPECT_EQ(a4.value(QStringLiteral("name")).toString(), QStringLiteral("A4"));
    EXPECT_EQ(a4.value(QStringLiteral("width")).toDouble(), 8.27);
    EXPECT_EQ(a4.value(QStringLiteral("height")).toDouble(), 11.69);
    EXPECT_TRUE(a4.value(QStringLiteral("builtIn")).toBool());
    EXPECT_FALSE(a4.value(QStringLiteral("current")).toBool());
    const QJsonObject last = papers.last().toObject();
    EXPECT_EQ(last.value(QStringLiteral("uid")).toString(), postcard.uid);
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("Postcard"));
    EXPECT_FALSE(last.value(QStringLiteral("builtIn")).toBool());
    EXPECT_TRUE(last.value(QStringLiteral("current")).toBool());
    EXPECT_EQ(last.value(QStringLiteral("width")).toDouble(), 4.1);
    EXPECT_EQ(last.value(QStringLiteral("left")).toDouble(), 0.1);
    // JSON keeps the raw name, newline included, unlike the escaped text listing.
    EXPECT_EQ(papers[builtInCount].toObject().value(QStringLiteral("name")).toString(), oddName.name);
    // Exactly one entry may carry current true.
    int marked = 0;
    for (const QJsonValue& p : papers)
        marked += p.toObject().value(QStringLiteral("current")).toBool() ? 1 : 0;
    EXPECT_EQ(marked, 1);
}

TEST_F(PapersCli, CurrentPaperFallsBackToTheFirstBuiltInOne)
{
    struct Case {
        const char* what;
        // storeStale stores a current paper named "Gone" that is in no list, so the command must
        // fall back to the first built-in.
        bool storeStale;
    };
    for (const Case c : {Case{"nothing stored", false}, Case{"stored paper gone", true}}) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so the "nothing stored" case really starts with no file at
        // all.
        QFile::remove(config());
        if (c.storeStale) {
            FilePreferencesStore store(config());
            setCurrentPaper(store, makePaper(QStringLiteral("Gone"), 1, 1));
        }
        const PapersRun text = runPapers({QStringLiteral("--config"), config()});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        const QStringList lines = paperLines(text.out);
        ASSERT_FALSE(lines.isEmpty());
        // In both cases the first built-in, US Letter, carries the mark.
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("* US Letter ")));
        EXPECT_TRUE(text.out.contains("User-defined papers:\n  (none)\n"));
        // Listing reads; it never writes the preferences.
        EXPECT_EQ(QFile::exists(config()), c.storeStale);
    }
}

TEST_F(PapersCli, UnusableArgumentsExitWithTwo)
{
    // Every case must end with status 2, print nothing on stdout and print a message on stderr.
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("extra")},
        {QStringLiteral("--config"), m_dir.path()}, // a folder cannot hold preferences
    };
    for (const QStringList& args : cases) {
        const PapersRun run = runPapers(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
}
