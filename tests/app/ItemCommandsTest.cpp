// The commands on the library's selected items, driven through the main
// window as a user would: Move to Trash into a trash of the test's own, the
// Open With submenu built from the desktop's real GIO (the .desktop files
// and mimeapps.list this file writes into the private XDG folders that
// main.cpp set up), Open, Show in File Manager without a file manager on the
// bus, and the quick-look window stepped and closed from the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/ItemCommands.h"
#include "app/MainWindow.h"
#include "app/QuickLookWindow.h"
#include "convert/Settings.h"
#include "library/LibraryModel.h"

using namespace qrv;
using app::ItemCommands;
using app::MainWindow;
using app::QuickLookWindow;

namespace {

// An environment variable as a QString, decoded as a file name.
QString env(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

// Creates or truncates `path`; the ASSERT inside a void helper only leaves the helper, so later
// steps of the caller still run.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    // Scripts launched through a .desktop Exec line must be executable by their owner.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ReadOwner);
}

// What the desktop was asked to do, for the commands' Desktop hooks.
struct DesktopLog {
    QList<QPair<QString, QStringList>> launched; // application name, files
    QList<QStringList> shownItems;               // file URIs given to the file manager
    QList<QUrl> openedUrls;
    // What the recorded showItems passes to its callback, i.e. whether the file manager took the
    // request.
    bool fileManagerAnswers = false;
    // What the recorded openUrl returns, i.e. whether the desktop's opener succeeded.
    bool urlOpens = true;
    // Returned by the recorded openWith for every launch; the tests leave it empty.
    QString launchError;
};

class ItemCommandsTest : public ::testing::Test {
protected:
    // One in-memory preferences store backs both the settings and the alert controller; the
    // selection lambda reads `selected` at each call, so tests can set it after the commands
    // exist.
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferencesStore>();
        settings = std::make_unique<Settings>(store);
        alerts = std::make_shared<qrvtest::ScriptedAlertController>(store.get());
        AlertController::setController(alerts);
        window = std::make_unique<MainWindow>(*settings);
        model = std::make_unique<LibraryModel>();
        commands = std::make_unique<ItemCommands>(window.get(), model.get(), [this] { return selected; });
    }
    void TearDown() override
    {
        // The commands go before the window they were built on, then the alert controller is
        // cleared.
        commands.reset();
        window.reset();
        AlertController::setController(nullptr);
    }

    // The library shows the photos, `rows` are selected and the window is active.
    void showLibrary(const QStringList& paths, const QList<int>& rows)
    {
        QList<std::shared_ptr<Photo>> photos;
        // Each photo records the file's current size; for a path with no file QFileInfo reports 0.
        for (const QString& p : paths)
            photos << std::make_shared<Photo>(p, quint64(QFileInfo(p).size()));
        model->appendPhotos(photos);
        selected = rows;
        // showHome(false) shows the library instead of the drop zone, which the whole-library
        // trash test depends on.
        window->showHome(false);
        window->setHasSelection(!rows.isEmpty());
        window->show();
        window->activateWindow();
        // Keyboard and active-window checks in later steps need the window to really be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Replaces the desktop with one that records what it is asked.
    void recordDesktop()
    {
        // Starts from the system desktop and swaps in three recording hooks; any other hook stays
        // real.
        ItemCommands::Desktop d = ItemCommands::systemDesktop();
        d.openWith = [this](const OpenWithApp& app, const QStringList& paths) {
            log.launched.append({app.name, paths});
            return log.launchError;
        };
        // The callback is run at once with the scripted answer, so the command's fallback happens
        // before trigger() returns.
        d.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            log.shownItems << uris;
            done(log.fileManagerAnswers);
        };
        d.openUrl = [this](const QUrl& url) {
            log.openedUrls << url;
            return log.urlOpens;
        };
        commands->setDesktop(d);
    }

    static QString makeImage(const QString& path, QSize size, QColor color = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ItemCommands> commands;
    QList<int> selected;
    DesktopLog log;
};

// The trash under the generic data folder, which a PrivateHome points into the test's own home.
QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

} // namespace

// ---- Move to Trash ----

TEST_F(ItemCommandsTest, MoveToTrashAsksThenTrashesTheSelectedFiles)
{
    struct Case {
        int answer;
        QList<int> rows;
        QString question;
        bool moved;
    };
    const Case cases[] = {
        {AlertController::kDefaultReturn, {2, 0}, QStringLiteral("Move 2 photos to the trash?"), true},
        {AlertController::kAlternateReturn, {2, 0}, QStringLiteral("Move 2 photos to the trash?"), false},
        {AlertController::kDefaultReturn, {1}, QStringLiteral("Move “b.png” to the trash?"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString() + (c.moved ? " moved" : " cancelled"));
        // TearDown then SetUp rebuilds the fixture for each case, so prompts, model and selection
        // start empty.
        TearDown();
        SetUp();
        const qrvtest::PrivateHome home; // the trash is the test's own
        QTemporaryDir dir(home.path() + QStringLiteral("/photos-XXXXXX"));
        QStringList paths;
        for (const char* name : {"a.png", "b.png", "c.png"})
            paths << makeImage(dir.filePath(QLatin1String(name)), QSize(6, 4));
        showLibrary(paths, c.rows);
        // Given before triggering; the scripted controller answers the confirmation with it.
        alerts->answer(c.answer);

        window->action(MainWindow::MoveToTrash)->trigger();

        // One prompt only: the confirmation, with no report afterwards.
        ASSERT_EQ(alerts->prompts().size(), 1);
        const AlertPrompt& ask = alerts->prompts().first();
        EXPECT_EQ(ask.title, c.question);
        EXPECT_EQ(ask.buttons, (QStringList{QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}));
        EXPECT_EQ(alerts->windows().first(), window.get()); // on the main window
        QStringList left = paths;
        for (int row : c.rows) {
            const QString name = QFileInfo(paths.at(row)).fileName();
            // A moved file leaves its folder and appears under the trash's files folder; a
            // cancelled one stays where it was.
            EXPECT_EQ(QFileInfo::exists(paths.at(row)), !c.moved) << name.toStdString();
            EXPECT_EQ(QFileInfo::exists(trashFolder() + QStringLiteral("/files/") + name), c.moved)
                << name.toStdString();
            if (c.moved)
                left.removeAll(paths.at(row));
        }
        // The model keeps its order minus the moved files; a cancel leaves all three.
        EXPECT_EQ(model->paths(), left);
    }
}

TEST_F(ItemCommandsTest, FilesThatCouldNotBeTrashedStayAndAreListed)
{
    const qrvtest::PrivateHome home;
    QTemporaryDir dir(home.path() + QStringLiteral("/photos-XXXXXX"));
    // A plain file where the trash should be: nothing can be moved there.
    QDir().mkpath(QFileInfo(trashFolder()).path());
    writeFile(trashFolder(), "not a folder");
    const QString kept = makeImage(dir.filePath(QStringLiteral("kept.png")), QSize(6, 4));
    const QString other = makeImage(dir.filePath(QStringLiteral("other.png")), QSize(6, 4));
    // Never written, so this path names a file that no longer exists.
    const QString gone = dir.filePath(QStringLiteral("gone.png")); // deleted since it was added
    // Rows 0 and 1 select kept.png and the missing gone.png; other.png is not selected.
    showLibrary({kept, gone, other}, {0, 1});
    alerts->answer(AlertController::kDefaultReturn);

    window->action(MainWindow::MoveToTrash)->trigger();

    // Two prompts: the confirmation, then the report of what failed.
    ASSERT_EQ(alerts->prompts().size(), 2);
    const AlertPrompt& report = alerts->prompts().at(1);
    EXPECT_EQ(report.kind, AlertPrompt::Kind::MessageWithFiles);
    EXPECT_EQ(report.title, QStringLiteral("“kept.png” could not be moved to the trash."));
    // Only the file whose move failed is listed; the missing one is not reported.
    EXPECT_EQ(report.files, QStringList{kept});
    EXPECT_EQ(alerts->windows().at(1), window.get());
    // The file whose move failed stays, the one already gone leaves the list.
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(model->paths(), (QStringList{kept, other}));
}

TEST_F(ItemCommandsTest, TrashingTheWholeLibraryShowsTheDropZone)
{
    const qrvtest::PrivateHome home;
    QTemporaryDir dir(home.path() + QStringLiteral("/photos-XXXXXX"));
    // The only photo, selected, so trashing it empties the library.
    showLibrary({makeImage(dir.filePath(QStringLiteral("only.png")), QSize(6, 4))}, {0});
    ASSERT_FALSE(window->isHomeShown());
    alerts->answer(AlertController::kDefaultReturn);
    window->action(MainWindow::MoveToTrash)->trigger();
    EXPECT_TRUE(model->isEmpty());
    EXPECT_TRUE(window->isHomeShown());
    // No report follows the confirmation when every move succeeds.
    EXPECT_EQ(alerts->prompts().size(), 1); // nothing to report
}

// ---- Open With and Open, against the real GIO ----

class OpenWithCommandsTest : public ItemCommandsTest {
protected:
    // Written once, before GIO first reads the folders in this process.
    static void SetUpTestSuite()
    {
        // Everything is written under XDG_DATA_HOME and XDG_CONFIG_HOME, so GIO sees only these
        // applications.
        const QString apps = env("XDG_DATA_HOME") + QStringLiteral("/applications");
        const QString bin = env("XDG_DATA_HOME") + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // The recorder script writes here; writing to a ".part" file and then renaming means the
        // file appears only complete.
        s_recorded = env("XDG_DATA_HOME") + QStringLiteral("/recorded.txt");
        // Writes its arguments, one a line, whole or not at all.
        writeFile(bin + QStringLiteral("/recorder"),
                  QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                                 "mv '%1.part' '%1'\n")
                      .arg(s_recorded)
                      .toUtf8(),
                  true);
        // Launched by the other entries; it exits at once, so only the recorder's launches leave a
        // trace.
        writeFile(bin + QStringLiteral("/noop"), "#!/bin/sh\nexit 0\n", true);
        // A solid red icon so the menu item's icon can be probed by colour.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        s_icon = bin + QStringLiteral("/zeta.png");
        icon.save(s_icon);

        // %F hands every selected file to one launch.
        const QString noop = bin + QStringLiteral("/noop %F");
        const struct {
            const char* file;
            const char* name;
            QString exec;
            QString extra;
        } installed[] = {
            {"recorder.desktop", "Recorder", bin + QStringLiteral("/recorder %F"), {}},
            {"zeta.desktop", "Zeta Viewer", noop, QStringLiteral("Icon=%1\n").arg(s_icon)},
            {"alpha.desktop", "alpha paint", noop, {}},
            {"gone.desktop", "Gone Viewer", noop, {}},
        };
        // The desktop file names in the order installed, reused for the MIME cache line.
        QStringList files;
        for (const auto& app : installed) {
            // Every entry declares image/png, so all four are candidates for the PNG files.
            writeFile(apps + QLatin1Char('/') + QLatin1String(app.file),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=image/png;\n%3")
                          .arg(QLatin1String(app.name), app.exec, app.extra)
                          .toUtf8());
            files << QLatin1String(app.file);
        }
        // The cache lists all four applications for image/png.
        writeFile(apps + QStringLiteral("/mimeinfo.cache"),
                  "[MIME Cache]\nimage/png=" + files.join(QLatin1Char(';')).toUtf8() + ";\n");
        // Makes Recorder the default for PNG, which is what Open launches and what heads the
        // submenu.
        writeFile(env("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\nimage/png=recorder.desktop\n");
        // Kept so a test can remove this entry after the menu was filled.
        s_gone = apps + QStringLiteral("/gone.desktop");
    }

    void SetUp() override
    {
        ItemCommandsTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // "b c.png" has a space, to show a path reaches the application as one argument.
        for (const char* name : {"a.png", "b c.png", "d.png"})
            makeImage(files.filePath(QLatin1String(name)), QSize(8, 8));
        // An extension no installed application claims.
        writeFile(files.filePath(QStringLiteral("notes.qrvnone")), "nothing opens this\n");
        // Removes any earlier recording, so recordedLines waits for this test's own launch.
        QFile::remove(s_recorded);
    }

    QString file(const char* name) const { return files.filePath(QLatin1String(name)); }

    // The lines the recorder wrote once it has run (the deadline only keeps
    // a broken launch from hanging the suite).
    static QStringList recordedLines()
    {
        QDeadlineTimer deadline(30000);
        // Polls every 20 ms for the file the recorder renames into place.
        while (!QFileInfo::exists(s_recorded) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile f(s_recorded);
        // No recording by the deadline gives an empty list, which fails the caller's comparison.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The last printf ends with a newline, which leaves one empty piece after the split.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Opens the submenu as the user does and returns its items ("-" for a separator).
    QStringList openWithItems()
    {
        QMenu* menu = commands->openWithMenu();
        // Shown as a user would open it, then its actions are read while it is up.
        menu->popup(QPoint(10, 10));
        QStringList items;
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->hide();
        return items;
    }
    QAction* openWithItem(const QString& name) const
    {
        // Searches the menu's current actions, so the menu must have been filled by openWithItems
        // first.
        for (QAction* a : commands->openWithMenu()->actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }

    QTemporaryDir files;
    static inline QString s_recorded;
    static inline QString s_icon;
    static inline QString s_gone;
};

TEST_F(OpenWithCommandsTest, TheSubmenuFollowsOpenInTheContextMenuAndThePhotoMenu)
{
    showLibrary({file("a.png")}, {0});
    // The item context menu plus any menu-bar menu that holds the Open action.
    QList<QMenu*> menus{window->itemContextMenu()};
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(window->action(MainWindow::Open)))
            menus << top->menu();
    // Exactly two menus carry Open: the context menu and one menu in the bar.
    ASSERT_EQ(menus.size(), 2);
    for (QMenu* menu : menus) {
        SCOPED_TRACE(menu->title().toStdString());
        const QList<QAction*> actions = menu->actions();
        // In each, the entry right after Open must be the Open With submenu.
        const qsizetype open = actions.indexOf(window->action(MainWindow::Open));
        ASSERT_GE(open, 0);
        ASSERT_LT(open + 1, actions.size());
        EXPECT_EQ(actions.at(open + 1)->menu(), commands->openWithMenu());
        EXPECT_EQ(actions.at(open + 1)->text(), QStringLiteral("Open With"));
    }
    // Available exactly when Open is.
    QAction* submenu = commands->openWithMenu()->menuAction();
    EXPECT_TRUE(submenu->isEnabled());
    window->setHasSelection(false);
    EXPECT_FALSE(submenu->isEnabled());
}

TEST_F(OpenWithCommandsTest, ListsTheApplicationsAndLaunchesTheChosenOneWithAllSelectedFiles)
{
    // Rows {2, 0}: d.png and a.png are selected, b c.png is not.
    showLibrary({file("a.png"), file("b c.png"), file("d.png")}, {2, 0});
    // The default application first, a separator, then the other applications in the order listed.
    EXPECT_EQ(openWithItems(),
              (QStringList{QStringLiteral("Recorder"), QStringLiteral("-"), QStringLiteral("Gone Viewer"),
                           QStringLiteral("Zeta Viewer"), QStringLiteral("alpha paint")}));
    // The item's icon comes from the Icon= path; its centre pixel is the red of that file.
    const QImage icon = openWithItem(QStringLiteral("Zeta Viewer"))->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(8, 8), QColor(Qt::red));

    // A real launch through GIO of the recorder script.
    openWithItem(QStringLiteral("Recorder"))->trigger();
    EXPECT_EQ(recordedLines(), (QStringList{file("a.png"), file("d.png")})); // index order
    // A successful launch raises no alert.
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

TEST_F(OpenWithCommandsTest, AnApplicationGoneSinceTheMenuWasFilledIsReportedOnTheWindow)
{
    showLibrary({file("a.png")}, {0});
    // Fills the menu while Gone Viewer's entry still exists.
    openWithItems();
    QAction* item = openWithItem(QStringLiteral("Gone Viewer"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QFile::copy(s_gone, s_gone + QStringLiteral(".kept")));
    // The entry is taken away between filling the menu and choosing from it.
    ASSERT_TRUE(QFile::remove(s_gone));
    item->trigger();
    // Put back, since the suite writes the desktop files only once.
    QFile::rename(s_gone + QStringLiteral(".kept"), s_gone);

    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().first().message,
              QStringLiteral("The application “Gone Viewer” can no longer be found. It may have been removed."));
    EXPECT_EQ(alerts->windows().first(), window.get());
}

TEST_F(OpenWithCommandsTest, AFileNoApplicationOpensGetsAnEmptyDisabledList)
{
    showLibrary({file("notes.qrvnone")}, {0});
    // With no candidate the submenu holds a single placeholder item.
    EXPECT_EQ(openWithItems(), QStringList{QStringLiteral("No Applications")});
    EXPECT_FALSE(openWithItem(QStringLiteral("No Applications"))->isEnabled());
}

TEST_F(OpenWithCommandsTest, OpenGathersTheFilesOfEachDefaultApplication)
{
    // Launches and URL openings are recorded instead of performed.
    recordDesktop();
    // The desktop's opener reports failure, so the file without an application leads to an alert.
    log.urlOpens = false;
    showLibrary({file("a.png"), file("notes.qrvnone"), file("d.png")}, {0, 1, 2});
    // All three rows are selected: two PNGs and the file no application opens.
    window->action(MainWindow::Open)->trigger();

    // Both PNG files in one launch of their default application.
    ASSERT_EQ(log.launched.size(), 1);
    // The two PNG files share their default application, Recorder, and go to it in one launch.
    EXPECT_EQ(log.launched.first().first, QStringLiteral("Recorder"));
    EXPECT_EQ(log.launched.first().second, (QStringList{file("a.png"), file("d.png")}));
    // The file GIO has no application for goes to the desktop's opener,
    // which failed here: the user is told.
    EXPECT_EQ(log.openedUrls, QList<QUrl>{QUrl::fromLocalFile(file("notes.qrvnone"))});
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().first().title, QStringLiteral("No application is set to open “notes.qrvnone”."));
    EXPECT_EQ(alerts->prompts().first().files, QStringList{file("notes.qrvnone")});
    EXPECT_EQ(alerts->windows().first(), window.get());
}

TEST_F(OpenWithCommandsTest, OpenLaunchesTheDefaultApplication)
{
    // Rows {0, 1} select "b c.png" then a.png, and the recorder receives them in that order.
    showLibrary({file("b c.png"), file("a.png")}, {0, 1});
    window->action(MainWindow::Open)->trigger();
    EXPECT_EQ(recordedLines(), (QStringList{file("b c.png"), file("a.png")}));
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// ---- Show in File Manager ----

TEST_F(ItemCommandsTest, RevealAsksTheFileManagerElseOpensTheFolder)
{
    QTemporaryDir dir;
    const QString first = makeImage(dir.filePath(QStringLiteral("first photo.png")), QSize(4, 4));
    const QString second = makeImage(dir.filePath(QStringLiteral("second.png")), QSize(4, 4));
    // The first selected in index order is "second.png" (row 0).
    const QStringList uris{QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)};
    // The fallback opens the folder that holds that file.
    const QList<QUrl> folder{QUrl::fromLocalFile(dir.path())};
    struct Case {
        const char* name;
        bool realBus; // the session bus itself, of which this run has none
        bool fileManagerAnswers;
        bool urlOpens;
        bool fileManagerAsked;
        bool folderOpened;
        int messages;
    };
    // Per case: the file manager takes the request; the real bus is absent so the folder opens
    // directly; the file manager declines so the folder opens; nothing opens the folder and the
    // user gets one message.
    const Case cases[] = {
        {"file manager", false, true, true, true, false, 0},
        {"no session bus", true, false, true, false, true, 0},
        {"no file manager", false, false, true, true, true, 0},
        {"nothing opens the folder", false, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The log is cleared for each case, since recordDesktop keeps writing to the same member.
        log = {};
        log.fileManagerAnswers = c.fileManagerAnswers;
        log.urlOpens = c.urlOpens;
        recordDesktop();
        // Only openUrl is recorded here; showItems stays the system one, which finds no session
        // bus and so records nothing.
        if (c.realBus) {
            ItemCommands::Desktop d = ItemCommands::systemDesktop();
            d.openUrl = [this](const QUrl& url) {
                log.openedUrls << url;
                return log.urlOpens;
            };
            commands->setDesktop(d);
        }
        // Rows {1, 0} with second.png at row 0, so it comes first in index order.
        showLibrary({second, first}, {1, 0});
        window->action(MainWindow::RevealInFileManager)->trigger();
        EXPECT_EQ(log.shownItems, c.fileManagerAsked ? QList<QStringList>{uris} : QList<QStringList>{});
        EXPECT_EQ(log.openedUrls, c.folderOpened ? folder : QList<QUrl>{});
        EXPECT_EQ(alerts->prompts().size(), c.messages);
    }
}

// ---- Quick Look ----

class QuickLookTest : public ItemCommandsTest {
protected:
    // Space in the main window, as the user presses it there.
    QuickLookWindow* openQuickLook()
    {
        // The main window must be active for the Space key to reach it.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }));
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The same preview window is reused between openings.
        QuickLookWindow* look = commands->quickLookWindow();
        EXPECT_TRUE(look->isVisible());
        // The keys go to the preview once it is the active window.
        EXPECT_TRUE(QTest::qWaitFor([look] { return QApplication::activeWindow() == look; }));
        return look;
    }
    // Waits until the current item's picture (or its failure) is shown.
    static bool waitShown(QuickLookWindow* look)
    {
        // A picture already shown sends no further signal, so waiting would only time out.
        if (!look->isLoading())
            return true;
        QSignalSpy shown(look, &QuickLookWindow::previewShown);
        // Up to 30 s for the current item's picture or failure.
        return shown.wait(30000);
    }
};

TEST_F(QuickLookTest, ArrowsStepThroughTheSelectionAndEscapeCloses)
{
    QTemporaryDir dir;
    const QString a = makeImage(dir.filePath(QStringLiteral("a.png")), QSize(40, 30), Qt::red);
    const QString b = makeImage(dir.filePath(QStringLiteral("b.png")), QSize(20, 20));
    const QString big = makeImage(dir.filePath(QStringLiteral("big.png")), QSize(5000, 3000), Qt::blue);
    // Rows {2, 0}: the preview steps through a.png and big.png in index order.
    showLibrary({a, b, big}, {2, 0});

    QuickLookWindow* look = openQuickLook();
    ASSERT_TRUE(waitShown(look));
    EXPECT_EQ(look->items(), (QStringList{a, big}));
    EXPECT_EQ(look->titleText(), QStringLiteral("a.png (40 x 30)"));
    EXPECT_EQ(look->indexText(), QStringLiteral("1 of 2"));
    EXPECT_EQ(look->findChild<QLabel*>(QStringLiteral("quickLookIndex"))->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(look->currentImage().size(), QSize(40, 30)); // small pictures are not enlarged
    EXPECT_EQ(look->currentImage().pixelColor(20, 15), QColor(Qt::red));

    // The index text changes at once; the picture loads afterwards, hence the wait.
    QTest::keyClick(look, Qt::Key_Right);
    EXPECT_EQ(look->indexText(), QStringLiteral("2 of 2"));
    ASSERT_TRUE(waitShown(look));
    EXPECT_EQ(look->titleText(), QStringLiteral("big.png (5000 x 3000)"));
    // A big photo arrives reduced to what the screen can show, in its proportions.
    const QSize shown = look->currentImage().size();
    // The room the preview offers for the picture.
    const QSize room = look->previewSize();
    EXPECT_TRUE(shown.width() <= room.width() && shown.height() <= room.height())
        << shown.width() << "x" << shown.height();
    EXPECT_LT(shown.width(), 5000);
    // 5000 / 3000 ≈ 1.667; the shrunken picture must keep that ratio within 0.01.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 5000.0 / 3000.0, 0.01);

    QTest::keyClick(look, Qt::Key_Right); // the last item: nothing further
    EXPECT_EQ(look->indexText(), QStringLiteral("2 of 2"));
    // Left goes back to the first item.
    QTest::keyClick(look, Qt::Key_Left);
    EXPECT_EQ(look->indexText(), QStringLiteral("1 of 2"));
    ASSERT_TRUE(waitShown(look));
    EXPECT_EQ(look->titleText(), QStringLiteral("a.png (40 x 30)"));

    // Escape hides the preview rather than destroying it; openQuickLook finds the same window
    // again.
    QTest::keyClick(look, Qt::Key_Escape);
    EXPECT_FALSE(look->isVisible());

    // Space opens it again and Space closes it.
    look = openQuickLook();
    // Reopening starts again at the first item.
    EXPECT_EQ(look->indexText(), QStringLiteral("1 of 2"));
    // Space in the preview closes it, as it opened it from the main window.
    QTest::keyClick(look, Qt::Key_Space);
    EXPECT_FALSE(look->isVisible());
}

TEST_F(QuickLookTest, OnlyTheLastItemSteppedToIsShown)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << makeImage(dir.filePath(QStringLiteral("p%1.png").arg(i)), QSize(1600 + i, 1200), Qt::gray);
    showLibrary(paths, {0, 1, 2, 3});
    QuickLookWindow* look = openQuickLook();
    // Listening starts before stepping so no previewShown is missed.
    QSignalSpy shown(look, &QuickLookWindow::previewShown);
    // Three quick steps; only the last item stepped to, p3, may be shown.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(look, Qt::Key_Right);
    ASSERT_TRUE(shown.wait(30000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().first().toString(), paths.at(3));
    EXPECT_EQ(look->titleText(), QStringLiteral("p3.png (1603 x 1200)"));

    // Stepping back shows the item stepped to, and nothing late arrives first.
    QTest::keyClick(look, Qt::Key_Left);
    // The item stepped back to arrives as the second signal, with no late result for an earlier
    // item ahead of it.
    ASSERT_TRUE(shown.wait(30000));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1).first().toString(), paths.at(2));
}

TEST_F(QuickLookTest, PhotosAreShownUprightAndUnreadableFilesSaySo)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // A PNG signature followed by junk, so it looks like a picture by type but cannot be read.
    writeFile(broken, "\x89PNG\r\n\x1a\nnot really");
    QStringList paths{broken};
    const QString turned = qrvtest::corpusFile(QStringLiteral("exif/orientation/ianare/landscape_6.jpg"));
    // The orientation sample is used only when the corpus is present.
    const bool corpus = qrvtest::haveCorpus() && QFileInfo::exists(turned);
    if (corpus)
        paths << turned;
    showLibrary(paths, corpus ? QList<int>{0, 1} : QList<int>{0});

    QuickLookWindow* look = openQuickLook();
    ASSERT_TRUE(waitShown(look));
    // An unreadable file shows no image, only a message.
    EXPECT_TRUE(look->currentImage().isNull());
    EXPECT_TRUE(look->messageText().startsWith(QStringLiteral("This file cannot be shown.")))
        << look->messageText().toStdString();
    // With no picture read, the title carries no size.
    EXPECT_EQ(look->titleText(), QStringLiteral("broken.png"));

    if (!corpus)
        GTEST_SKIP() << "sample corpus not found: the upright case was not run";
    QTest::keyClick(look, Qt::Key_Right);
    ASSERT_TRUE(waitShown(look));
    // Stored on its side with orientation 6: shown as a landscape picture.
    const QImage image = look->currentImage();
    ASSERT_FALSE(image.isNull());
    // Wider than tall once turned upright.
    EXPECT_GT(image.width(), image.height());
    EXPECT_TRUE(look->titleText().startsWith(QStringLiteral("landscape_6.jpg (")));
}

TEST_F(QuickLookTest, NothingSelectedOpensNothing)
{
    QTemporaryDir dir;
    showLibrary({makeImage(dir.filePath(QStringLiteral("a.png")), QSize(4, 4))}, {});
    // Called directly with nothing selected; the preview must stay hidden.
    commands->OnQuickLook();
    EXPECT_FALSE(commands->quickLookWindow()->isVisible());
}
