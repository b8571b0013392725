// The library in the main window, driven as a user would: folders dropped on
// the empty library and imported to the chosen depth (a big one showing its
// first photos while it is imported), the status line, the
// selection filling the path bar and the information panel, the context
// menu, reordering by dragging inside the browser, removing and clearing,
// thumbnails loaded for the visible cells only, and the thumbnail zoom.
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <mutex>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/ImageBrowserView.h"
#include "app/InfoPanel.h"
#include "app/ItemCommands.h"
#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "app/QuickLookWindow.h"
#include "convert/Settings.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "library/Photo.h"
#include "ui/DropZone.h"
#include "ui/PathBar.h"
#include "ui/ThumbnailDelegate.h"

using namespace qrv;
using app::ImageBrowserView;
using app::LibraryController;
using app::MainWindow;

namespace {

// Runs the event loop until `done` or the time is up; false on time-out.
template <typename F> bool waitUntil(F done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString exifOrg(const QString& name)
{
    return qrvtest::corpusFile(QStringLiteral("exif/cameras/exif-org/") + name);
}

// Copies a corpus photo to `to` (creating folders), under a name of our choosing.
void copyPhoto(const QString& name, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(exifOrg(name), to)) << to.toStdString();
}

QMimeData* uriList(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// Drags `data` onto `target` and drops it at `pos`, as a file manager or the
// view itself would; true when the drop was taken.
bool dragAndDrop(QWidget* target, QMimeData* data, const QPoint& pos)
{
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

class LibraryBrowserTest : public ::testing::Test {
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
        library.reset();
        window.reset();
        AlertController::setController(nullptr);
    }
    // The window with its library; thumbnails from a private cache unless
    // the test gives a source of its own.
    void open(LibraryController::Options options = {})
    {
        if (!options.thumbnails)
            options.thumbnails = ThumbnailLoader::cacheSource(cache.path());
        window = std::make_unique<MainWindow>(*settings);
        library = std::make_unique<LibraryController>(*window, store, std::move(options));
        window->resize(1100, 720);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ImageBrowserView& view() const { return *library->view(); }
    LibraryModel& model() const { return *library->model(); }

    void importAndWait(const QStringList& paths)
    {
        window->addFiles(paths);
        waitForImports();
    }
    void waitForImports()
    {
        ASSERT_TRUE(waitUntil([this] { return !library->importer()->isBusy(); }, 120000))
            << "the import did not finish";
    }
    QPoint cellCentre(int row) const { return view().visualRect(model().index(row)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, cellCentre(row));
    }
    // File names in library order.
    QStringList names() const
    {
        QStringList list;
        for (const QString& p : model().paths())
            list << QFileInfo(p).fileName();
        return list;
    }
    QStringList selectedNames() const
    {
        QStringList list;
        for (const QString& p : library->selectedPaths())
            list << QFileInfo(p).fileName();
        return list;
    }
    // The last message that listed files not imported.
    const AlertPrompt* lastFileList() const
    {
        for (auto it = alerts->prompts().crbegin(); it != alerts->prompts().crend(); ++it)
            if (it->kind == AlertPrompt::Kind::MessageWithFiles)
                return &*it;
        return nullptr;
    }
    bool everyVisibleCellHasItsThumbnail() const
    {
        const QList<int> rows = view().visibleRows();
        for (int row : rows)
            if (model().data(model().index(row), LibraryModel::ThumbnailRole).value<QImage>().isNull())
                return false;
        return !rows.isEmpty();
    }

    QTemporaryDir cache;
    QTemporaryDir photos;
    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LibraryController> library;
};

} // namespace

TEST_F(LibraryBrowserTest, AFolderDroppedOnTheEmptyLibraryIsImportedToTheChosenDepth)
{
    QRV_REQUIRE_CORPUS();
    // Extensions as cameras and other systems write them, in any case.
    const QString trip = photos.filePath(QStringLiteral("trip"));
    copyPhoto(QStringLiteral("canon-ixus.jpg"), trip + QStringLiteral("/canon-ixus.JPG"));
    copyPhoto(QStringLiteral("fujifilm-dx10.jpg"), trip + QStringLiteral("/fujifilm-dx10.Jpeg"));
    copyPhoto(QStringLiteral("kodak-dc210.jpg"), trip + QStringLiteral("/kodak-dc210.jpg"));
    copyPhoto(QStringLiteral("nikon-e950.jpg"), trip + QStringLiteral("/day2/nikon-e950.JPEG"));
    copyPhoto(QStringLiteral("olympus-c960.jpg"), trip + QStringLiteral("/day2/raw/olympus-c960.jpg"));
    {
        QFile notes(trip + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("where we went");
    }
    open();

    const struct {
        bool searchSubFolders;
        int recursiveLevel;
        QStringList imported;
        QStringList leftOut; // relative to the folder
        QString status;      // the first item is selected after the import
    } cases[] = {
        {false,
         3,
         {"canon-ixus.JPG", "fujifilm-dx10.Jpeg", "kodak-dc210.jpg"},
         {"day2", "notes.txt"},
         "1 of 3 photos selected - 332.96 KB on disk"},
        {true,
         1,
         {"canon-ixus.JPG", "fujifilm-dx10.Jpeg", "kodak-dc210.jpg", "nikon-e950.JPEG"},
         {"notes.txt"},
         "1 of 4 photos selected - 493.26 KB on disk"},
        {true,
         2,
         {"canon-ixus.JPG", "fujifilm-dx10.Jpeg", "kodak-dc210.jpg", "nikon-e950.JPEG", "olympus-c960.jpg"},
         {"notes.txt"},
         "1 of 5 photos selected - 578.81 KB on disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-folders " << c.searchSubFolders << ", depth " << c.recursiveLevel);
        window->action(MainWindow::Clear)->trigger();
        ASSERT_TRUE(window->isHomeShown());
        store->setValue(QStringLiteral("searchSubFolders"), c.searchSubFolders);
        store->setValue(QStringLiteral("recursiveLevel"), c.recursiveLevel);
        const int promptsBefore = int(alerts->prompts().size());

        QSignalSpy working(window.get(), &MainWindow::isWorkingChanged);
        std::unique_ptr<QMimeData> data(uriList({trip}));
        ASSERT_TRUE(dragAndDrop(window->dropZone(), data.get(), window->dropZone()->rect().center()));
        waitForImports();
        // The window worked while the import ran.
        ASSERT_EQ(working.count(), 2);
        EXPECT_EQ(working.at(0).first().toBool(), true);
        EXPECT_EQ(working.at(1).first().toBool(), false);

        EXPECT_FALSE(window->isHomeShown());
        EXPECT_TRUE(view().isVisible());
        QStringList imported = names();
        imported.sort();
        EXPECT_EQ(imported, c.imported);
        EXPECT_EQ(window->statusText(), c.status);
        EXPECT_EQ(library->selectedRows(), QList<int>{0});

        // What was left out is listed once, window-modal on the main window.
        ASSERT_EQ(alerts->prompts().size(), promptsBefore + 1);
        const AlertPrompt* list = lastFileList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title, QStringLiteral("These files could not be imported. (Unrecognized format)"));
        EXPECT_EQ(list->buttons, QStringList{QStringLiteral("Okay")});
        EXPECT_FALSE(list->message.isEmpty());
        QStringList leftOut;
        for (const QString& f : list->files)
            leftOut << QDir(trip).relativeFilePath(f);
        leftOut.sort();
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(alerts->windows().last(), window.get());
    }

    // Clearing shows the empty library again.
    window->action(MainWindow::Clear)->trigger();
    EXPECT_TRUE(window->isHomeShown());
    EXPECT_EQ(window->statusText(), QStringLiteral("0 photos - 0 on disk"));
    EXPECT_FALSE(window->hasSelection());
}

TEST_F(LibraryBrowserTest, ABigFolderShowsItsFirstPhotosBeforeTheImportEnds)
{
    const QString folder = photos.filePath(QStringLiteral("big"));
    QDir().mkpath(folder);
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(image.save(QStringLiteral("%1/%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0'))));
    open();
    ASSERT_TRUE(window->isHomeShown());

    // When the first batch lands, the browser replaces the drop zone and the
    // first photo is selected, while the rest of the folder is still coming.
    bool seen = false, homeShown = true, busy = false;
    int rows = 0;
    QList<int> selected;
    QObject::connect(library->importer(), &LibraryImporter::batchApplied, window.get(), [&] {
        if (seen)
            return;
        seen = true;
        homeShown = window->isHomeShown();
        selected = library->selectedRows();
        rows = model().rowCount();
        busy = library->importer()->isBusy();
    });
    importAndWait({folder});
    ASSERT_TRUE(seen);
    EXPECT_FALSE(homeShown);
    EXPECT_EQ(selected, QList<int>{0});
    EXPECT_LT(rows, 80);
    EXPECT_TRUE(busy);
    EXPECT_EQ(model().rowCount(), 80);
    EXPECT_EQ(library->selectedRows(), QList<int>{0});
    EXPECT_EQ(window->pathBar()->path(), folder + QStringLiteral("/00.png"));
}

TEST_F(LibraryBrowserTest, TheSelectionFillsThePathBarTheInformationPanelAndTheStatusLine)
{
    QRV_REQUIRE_CORPUS();
    QStringList files;
    for (const char* name : {"canon-ixus.jpg", "kodak-dc240.jpg", "nikon-e950.jpg"}) {
        files << photos.filePath(QLatin1String(name));
        copyPhoto(QLatin1String(name), files.last());
    }
    open();
    importAndWait(files);
    ASSERT_EQ(model().rowCount(), 3);
    app::InfoPanel* panel = window->infoPanel();
    const auto panelShows = [&](int row) { return waitUntil([&] { return panel->shownPath() == files.at(row); }); };
    // The first item was selected when the library filled.
    EXPECT_TRUE(panelShows(0));
    EXPECT_EQ(window->pathBar()->path(), files.at(0));

    // Each click, Shift+click and Ctrl+click: the count, the first selected
    // item in the path bar and the panel.
    const struct {
        int row;
        Qt::KeyboardModifiers modifiers;
        QList<int> selected;
        const char* status;
    } clicks[] = {
        {1, Qt::NoModifier, {1}, "1 of 3 photos selected - 365.32 KB on disk"},
        {2, Qt::ControlModifier, {1, 2}, "2 of 3 photos selected - 365.32 KB on disk"},
        {0, Qt::ShiftModifier, {0, 1, 2}, "3 of 3 photos selected - 365.32 KB on disk"},
        {1, Qt::ControlModifier, {0, 2}, "2 of 3 photos selected - 365.32 KB on disk"},
        {2, Qt::NoModifier, {2}, "1 of 3 photos selected - 365.32 KB on disk"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "click on " << c.row << " with " << int(c.modifiers));
        click(c.row, c.modifiers);
        EXPECT_EQ(library->selectedRows(), c.selected);
        EXPECT_EQ(window->statusText(), QLatin1String(c.status));
        EXPECT_TRUE(window->hasSelection());
        EXPECT_TRUE(window->action(MainWindow::Remove)->isEnabled());
        EXPECT_EQ(window->pathBar()->path(), files.at(c.selected.first()));
        EXPECT_TRUE(panelShows(c.selected.first()));
    }

    // Select Inverse of one item: the other two; of all: nothing.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(library->selectedRows(), (QList<int>{0, 1}));
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(library->selectedRows(), (QList<int>{0, 1, 2}));
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_TRUE(library->selectedRows().isEmpty());
    EXPECT_FALSE(window->hasSelection());
    EXPECT_FALSE(window->action(MainWindow::Remove)->isEnabled());
    EXPECT_EQ(window->statusText(), QStringLiteral("3 photos - 365.32 KB on disk"));
    EXPECT_TRUE(window->pathBar()->path().isEmpty());
    EXPECT_TRUE(panel->shownPath().isEmpty());

    // A right click on an item not selected selects just it and opens the
    // items' menu; the Menu key opens it too.
    QMenu* menu = window->itemContextMenu();
    const QPoint at = cellCentre(1);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(view().viewport(), &right);
    EXPECT_EQ(library->selectedRows(), QList<int>{1});
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->actions().contains(window->action(MainWindow::Remove)));
    EXPECT_TRUE(window->action(MainWindow::Remove)->isEnabled());
    menu->hide();
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // A right click on a selected item keeps the selection.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QContextMenuEvent again(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(view().viewport(), &again);
    EXPECT_EQ(library->selectedRows(), (QList<int>{0, 1, 2}));
    menu->hide();
}

TEST_F(LibraryBrowserTest, DraggingInsideReordersFilesFromElsewhereAreImportedAndDeleteRemoves)
{
    QRV_REQUIRE_CORPUS();
    const QStringList six{"canon-ixus.jpg",  "fujifilm-dx10.jpg", "kodak-dc210.jpg",
                          "kodak-dc240.jpg", "nikon-e950.jpg",    "olympus-c960.jpg"};
    QStringList files;
    for (const QString& name : six) {
        files << photos.filePath(name);
        copyPhoto(name, files.last());
    }
    open();
    importAndWait(files);
    ASSERT_EQ(names(), six);

    // b and d dragged to before f: a c e b d f, still selected.
    click(1);
    click(3, Qt::ControlModifier);
    ASSERT_EQ(library->selectedRows(), (QList<int>{1, 3}));
    // Where a drop goes: before the cell when on its left half, after it on
    // its right half, at the end below the last cell.
    const QRect c = view().visualRect(model().index(2));
    EXPECT_EQ(view().dropRowAt(QPoint(c.left() + c.width() / 4, c.center().y())), 2);
    EXPECT_EQ(view().dropRowAt(QPoint(c.right() - c.width() / 4, c.center().y())), 3);
    EXPECT_EQ(view().dropRowAt(view().viewport()->rect().bottomRight() - QPoint(4, 4)), 6);
    const QRect f = view().visualRect(model().index(5));
    const QPoint beforeF(f.left() + f.width() / 4, f.center().y());
    EXPECT_EQ(view().dropRowAt(beforeF), 5);
    std::unique_ptr<QMimeData> rows(model().mimeData(view().selectionModel()->selectedIndexes()));
    ASSERT_TRUE(dragAndDrop(view().viewport(), rows.get(), beforeF));
    EXPECT_EQ(names(), (QStringList{"canon-ixus.jpg", "kodak-dc210.jpg", "nikon-e950.jpg", "fujifilm-dx10.jpg",
                                    "kodak-dc240.jpg", "olympus-c960.jpg"}));
    EXPECT_EQ(selectedNames(), (QStringList{"fujifilm-dx10.jpg", "kodak-dc240.jpg"}));
    EXPECT_EQ(window->statusText(), QStringLiteral("2 of 6 photos selected - 658.79 KB on disk"));
    // The saved library and the PDF export see the new order.
    EXPECT_EQ(window->libraryPaths(), model().paths());

    // A file dragged in from a file manager joins the end; one already in
    // the library adds nothing.
    const QString g = photos.filePath(QStringLiteral("sanyo-vpcg250.jpg"));
    copyPhoto(QStringLiteral("sanyo-vpcg250.jpg"), g);
    std::unique_ptr<QMimeData> fromElsewhere(uriList({g, files.at(0)}));
    ASSERT_TRUE(dragAndDrop(view().viewport(), fromElsewhere.get(), cellCentre(0)));
    waitForImports();
    EXPECT_EQ(names().size(), 7);
    EXPECT_EQ(names().last(), QStringLiteral("sanyo-vpcg250.jpg"));
    EXPECT_EQ(window->statusText(), QStringLiteral("2 of 7 photos selected - 719.43 KB on disk"));

    // Delete removes the selected items and their sizes.
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Delete);
    EXPECT_EQ(names(), (QStringList{"canon-ixus.jpg", "kodak-dc210.jpg", "nikon-e950.jpg", "olympus-c960.jpg",
                                    "sanyo-vpcg250.jpg"}));
    EXPECT_FALSE(window->hasSelection());
    EXPECT_EQ(window->statusText(), QStringLiteral("5 photos - 509.49 KB on disk"));
    EXPECT_FALSE(window->isHomeShown());

    // Removing everything shows the empty library.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_A));
    window->action(MainWindow::Remove)->trigger();
    EXPECT_TRUE(window->isHomeShown());
    EXPECT_EQ(window->statusText(), QStringLiteral("0 photos - 0 on disk"));
}

TEST_F(LibraryBrowserTest, OnlyTheVisibleCellsAskForThumbnails)
{
    // Thumbnails made on the loader's threads from the path alone, every
    // request recorded.
    std::mutex mutex;
    QSet<QString> asked;
    LibraryController::Options options;
    options.thumbnailThreads = 2;
    options.thumbnails = [&](const QString& path, ThumbnailProvider::Size) {
        {
            std::lock_guard lock(mutex);
            asked.insert(path);
        }
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(qHash(path) % 360, 160, 200));
        return image;
    };
    open(std::move(options));
    QList<std::shared_ptr<Photo>> items;
    for (int i = 0; i < 300; ++i)
        items << std::make_shared<Photo>(QStringLiteral("/library/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')), 1000);
    model().appendPhotos(items);
    ASSERT_FALSE(window->isHomeShown());

    QSignalSpy painted(&view(), &ImageBrowserView::thumbnailsPainted);
    const auto pathsOf = [&](const QList<int>& rows) {
        QSet<QString> set;
        for (int row : rows)
            set.insert(model().photoAt(row)->path());
        return set;
    };
    const auto askedSoFar = [&] {
        std::lock_guard lock(mutex);
        return asked;
    };

    const QList<int> top = view().visibleRows();
    ASSERT_FALSE(top.isEmpty());
    ASSERT_LT(top.last(), 100) << "the test needs a library taller than the view";
    ASSERT_TRUE(waitUntil([&] { return everyVisibleCellHasItsThumbnail(); }));
    EXPECT_TRUE(askedSoFar().subtract(pathsOf(top)).isEmpty());
    // A paint reported every visible cell with its thumbnail.
    ASSERT_TRUE(
        waitUntil([&] { return !painted.isEmpty() && painted.last().at(0).toInt() == painted.last().at(1).toInt(); }));
    EXPECT_EQ(painted.last().at(1).toInt(), top.size());

    // Scrolled to the end: the last cells load; those in between never did.
    view().verticalScrollBar()->setValue(view().verticalScrollBar()->maximum());
    const QList<int> bottom = view().visibleRows();
    ASSERT_TRUE(bottom.contains(299));
    ASSERT_TRUE(waitUntil([&] { return everyVisibleCellHasItsThumbnail(); }));
    EXPECT_TRUE(askedSoFar().subtract(pathsOf(top)).subtract(pathsOf(bottom)).isEmpty());
    EXPECT_TRUE(askedSoFar().contains(model().photoAt(299)->path()));
    EXPECT_FALSE(askedSoFar().contains(model().photoAt(150)->path()));
}

TEST_F(LibraryBrowserTest, ThumbnailsOfImportedPhotosComeFromTheSharedCache)
{
    QRV_REQUIRE_CORPUS();
    QStringList files;
    for (const char* name : {"canon-ixus.jpg", "sony-d700.jpg"}) {
        files << photos.filePath(QLatin1String(name));
        copyPhoto(QLatin1String(name), files.last());
    }
    open();
    importAndWait(files);
    ASSERT_TRUE(waitUntil([&] { return everyVisibleCellHasItsThumbnail(); }));
    for (int row = 0; row < 2; ++row) {
        const QImage thumbnail = model().data(model().index(row), LibraryModel::ThumbnailRole).value<QImage>();
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 256);
        EXPECT_GT(thumbnail.width(), thumbnail.height()); // landscape photos
    }
    // Written for the desktop's other programs too.
    EXPECT_EQ(QDir(cache.filePath(QStringLiteral("large"))).entryList({QStringLiteral("*.png")}).size(), 2);
}

TEST_F(LibraryBrowserTest, TheZoomSetsTheCellSizeAndIsStored)
{
    LibraryController::Options options;
    options.thumbnails = [](const QString&, ThumbnailProvider::Size) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    };
    open(options);
    QList<std::shared_ptr<Photo>> items;
    for (int i = 0; i < 12; ++i)
        items << std::make_shared<Photo>(QStringLiteral("/library/%1.jpg").arg(i), 1000);
    model().appendPhotos(items);

    const auto side = [&] { return view().thumbnailDelegate()->thumbnailSize(); };
    const auto stored = [&] { return store->value(QStringLiteral("thumbnailZoomRatio")).toDouble(); };
    const auto cellWidth = [&] {
        view().doItemsLayout();
        return view().visualRect(model().index(0)).width();
    };
    const auto ctrlWheel = [&](int notches, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        const QPoint at = view().viewport()->rect().center();
        QWheelEvent wheel(at, view().viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &wheel);
    };
    EXPECT_EQ(side(), 102); // 0.4 of 256 pixels
    const int smallest = cellWidth();

    const struct {
        const char* what;
        std::function<void()> act;
        double zoom;
        int side;
    } steps[] = {
        {"slider at 70", [&] { window->zoomSlider()->setValue(70); }, 0.7, 179},
        {"Ctrl+wheel up", [&] { ctrlWheel(1); }, 0.75, 192},
        {"Ctrl+wheel down twice", [&] { ctrlWheel(-1), ctrlWheel(-1); }, 0.65, 166},
        {"the wheel alone scrolls", [&] { ctrlWheel(-1, Qt::NoModifier); }, 0.65, 166},
        {"large thumbnails", [&] { window->action(MainWindow::LargeThumbnails)->trigger(); }, 0.98, 251},
        {"Ctrl+wheel beyond the largest", [&] { ctrlWheel(3); }, 0.98, 251},
        {"small thumbnails", [&] { window->action(MainWindow::SmallThumbnails)->trigger(); }, 0.4, 102},
        {"Ctrl+Plus", [&] { QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Plus)); }, 0.5, 128},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_NEAR(stored(), step.zoom, 1e-6);
        EXPECT_NEAR(window->thumbnailZoom(), step.zoom, 1e-6);
        EXPECT_EQ(side(), step.side);
        EXPECT_EQ(cellWidth() > smallest, step.side > 102);
        EXPECT_EQ(window->zoomSlider()->value(), int(step.zoom * 100 + 0.5));
        // The cells draw the thumbnail scaled to their square, never enlarged.
        QImage cell;
        ASSERT_TRUE(waitUntil([&] {
            cell = model().data(model().index(0), LibraryModel::ThumbnailRole).value<QImage>();
            return !cell.isNull();
        }));
        EXPECT_EQ(cell.width(), std::min(step.side, 200));
    }

    // The next window starts at the stored zoom.
    library.reset();
    window.reset();
    options.thumbnails = [](const QString&, ThumbnailProvider::Size) { return QImage(); };
    open(options);
    EXPECT_EQ(side(), 128);
}

TEST_F(LibraryBrowserTest, SpaceInTheBrowserOpensAndClosesQuickLookOnTheSelection)
{
    QRV_REQUIRE_CORPUS();
    const QStringList three{"canon-ixus.jpg", "kodak-dc210.jpg", "nikon-e950.jpg"};
    QStringList files;
    for (const QString& name : three) {
        files << photos.filePath(name);
        copyPhoto(name, files.last());
    }
    open();
    importAndWait(files);
    ASSERT_NE(library->commands(), nullptr);

    click(0);
    click(2, Qt::ControlModifier);
    view().setFocus();
    // Space is the window's Quick Look shortcut, not the list's selection key.
    QTest::keyClick(&view(), Qt::Key_Space);
    app::QuickLookWindow* look = library->commands()->quickLookWindow();
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(waitUntil([look] { return look->isVisible(); }, 5000));
    EXPECT_EQ(look->items(), (QStringList{files.at(0), files.at(2)}));
    EXPECT_EQ(look->indexText(), QStringLiteral("1 of 2"));
    EXPECT_EQ(selectedNames(), (QStringList{"canon-ixus.jpg", "nikon-e950.jpg"}));
    // Space again, still in the list, closes it.
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([look] { return !look->isVisible(); }, 5000));
    EXPECT_EQ(selectedNames(), (QStringList{"canon-ixus.jpg", "nikon-e950.jpg"}));
}
