// The main window driven as a user would: shortcuts, drops on the empty
// library, the information panel, the thumbnail zoom, the saved library and
// the questions asked before the window closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/InfoPanel.h"
#include "app/MainWindow.h"
#include "app/PreferencesWindow.h"
#include "app/QuickTipsWindow.h"
#include "convert/Settings.h"
#include "ui/DropZone.h"
#include "ui/PathBar.h"

using namespace qrv;
using app::MainWindow;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferencesStore>();
        settings = std::make_unique<Settings>(store);
        alerts = std::make_shared<qrvtest::ScriptedAlertController>(store.get());
        AlertController::setController(alerts);
    }
    void TearDown() override
    {
        // Destroy the window while the scripted controller is still installed, so any alert raised
        // during destruction still reaches the script.
        window.reset();
        AlertController::setController(nullptr);
    }
    // Each call builds a fresh window from the same Settings, so a test can reset the window and
    // open it again over the same store. The wait for activation matters because
    // QTest::keySequence is sent to the window and its shortcuts only fire on the active window.
    MainWindow& open()
    {
        window = std::make_unique<MainWindow>(*settings);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    // Kept by the fixture rather than the window, so preferences written by one window are read by
    // the next one opened in the same test.
    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<Settings> settings;
    // Installed as the global alert controller in SetUp, so the window's questions are recorded in
    // prompts() and answered by script.
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts;
    std::unique_ptr<MainWindow> window;
};

// Returns a heap QMimeData that the caller owns. Drag and drop events only point at their mime
// data, so it must outlive them.
QMimeData* uriList(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

// Checks each command's shortcut, then sends the key sequences to the window and checks that the
// library commands come out as signals.
TEST_F(MainWindowTest, ShortcutsAreTheDesktopsAndTriggerTheirCommands)
{
    MainWindow& w = open();
    const struct {
        MainWindow::Command command;
        QKeySequence keys;
    } table[] = {
        {MainWindow::AddImages, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {MainWindow::Remove, QKeySequence(Qt::Key_Delete)},
        {MainWindow::MoveToTrash, QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {MainWindow::SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {MainWindow::SelectInverse, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {MainWindow::QuickLook, QKeySequence(Qt::Key_Space)},
        {MainWindow::Convert, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {MainWindow::ExportPDF, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {MainWindow::ShowInfoPanel, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {MainWindow::Options, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {MainWindow::QuickTips, QKeySequence(Qt::Key_F1)},
        {MainWindow::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {MainWindow::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {MainWindow::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    };
    // contains() rather than equality, so an action may carry further shortcuts besides the one
    // listed here.
    for (const auto& row : table)
        EXPECT_TRUE(w.action(row.command)->shortcuts().contains(row.keys))
            << row.keys.toString().toStdString() << " is not the shortcut of " << row.command;

    // A library with a selection: the library's commands leave as signals.
    w.showHome(false);
    // Remove and Move to Trash stay disabled without a selection (see
    // LibraryCommandsWaitForALibrary), so without this their key sequences would emit nothing.
    w.setHasSelection(true);
    const struct {
        QKeySequence keys;
        void (MainWindow::*signal)();
    } commands[] = {
        {QKeySequence(Qt::Key_Delete), &MainWindow::removeRequested},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), &MainWindow::moveToTrashRequested},
        {QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::selectAllRequested},
        {QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::selectInverseRequested},
        {QKeySequence(Qt::Key_Space), &MainWindow::quickLookRequested},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::quitConfirmed},
    };
    // A fresh spy per row counts only that row's signal; exactly one emission also catches a
    // shortcut bound twice.
    for (const auto& row : commands) {
        QSignalSpy spy(&w, row.signal);
        QTest::keySequence(&w, row.keys);
        EXPECT_EQ(spy.count(), 1) << row.keys.toString().toStdString();
    }
    // The program's own Quit asks nothing, even while working.
    EXPECT_TRUE(alerts->prompts().isEmpty());

    // Options and Quick Tips open their windows directly rather than emitting a signal. Each
    // window is closed again before the next key is sent.
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(w.preferencesWindow()->isVisible());
    w.preferencesWindow()->close();
    QTest::keySequence(&w, QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(w.quickTipsWindow()->isVisible());
    w.quickTipsWindow()->close();
}

// On the home screen only Add Images is enabled. Leaving it enables the library commands, and
// those that act on items also wait for a selection.
TEST_F(MainWindowTest, LibraryCommandsWaitForALibrary)
{
    MainWindow& w = open();
    EXPECT_TRUE(w.isHomeShown());
    // enableControls() follows the home screen: false while it is shown, true after
    // showHome(false).
    EXPECT_FALSE(w.enableControls());
    for (auto c : {MainWindow::Remove, MainWindow::MoveToTrash, MainWindow::Clear, MainWindow::SelectAll,
                   MainWindow::SelectInverse, MainWindow::QuickLook, MainWindow::Open})
        EXPECT_FALSE(w.action(c)->isEnabled()) << c;
    EXPECT_FALSE(w.action(MainWindow::ExportPDF)->isEnabled());
    EXPECT_TRUE(w.action(MainWindow::AddImages)->isEnabled());
    // A disabled action ignores its shortcut, so Delete on the home screen must not emit
    // removeRequested.
    QSignalSpy removed(&w, &MainWindow::removeRequested);
    QTest::keySequence(&w, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(removed.count(), 0);

    w.showHome(false);
    EXPECT_TRUE(w.enableControls());
    EXPECT_TRUE(w.action(MainWindow::SelectAll)->isEnabled());
    EXPECT_FALSE(w.action(MainWindow::Remove)->isEnabled()); // nothing selected yet
    w.setHasSelection(true);
    EXPECT_TRUE(w.action(MainWindow::Remove)->isEnabled());
    // The items' context menu carries the same commands.
    ASSERT_NE(w.itemContextMenu(), nullptr);
    for (auto c : {MainWindow::Open, MainWindow::RevealInFileManager, MainWindow::QuickLook, MainWindow::Remove,
                   MainWindow::MoveToTrash, MainWindow::SelectAll, MainWindow::SelectInverse})
        EXPECT_TRUE(w.itemContextMenu()->actions().contains(w.action(c))) << c;

    // The PDF export works on the library's items.
    EXPECT_TRUE(w.action(MainWindow::ExportPDF)->isEnabled());
    // So do the wizard's two forms, until the wizard itself is working.
    for (auto c : {MainWindow::Convert, MainWindow::AddFrame})
        EXPECT_TRUE(w.action(c)->isEnabled()) << c;
    // Working disables only the wizard's two forms; the library commands checked above are not
    // affected.
    w.setWorking(true);
    for (auto c : {MainWindow::Convert, MainWindow::AddFrame})
        EXPECT_FALSE(w.action(c)->isEnabled()) << c;
}

// Sends real drag and drop events to the drop zone and checks that the dropped paths come out of
// importRequested unchanged.
TEST_F(MainWindowTest, FilesDroppedOnTheEmptyLibraryAreImported)
{
    MainWindow& w = open();
    ui::DropZone* zone = w.dropZone();
    ASSERT_TRUE(zone->isVisible());
    QSignalSpy imports(&w, &MainWindow::importRequested);
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/holiday")};
    // unique_ptr frees the mime data at the end of the test, after both events that point at it
    // are gone.
    std::unique_ptr<QMimeData> data(uriList(paths));

    // The events are aimed at the zone's centre, which is inside the zone whatever its size.
    const QPoint centre = zone->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone->dragActive()); // lit while dragged over
    QDropEvent drop(QPointF(centre), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(zone->dragActive());
    // The signal's first argument is the path list as dropped: the file and the folder, in drop
    // order, with no expansion of the folder.
    ASSERT_EQ(imports.count(), 1);
    EXPECT_EQ(imports.first().first().toStringList(), paths);

    // A drag that carries no files is refused and leaves the zone unlit.
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent words(centre, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &words);
    EXPECT_FALSE(words.isAccepted());
    EXPECT_FALSE(zone->dragActive());

    // An empty request does nothing.
    w.addFiles({});
    EXPECT_EQ(imports.count(), 1);
}

TEST_F(MainWindowTest, InformationPanelTogglesAndIsRemembered)
{
    MainWindow& w = open();
    EXPECT_TRUE(w.isInfoPanelShown());
    EXPECT_EQ(w.infoMenuTitle(), QStringLiteral("Hide Image Info"));
    EXPECT_EQ(w.action(MainWindow::ShowInfoPanel)->text(), QStringLiteral("Hide Image Info"));
    // QTRY_COMPARE polls, because the splitter reaches its sizes only after layout and the panel's
    // animation.
    QTRY_COMPARE(w.splitter()->sizes().value(1), app::InfoPanel::kWidth);

    // The toggle writes "ShowImageInfoPanel" at once. The next line reads it straight after the
    // key, before any wait.
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    EXPECT_FALSE(w.isInfoPanelShown());
    EXPECT_EQ(store->value(QStringLiteral("ShowImageInfoPanel")), QVariant(false));
    EXPECT_EQ(w.action(MainWindow::ShowInfoPanel)->text(), QStringLiteral("Show Image Info"));
    QTRY_VERIFY(!w.infoPanel()->isVisible()); // hidden once the animation ends
    // With the panel hidden, the first pane takes the splitter's whole width.
    EXPECT_EQ(w.splitter()->sizes().value(0), w.splitter()->width());

    w.action(MainWindow::ShowInfoPanel)->trigger();
    EXPECT_TRUE(w.isInfoPanelShown());
    EXPECT_EQ(store->value(QStringLiteral("ShowImageInfoPanel")), QVariant(true));
    QTRY_COMPARE(w.splitter()->sizes().value(1), app::InfoPanel::kWidth);
    // Resizing the window keeps the panel's width.
    w.resize(w.width() + 200, w.height());
    QTRY_COMPARE(w.splitter()->sizes().value(1), app::InfoPanel::kWidth);

    // Started with the panel hidden: no panel, and the menu offers to show it.
    w.action(MainWindow::ShowInfoPanel)->trigger();
    // The hide above stored false; the reopened window reads it and starts with the panel hidden.
    window.reset();
    MainWindow& again = open();
    EXPECT_FALSE(again.isInfoPanelShown());
    EXPECT_FALSE(again.infoPanel()->isVisible());
    EXPECT_EQ(again.action(MainWindow::ShowInfoPanel)->text(), QStringLiteral("Show Image Info"));
}

// The stored ratio is the slider value divided by 100: 70 gives 0.7. The Large and Small commands
// set fixed ratios, 0.98 and 0.4, and move the slider to match.
TEST_F(MainWindowTest, ThumbnailZoomIsStored)
{
    MainWindow& w = open();
    // Absent: 0.4 is written at start.
    EXPECT_DOUBLE_EQ(store->value(QStringLiteral("thumbnailZoomRatio")).toDouble(), 0.4);
    w.showHome(false);
    // Leaving the home screen first makes the zoom slider active, as it is for a real library.
    w.zoomSlider()->setValue(70);
    EXPECT_DOUBLE_EQ(store->value(QStringLiteral("thumbnailZoomRatio")).toDouble(), 0.7);
    w.action(MainWindow::LargeThumbnails)->trigger();
    EXPECT_DOUBLE_EQ(store->value(QStringLiteral("thumbnailZoomRatio")).toDouble(), 0.98);
    EXPECT_EQ(w.zoomSlider()->value(), 98);
    w.action(MainWindow::SmallThumbnails)->trigger();
    EXPECT_DOUBLE_EQ(w.thumbnailZoom(), 0.4);
    EXPECT_EQ(w.zoomSlider()->value(), 40);

    // A zero ratio in the store is replaced by 0.4 when the window opens, just as a missing one
    // is.
    store->setValue(QStringLiteral("thumbnailZoomRatio"), 0.0);
    window.reset();
    open();
    EXPECT_DOUBLE_EQ(store->value(QStringLiteral("thumbnailZoomRatio")).toDouble(), 0.4);
}

// Prompts collect over the whole test, so their indexes count every question asked so far. Each
// answer() scripts the reply to the next question.
TEST_F(MainWindowTest, QuitQuestions)
{
    MainWindow& w = open();
    QSignalSpy quit(&w, &MainWindow::quitConfirmed);

    // While working: "Confirm"; Cancel keeps the window.
    w.setWorking(true);
    // No answer is scripted yet, the question does not end in Quit, and close() is refused.
    EXPECT_FALSE(w.close());
    ASSERT_EQ(alerts->prompts().size(), 1);
    const AlertPrompt working = alerts->prompts().at(0);
    EXPECT_EQ(working.title, QStringLiteral("Confirm"));
    EXPECT_EQ(working.message, QStringLiteral("Still working.\r\n\r\nDo you really want to quit?"));
    EXPECT_EQ(working.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(quit.count(), 0);
    // kDefaultReturn picks the first button, here "Quit".
    alerts->answer(AlertController::kDefaultReturn); // Quit
    EXPECT_TRUE(w.close());
    EXPECT_EQ(quit.count(), 1);

    // Idle: the sheet "Do you want to quit …?" on the window; No keeps it.
    w.show();
    w.setWorking(false);
    // For the idle question the first button is "No", so the same kDefaultReturn now keeps the
    // window.
    alerts->answer(AlertController::kDefaultReturn); // No
    EXPECT_FALSE(w.close());
    // Index 2: the two "Still working" questions come first.
    ASSERT_EQ(alerts->prompts().size(), 3);
    const AlertPrompt idle = alerts->prompts().at(2);
    EXPECT_EQ(idle.message, QStringLiteral("Do you want to quit QRV Image Converter?"));
    EXPECT_EQ(idle.buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
    // windows() runs in step with prompts(): the idle question is a sheet on the main window
    // itself.
    EXPECT_EQ(alerts->windows().at(2), &w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(quit.count(), 1);
    // kAlternateReturn picks the second button, "Yes".
    alerts->answer(AlertController::kAlternateReturn); // Yes
    w.close();
    EXPECT_EQ(quit.count(), 2);
}

// restoreLastSession() emits the stored "LastSessionFiles" as one import, and cleanup() writes the
// library's current paths back. Both follow "RestoreLastSession".
TEST_F(MainWindowTest, TheSavedLibraryComesBackAndIsStoredAtExit)
{
    // A new installation keeps the library between runs: "RestoreLastSession"
    // comes on from the defaults resource.
    const QStringList saved{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.png")};
    // The list is seeded before the window opens, as a previous run would have left it.
    store->setValue(QStringLiteral("LastSessionFiles"), saved);
    MainWindow& w = open();
    QSignalSpy imports(&w, &MainWindow::importRequested);
    w.restoreLastSession();
    ASSERT_EQ(imports.count(), 1);
    EXPECT_EQ(imports.takeFirst().first().toStringList(), saved);
    // Without a library to ask, the stored list is left as it is.
    w.cleanup();
    EXPECT_EQ(store->value(QStringLiteral("LastSessionFiles")).toStringList(), saved);

    // At exit the library's paths are stored in library order.
    const QStringList now{QStringLiteral("/photos/c.tif"), QStringLiteral("/photos/a.jpg")};
    // The lambda holds its own copy of the list, so it does not depend on the local variable
    // living on.
    w.setLibraryPathsProvider([now] { return now; });
    w.cleanup();
    // c.tif before a.jpg: the order is the provider's, not sorted.
    EXPECT_EQ(store->value(QStringLiteral("LastSessionFiles")).toStringList(), now);

    // Switched off: nothing comes back, and an empty list is stored at exit.
    store->setValue(QStringLiteral("RestoreLastSession"), false);
    // takeFirst() above emptied the spy, so a count of 0 means this call emitted nothing.
    w.restoreLastSession();
    EXPECT_EQ(imports.count(), 0);
    // With the option off, cleanup() clears the stored list instead of keeping it.
    w.cleanup();
    EXPECT_TRUE(store->value(QStringLiteral("LastSessionFiles")).toStringList().isEmpty());

    // A store that lacks the key (written by an older version) reads the
    // default too.
    store->remove(QStringLiteral("RestoreLastSession"));
    store->setValue(QStringLiteral("LastSessionFiles"), saved);
    w.restoreLastSession();
    ASSERT_EQ(imports.count(), 1);
    EXPECT_EQ(imports.takeFirst().first().toStringList(), saved);
}

// The path bar splits the selected file's path into one entry per level. A double-click opens that
// level through the opener, and leading folders are dropped when space is short.
TEST_F(MainWindowTest, PathBarComponentsOpenOnDoubleClick)
{
    MainWindow& w = open();
    ui::PathBar* bar = w.pathBar();
    QStringList opened;
    // Replaces the bar's opener, so a double-click is recorded instead of opening a folder.
    bar->setOpener([&](const QString& p) { opened << p; });
    // Four components for "/photos/2024/beach.jpg": the root, two folders and the file.
    w.setCurrentSelectedFile(QStringLiteral("/photos/2024/beach.jpg"));
    EXPECT_EQ(bar->componentPaths(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/photos"), QStringLiteral("/photos/2024"),
                           QStringLiteral("/photos/2024/beach.jpg")}));
    // The buttons are found by their label. The "2024" component stands for the folder path
    // "/photos/2024".
    const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
    QToolButton* year = nullptr;
    for (QToolButton* b : buttons) {
        if (b->text() == QLatin1String("2024"))
            year = b;
    }
    ASSERT_NE(year, nullptr);
    QTest::mouseDClick(year, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/photos/2024")});

    // A deep path never widens the window: the leading folders give way and
    // the file's name stays.
    const QString deep = QStringLiteral("/photos/") + QStringLiteral("a-rather-long-folder-name/").repeated(12) +
                         QStringLiteral("b.jpg");
    w.setCurrentSelectedFile(deep);
    // qWait gives the layout time to settle before the width is read. The window must stay at 700
    // and not grow to fit the bar.
    w.resize(700, w.height());
    QTest::qWait(50);
    EXPECT_EQ(w.width(), 700);
    const QStringList shown = bar->shownComponentPaths();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), deep);
    // Some leading components are hidden, but the file itself is always the last one shown.
    EXPECT_LT(shown.size(), bar->componentPaths().size());
    EXPECT_EQ(bar->componentPaths().size(), 15);
    // Wide again: every component shows.
    w.setCurrentSelectedFile(QStringLiteral("/photos/2024/beach.jpg"));
    EXPECT_EQ(bar->shownComponentPaths(), bar->componentPaths());

    // An empty path clears the bar.
    w.setCurrentSelectedFile(QString());
    EXPECT_TRUE(bar->componentPaths().isEmpty());
}
