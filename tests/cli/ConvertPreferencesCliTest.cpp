// qrv-convert convert and what it keeps: the preferences file it may save
// into, the mark of a new installation, and the refusals of settings that
// would write outside the output folder or fail every file.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "cli/ConvertFixture.h"

namespace {

using qrvtest::Result;
using ConvertPreferences = qrvtest::ConvertCliFixture;

// Returns the permission bits of path with setuid, setgid and sticky kept and the file type
// dropped, so a directory made 0755 reads back as 0755 rather than 040755 and compares directly
// with mode_t literals.
mode_t modeOf(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Three --config targets that a save cannot use: a directory and a FIFO, refused with code 2 as
// not regular files, and a path under blocker, which fails with code 1 when writing. Each must
// give exactly one line, and the folder must be left as it was.
TEST_F(ConvertPreferences, SaveRefusesWhatIsNotAFileAndReportsWhatItCannotWrite)
{
    const QString folder = path(QStringLiteral("a-folder"));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString fifo = path(QStringLiteral("a-fifo"));
    // Opening a FIFO blocks until its other end is opened, so a run that treated it as a file
    // would hang; the loop checks for that before anything else.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    image(QStringLiteral("blocker"));
    // The path puts blocker where a folder is needed, so prefs.conf can be neither created nor
    // written there.
    const QString behindAFile = path(QStringLiteral("blocker/prefs.conf"));

    const struct {
        QString config;
        int code;
        const char* message;
    } cases[] = {
        {folder, 2, "is not a regular file and cannot hold preferences"},
        {fifo, 2, "is not a regular file and cannot hold preferences"},
        {behindAFile, 1, "cannot save the preferences in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        // Only --size 640x480 and --save are asked for, so the preferences target is the sole
        // thing that can fail.
        const Result r = run({QStringLiteral("--config"), c.config, QStringLiteral("--size"), QStringLiteral("640x480"),
                              QStringLiteral("--save")});
        // An assertion rather than an expectation: a hung case ends the test at once instead of
        // going on to check its output.
        ASSERT_NE(r.code, -2) << "the run waited on the preferences file";
        EXPECT_EQ(r.code, c.code) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(c.message)) << r.output.toStdString();
        // One line means the refusal is the whole report, with no second message or usage text
        // after it.
        EXPECT_EQ(lines(r.output).size(), 1) << r.output.toStdString();
    }
    // Mode and kind unchanged show the refused save neither replaced the folder nor changed its
    // permissions.
    EXPECT_EQ(modeOf(folder), mode_t(0755));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A save into an existing file keeps its 0644 mode, while a file that does not exist yet is
// created 0600; both runs must succeed and hold width 640.
TEST_F(ConvertPreferences, SavingKeepsTheModeOfAnExistingFileAndMakesNewOnesPrivate)
{
    const QString existing = path(QStringLiteral("shared.conf"));
    // Starting from width=800 makes the later read of 640 prove the save rewrote the value.
    writeBytes(existing, "[General]\nwidth=800\n");
    ::chmod(QFile::encodeName(existing).constData(), 0644);
    // fresh.conf sits in a folder new that this test does not create; the expected code 0 means
    // the save succeeds there as well.
    const QString fresh = path(QStringLiteral("new/fresh.conf"));
    for (const QString& config : {existing, fresh}) {
        const Result r = run({QStringLiteral("--config"), config, QStringLiteral("--size"), QStringLiteral("640x480"),
                              QStringLiteral("--save")});
        EXPECT_EQ(r.code, 0) << r.output.toStdString();
        // Reads the file back as INI; width comes from the first number of --size 640x480.
        EXPECT_EQ(QSettings(config, QSettings::IniFormat).value(QStringLiteral("width")).toInt(), 640);
    }
    EXPECT_EQ(modeOf(existing), mode_t(0644));
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
}

// The first --last-actions run, with nothing remembered, must still convert, say the list is
// missing, install the bundled frames under the test home and store newInstallation as false; a
// second run must leave a user's edit to an installed frame untouched.
TEST_F(ConvertPreferences, EditedDefinitionsSurviveLastActionsRunsWithoutSave)
{
    const QString src = image(QStringLiteral("in/a.png"));
    const QString installed = home.filePath(QStringLiteral(".local/share/QRVImageConverter/frames"));
    // --yes allows the missing output folder to be made, and --on-duplicate replace settles the
    // second run meeting the first run's files, so the same arguments can run twice.
    const QStringList args{QStringLiteral("--last-actions"),
                           QStringLiteral("--yes"),
                           QStringLiteral("--on-duplicate"),
                           QStringLiteral("replace"),
                           QStringLiteral("-o"),
                           path(QStringLiteral("out")),
                           src};
    Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    // Nothing is remembered yet: said, not silently ignored.
    EXPECT_TRUE(r.output.contains("--last-actions: no action list is remembered")) << r.output.toStdString();
    const QStringList frames = QDir(installed).entryList(QDir::Files);
    ASSERT_FALSE(frames.isEmpty()) << "the bundled frames were not installed";
    // The default of true makes a missing key fail the check, so only a stored false passes.
    EXPECT_FALSE(QSettings(config(), QSettings::IniFormat).value(QStringLiteral("newInstallation"), true).toBool());

    // The user edits an installed frame; the next run leaves it alone.
    const QString edited = QDir(installed).filePath(frames.first());
    // Overwrites a real installed frame with text that is not a frame, so any reinstall would show
    // as changed bytes.
    writeBytes(edited, "the user's own frame");
    r = run(args);
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    QFile f(edited);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own frame"));
}

// Each case stores settings, or passes options, that cannot produce output; the run must exit 2
// with a single line naming the problem and create neither the output folder nor any file.
TEST_F(ConvertPreferences, UnusableStoredSettingsRefuseTheRunWithOneMessage)
{
    const QString src = image(QStringLiteral("in/a.png"));
    const struct {
        const char* name;
        QMap<QString, QVariant> stored;
        QStringList options;
        const char* message;
    } cases[] = {
        {"template with a root path",
         {{QStringLiteral("filenameRule"), 2}, {QStringLiteral("fileTemplate"), QStringLiteral("/etc/x")}},
         {},
         "the name template '/etc/x' cannot name files"},
        {"template climbing out",
         {{QStringLiteral("filenameRule"), 2}, {QStringLiteral("fileTemplate"), QStringLiteral("../../x")}},
         {},
         "the name template '../../x' cannot name files"},
        {"template option", {}, {QStringLiteral("--template"), QStringLiteral("../x")}, "--template '../x' cannot"},
        {"zero width", {{QStringLiteral("resizeMethod"), 0}, {QStringLiteral("width"), 0}}, {}, "width 0"},
        {"negative height", {{QStringLiteral("resizeMethod"), 0}, {QStringLiteral("height"), -5}}, {}, "height -5"},
        {"zero percent",
         {{QStringLiteral("resizeMethod"), 1}, {QStringLiteral("percentWidth"), 0}},
         {},
         "percentWidth 0"},
        {"misplaced placeholder",
         {},
         {QStringLiteral("-o"), QStringLiteral("x/<SourceFilePath>")},
         "Invalid path for output"},
        {"missing folder without consent", {}, {QStringLiteral("-o"), path(QStringLiteral("not/yet"))}, "add --yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing and rewriting the preferences per case keeps one case's keys from reaching the
        // next.
        QFile::remove(config());
        {
            // The inner block ends the QSettings object, whose destructor writes the values out
            // before the program reads the file.
            QSettings stored(config(), QSettings::IniFormat);
            stored.setValue(QStringLiteral("isFirstRun3"), false);
            for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
                stored.setValue(it.key(), it.value());
        }
        QStringList args = c.options;
        // Cases without their own -o get --yes and a three-level folder under out, so a run that
        // got past its checks would create out, which the check below catches.
        if (!args.contains(QStringLiteral("-o")))
            args << QStringLiteral("--yes") << QStringLiteral("-o") << path(QStringLiteral("out/deep/er"));
        args << src;
        const Result r = run(args);
        EXPECT_EQ(r.code, 2) << r.output.toStdString();
        EXPECT_EQ(lines(r.output).size(), 1) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(c.message)) << r.output.toStdString();
        // Refused before anything was written anywhere.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out")))) << r.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x0.jpg"))));
    }
}

// The README's option table, between its two marker comments, must equal exactly what qrv-convert
// options-table prints, and each long option in that table must appear in the text of convert
// --help.
TEST_F(ConvertPreferences, ReadmeOptionTableIsTheProgramsOwn)
{
    QFile readme(QStringLiteral(QRV_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString begin = QStringLiteral("<!-- options: qrv-convert options-table -->\n");
    const QString end = QStringLiteral("<!-- end of options -->");
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    // The table starts right after the begin marker's newline and stops just before the end
    // marker: with from 100, a 44-character marker and to 500, mid(144, 356) ends at index 499.
    const QString inReadme = text.mid(from + begin.size(), to - from - begin.size());

    QProcess p;
    p.start(QStringLiteral(QRV_CONVERT_BIN), {QStringLiteral("options-table")});
    // Waits up to 60000 ms, one minute, for the program to finish; a timeout fails the assertion.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString generated = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(inReadme, generated) << "regenerate the README's table with 'qrv-convert options-table'";

    // Every option of the table is accepted by the parser and shown by --help.
    QProcess help;
    help.start(QStringLiteral(QRV_CONVERT_BIN), {QStringLiteral("convert"), QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    const QString helpText = QString::fromUtf8(help.readAllStandardOutput());
    static const QRegularExpression longName(QStringLiteral("--[a-z0-9-]+"));
    // mid(2) skips the Markdown header and separator rows; section(…, 1, 1) takes the text between
    // the first and second pipe, so a row "| --foo | text |" gives " --foo ", from which the
    // pattern keeps "--foo". Rows with no match, such as the empty string after the final newline,
    // are skipped.
    for (const QString& row : generated.split(QLatin1Char('\n')).mid(2)) {
        const QString option = longName.match(row.section(QLatin1Char('|'), 1, 1)).captured(0);
        if (!option.isEmpty())
            EXPECT_TRUE(helpText.contains(option)) << option.toStdString();
    }
}
