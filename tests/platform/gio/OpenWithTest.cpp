// The "Open with" list and launching, against the real GIO of the desktop,
// with applications and defaults this file writes into the private XDG
// folders that main.cpp set up.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/OpenWith.h"

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace qrv;

namespace {

QString env(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ReadOwner);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString applicationsDir()
{
    return env("XDG_DATA_HOME") + QStringLiteral("/applications");
}

// A .desktop file for `mimeTypes`, run by `exec`.
QByteArray desktopEntry(const QString& name, const QString& exec, const QString& mimeTypes, const QString& extra = {})
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n%4")
        .arg(name, exec, mimeTypes, extra)
        .toUtf8();
}

// A program that writes its arguments, one a line, to `output` (whole or not at all).
QByteArray recorderScript(const QString& output)
{
    return QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n")
        .arg(output)
        .toUtf8();
}

QStringList waitForLines(const QString& path)
{
    // Waits for the launched program's effect, not for a duration: the
    // deadline only keeps a broken launch from hanging the suite.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    const QString text = QString::fromUtf8(readFile(path));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList namesOf(const QList<OpenWithApp>& list)
{
    QStringList names;
    for (const OpenWithApp& e : list)
        names << e.name;
    return names;
}

QString desktopUrl(const QString& fileName)
{
    return QUrl::fromLocalFile(applicationsDir() + QLatin1Char('/') + fileName).toString();
}

class OpenWithTest : public ::testing::Test {
protected:
    // Written once, before GIO first reads the folders in this process.
    static void SetUpTestSuite()
    {
        const QString apps = applicationsDir();
        const QString bin = env("XDG_DATA_HOME") + QStringLiteral("/bin");
        QDir().mkpath(bin);
        s_recorderOutput = env("XDG_DATA_HOME") + QStringLiteral("/recorded.txt");
        writeFile(bin + QStringLiteral("/recorder"), recorderScript(s_recorderOutput), true);
        writeFile(bin + QStringLiteral("/noop"), "#!/bin/sh\nexit 0\n", true);
        const QString noop = bin + QStringLiteral("/noop %F");

        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        s_iconPath = bin + QStringLiteral("/viewer-icon.png");
        icon.save(s_iconPath);

        // PNG: a default application, a second application of the default's
        // name, two of one name and names whose order depends on case.
        // JPEG: the default plus one more.
        struct App {
            const char* file;
            const char* name;
            QString exec;
            QStringList types;
            QString extra;
        };
        const QStringList png{QStringLiteral("image/png")};
        const App installed[] = {
            {"recorder.desktop", "Recorder", bin + QStringLiteral("/recorder %F"), {"image/png", "image/jpeg"}, {}},
            {"recorder-again.desktop", "Recorder", noop, png, {}},
            {"zeta.desktop", "Zeta Viewer", noop, png, QStringLiteral("Icon=%1\n").arg(s_iconPath)},
            {"alpha.desktop", "alpha paint", noop, png, {}},
            {"beta-one.desktop", "Beta Editor", noop, png, {}},
            {"beta-two.desktop", "Beta Editor", noop, png, {}},
            {"jpeg-tool.desktop", "Jpeg Tool", noop, {"image/jpeg"}, {}},
        };
        // The index of the applications by type that installing them makes
        // (update-desktop-database), which GIO reads.
        QMap<QString, QStringList> byType;
        for (const App& app : installed) {
            writeFile(apps + QLatin1Char('/') + QLatin1String(app.file),
                      desktopEntry(QLatin1String(app.name), app.exec,
                                   app.types.join(QLatin1Char(';')) + QLatin1Char(';'), app.extra));
            for (const QString& type : app.types)
                byType[type] << QLatin1String(app.file);
        }
        QByteArray index = "[MIME Cache]\n";
        for (auto it = byType.cbegin(); it != byType.cend(); ++it)
            index +=
                (it.key() + QLatin1Char('=') + it.value().join(QLatin1Char(';')) + QLatin1Char(';')).toUtf8() + '\n';
        writeFile(apps + QStringLiteral("/mimeinfo.cache"), index);

        // The defaults and the order GIO gives the applications of a type.
        writeFile(env("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\n"
                  "image/png=recorder.desktop\n"
                  "image/jpeg=recorder.desktop\n"
                  "[Added Associations]\n"
                  "image/png=recorder.desktop;beta-two.desktop;beta-one.desktop;\n");
    }

    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (const char* name : {"a.png", "b c.png", "A.JPG", "b.jpg", "c.jpeg"}) {
            const QString path = files.filePath(QString::fromLatin1(name));
            const QByteArray format = QFileInfo(path).suffix().toLower() == QLatin1String("png") ? "PNG" : "JPEG";
            ASSERT_TRUE(image.save(path, format.constData()));
        }
        writeFile(files.filePath(QStringLiteral("notes.qrvnone")), "nothing opens this\n");
    }

    QString file(const char* name) const { return files.filePath(QString::fromLatin1(name)); }

    QTemporaryDir files;
    static inline QString s_recorderOutput;
    static inline QString s_iconPath;
};

TEST_F(OpenWithTest, ListsTheDefaultFirstThenTheOthersByNameOnceEach)
{
    struct Case {
        const char* file;
        QStringList names;
    };
    const QString sep = QStringLiteral("-");
    const Case cases[] = {
        // "Recorder" twice and "Beta Editor" twice appear once each; capitals
        // sort before lower case.
        {"a.png", {"Recorder", sep, "Beta Editor", "Zeta Viewer", "alpha paint"}},
        {"A.JPG", {"Recorder", sep, "Jpeg Tool"}},
        // No application at all: no default, no separator.
        {"notes.qrvnone", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenWith openWith;
        const QList<OpenWithApp>& list = openWith.buildForFile(file(c.file));
        EXPECT_EQ(namesOf(list), c.names) << OpenWith::contentTypeOfFile(file(c.file)).toStdString();
        EXPECT_EQ(namesOf(openWith.currentOpenFileApps()), c.names);
    }
}

TEST_F(OpenWithTest, EntriesCarryTheDesktopFileAndIcon)
{
    OpenWith openWith;
    const QList<OpenWithApp> list = openWith.buildForFile(file("a.png"));
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].url, desktopUrl(QStringLiteral("recorder.desktop")));
    EXPECT_TRUE(list[1].isSeparator());
    EXPECT_EQ(list[1].url, QStringLiteral("-"));
    EXPECT_TRUE(list[1].icon.isNull());
    // The first "Beta Editor" in GIO's order (the added associations) wins.
    EXPECT_EQ(list[2].url, desktopUrl(QStringLiteral("beta-two.desktop")));
    EXPECT_EQ(list[3].url, desktopUrl(QStringLiteral("zeta.desktop")));
    const QImage icon = list[3].icon.pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(list[4].url, desktopUrl(QStringLiteral("alpha.desktop")));
}

TEST_F(OpenWithTest, TheDefaultApplicationIsAskedForEachFile)
{
    struct Case {
        const char* file;
        const char* desktopFile; // nullptr: the type has no default application
    };
    const Case cases[] = {{"a.png", "recorder.desktop"}, {"b.jpg", "recorder.desktop"}, {"notes.qrvnone", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<OpenWithApp> app = OpenWith::defaultApplicationForFile(file(c.file));
        ASSERT_EQ(app.has_value(), c.desktopFile != nullptr);
        if (app) {
            EXPECT_EQ(app->name, QStringLiteral("Recorder"));
            EXPECT_EQ(app->url, desktopUrl(QString::fromLatin1(c.desktopFile)));
        }
    }
}

TEST_F(OpenWithTest, KeepsOneListPerLowerCaseExtension)
{
    OpenWith openWith;
    const QList<OpenWithApp> jpeg = openWith.buildForFile(file("A.JPG"));
    const QList<OpenWithApp> png = openWith.buildForFile(file("a.png"));
    ASSERT_NE(namesOf(jpeg), namesOf(png));

    // Files without an extension share the list of the first one, whatever
    // their contents: "scan" (JPEG data) gets the list made for "photo" (PNG
    // data), which a fresh list for its contents would not be.
    ASSERT_TRUE(QFile::copy(file("a.png"), file("photo")));
    ASSERT_TRUE(QFile::copy(file("b.jpg"), file("scan")));
    OpenWith fresh;
    ASSERT_EQ(namesOf(fresh.buildForFile(file("scan"))), namesOf(jpeg))
        << "GIO did not read the contents: " << OpenWith::contentTypeOfFile(file("scan")).toStdString();
    EXPECT_EQ(namesOf(openWith.buildForFile(file("photo"))), namesOf(png));
    EXPECT_EQ(namesOf(openWith.buildForFile(file("scan"))), namesOf(png));
    EXPECT_EQ(namesOf(openWith.currentOpenFileApps()), namesOf(png));
    // A.JPG and b.jpg share one list.
    EXPECT_EQ(namesOf(openWith.buildForFile(file("b.jpg"))), namesOf(jpeg));
    // A different extension of the same type is a list of its own.
    openWith.buildForFile(file("c.jpeg"));
    const QStringList keys = [&] {
        QStringList k = openWith.openFileApps().keys();
        k.sort();
        return k;
    }();
    EXPECT_EQ(keys, (QStringList{"", "jpeg", "jpg", "png"}));
}

TEST_F(OpenWithTest, OpensAllFilesTogetherInTheChosenApplication)
{
    OpenWith openWith;
    const QList<OpenWithApp> list = openWith.buildForFile(file("a.png"));
    ASSERT_FALSE(list.isEmpty());
    ASSERT_EQ(list[0].name, QStringLiteral("Recorder"));
    QFile::remove(s_recorderOutput);
    const QStringList chosen{file("b c.png"), file("a.png"), file("A.JPG")};
    EXPECT_EQ(OpenWith::open(list[0], chosen), QString());
    EXPECT_EQ(waitForLines(s_recorderOutput), chosen);
}

TEST_F(OpenWithTest, AnApplicationGoneSinceTheListWasBuiltIsReported)
{
    // Each case removes something after the entry was made.
    enum class Removed { DesktopFile, Program, TryExecProgram };
    const Removed cases[] = {Removed::DesktopFile, Removed::Program, Removed::TryExecProgram};
    for (Removed removed : cases) {
        SCOPED_TRACE(static_cast<int>(removed));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("viewer"));
        const QString marker = dir.filePath(QStringLiteral("ran"));
        writeFile(program, recorderScript(marker), true);
        const QString desktop = dir.filePath(QStringLiteral("viewer.desktop"));
        writeFile(
            desktop,
            desktopEntry(QStringLiteral("Gone Viewer"), program + QStringLiteral(" %F"), QStringLiteral("image/png;"),
                         removed == Removed::TryExecProgram ? QStringLiteral("TryExec=%1\n").arg(program) : QString()));
        const OpenWithApp app{QUrl::fromLocalFile(desktop).toString(), QStringLiteral("Gone Viewer"), {}};

        ASSERT_TRUE(QFile::remove(removed == Removed::DesktopFile ? desktop : program));
        const QString error = OpenWith::open(app, {file("a.png")});
        EXPECT_EQ(error, QStringLiteral("The application “Gone Viewer” can no longer be found. It may have "
                                        "been removed."));
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

} // namespace
