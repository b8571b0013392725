/*
 * Builds the library side of the main window and takes it down again. The constructor makes the
 * model, the thumbnail loader, the importer and the browser view. It connects them to each other
 * and to the window's signals, and finally creates the item commands over the view's selection.
 * Every selection change, and every layout change, reset or row removal of the model, runs
 * selectionDidChange. That pushes the selection count into the model and the first selected item
 * into the window's flags, path bar and information panel. The destructor takes the parts down
 * explicitly: the view first, then the importer, the loader and the model.
 */
#include "app/LibraryController.h"

#include <QItemSelectionModel>

#include "app/ImageBrowserView.h"
#include "app/ItemCommands.h"
#include "app/MainWindow.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "library/Photo.h"

namespace qrv::app {

namespace {
// The zoom one Ctrl+wheel notch adds or takes away.
constexpr double kWheelZoomStep = 0.05;
} // namespace

// Delegates with default Options: no custom thumbnail source and a thread count of 0.
LibraryController::LibraryController(MainWindow& window, std::shared_ptr<PreferencesStore> store, QObject* parent)
    : LibraryController(window, std::move(store), Options(), parent)
{
}

LibraryController::LibraryController(MainWindow& window, std::shared_ptr<PreferencesStore> store, Options options,
                                     QObject* parent)
    : QObject(parent), m_window(&window), m_store(std::move(store))
{
    setObjectName(QStringLiteral("libraryController"));
    m_model = std::make_unique<LibraryModel>();
    // Three cases decide the loader. A given source is used with the given thread count. With no
    // source but a positive count, the cache source is used with that count; for example,
    // Options{{}, 4} gives cacheSource() on 4 threads. Otherwise the loader is built with its own
    // defaults.
    if (options.thumbnails)
        m_loader = std::make_unique<ThumbnailLoader>(std::move(options.thumbnails), options.thumbnailThreads);
    else if (options.thumbnailThreads > 0)
        m_loader = std::make_unique<ThumbnailLoader>(ThumbnailLoader::cacheSource(), options.thumbnailThreads);
    else
        m_loader = std::make_unique<ThumbnailLoader>();
    // Finished thumbnails reach the model through this signal; the model then refreshes the cells
    // that show them.
    connect(m_loader.get(), &ThumbnailLoader::thumbnailReady, m_model.get(), &LibraryModel::thumbnailArrived);

    // The importer fills the model and reads the library preferences from the same store the
    // controller keeps alive.
    m_importer = std::make_unique<LibraryImporter>(*m_model, m_store);
    m_importer->setWindow(&window);
    connect(m_importer.get(), &LibraryImporter::batchApplied, this, &LibraryController::batchApplied);
    // An import in progress marks the window as working, which disables the library commands in
    // its updateActions.
    connect(m_importer.get(), &LibraryImporter::busyChanged, &window, &MainWindow::setWorking);

    // Made without a parent; setLibraryView below puts it in the window's library page. m_view is
    // a guarded pointer, so it reads as null once the widget is gone.
    m_view = new ImageBrowserView(*m_model, *m_loader);
    // The cells draw the thumbnails scaled to their size by the view.
    m_model->setThumbnailSource([view = m_view, loader = m_loader.get()](const QString& path) {
        // The lambda holds a guarded copy of the view. If the view has been destroyed, the model
        // falls back to the loader's own thumbnail for the path.
        return view ? view->cellThumbnail(path) : loader->thumbnail(path);
    });
    m_view->setItemContextMenu(window.itemContextMenu());
    m_view->setThumbnailZoom(window.thumbnailZoom());
    window.setLibraryView(m_view);
    // Any change of the selection refreshes the window, the path bar, the panel and the selection
    // count.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    // Moves and removals change which selected item comes first.
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, [this] { selectionDidChange(); });
    // A reset or a removal can empty the selection or change its first row without the selection
    // model reporting it here.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { selectionDidChange(); });
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, [this] { selectionDidChange(); });

    // The zoom makes a loop. The window's zoom sets the view's cell size, and wheel notches on the
    // view ask the window for a new zoom. For example, 3 notches at 0.50 request 0.65, which
    // setThumbnailZoom clamps, stores and sends back.
    connect(&window, &MainWindow::thumbnailZoomChanged, m_view, &ImageBrowserView::setThumbnailZoom);
    connect(m_view, &ImageBrowserView::zoomStepRequested, &window,
            [w = &window](int steps) { w->setThumbnailZoom(w->thumbnailZoom() + kWheelZoomStep * steps); });

    connect(&window, &MainWindow::importRequested, this, &LibraryController::addFiles);
    connect(&window, &MainWindow::removeRequested, this, &LibraryController::OnRemove);
    connect(&window, &MainWindow::clearRequested, this, &LibraryController::OnClear);
    connect(&window, &MainWindow::selectAllRequested, this, &LibraryController::OnSelectAll);
    connect(&window, &MainWindow::selectInverseRequested, this, &LibraryController::OnSelectInverse);

    // The commands read the selection through the controller, so they see an empty list once the
    // view is gone.
    m_commands = std::make_unique<ItemCommands>(&window, m_model.get(), [this] { return selectedRows(); });

    connect(m_model.get(), &LibraryModel::statusTextChanged, this, &LibraryController::updateListStatus);
    // An empty model shows the drop zone; a non-empty one shows the browser and enables the
    // controls.
    connect(m_model.get(), &LibraryModel::emptyChanged, &window, &MainWindow::showHome);
    // The window reads the library's paths through this provider for the saved session, the PDF
    // export and the conversion wizard.
    window.setLibraryPathsProvider([model = m_model.get()] { return model->paths(); });

    // The model starts empty and has emitted nothing yet, so the window's page and status are set
    // here once.
    window.showHome(m_model->isEmpty());
    updateListStatus();
}

LibraryController::~LibraryController()
{
    // Cleared before the model is destroyed, so the window can no longer call into a freed model.
    if (m_window)
        m_window->setLibraryPathsProvider({});
    // The browser paints from the model and the loader: it goes first.
    delete m_view.data();
    // Once the view is deleted, the source could only reach the loader, which is about to be
    // reset; clearing it leaves the model holding no pointer to either.
    m_model->setThumbnailSource({});
    // The importer goes before the loader and the model it writes into.
    m_importer.reset();
    m_loader.reset();
    m_model.reset();
}

MainWindow* LibraryController::window() const
{
    return m_window.data();
}

ImageBrowserView* LibraryController::view() const
{
    return m_view.data();
}

QList<int> LibraryController::selectedRows() const
{
    // Empty once the view has been destroyed.
    return m_view ? m_view->selectedRows() : QList<int>();
}

QStringList LibraryController::selectedPaths() const
{
    return m_view ? m_view->selectedPaths() : QStringList();
}

void LibraryController::addFiles(const QStringList& paths)
{
    m_importer->addFiles(paths);
}

// Only the size of the batch and whether the library was empty before it matter here; the first
// row is ignored.
void LibraryController::batchApplied(int, int count, bool wasEmpty)
{
    // A library that was empty starts with its first item selected, as soon
    // as the import's first photos arrive (the rest follow in batches).
    if (wasEmpty && count > 0 && m_view && selectedRows().isEmpty())
        m_view->selectRow(0);
}

void LibraryController::selectionDidChange()
{
    // Example: rows {3, 7} set a count of 2, and the path bar and the panel follow the photo at
    // row 3.
    const QList<int> rows = selectedRows();
    m_model->setSelectedCount(int(rows.size()));
    // The window may already be destroyed; the model still gets the count.
    if (!m_window)
        return;
    m_window->setHasSelection(!rows.isEmpty());
    // photoAt may return null; that is treated like an empty selection.
    const std::shared_ptr<Photo> first = rows.isEmpty() ? nullptr : m_model->photoAt(rows.first());
    if (first) {
        m_window->setCurrentSelectedFile(first->path());
        // Reading a file is not cheap: the panel reads again only when the
        // first selected item is another one.
        if (first->path() != m_inspectedPath) {
            m_inspectedPath = first->path();
            m_window->showInfoForFile(m_inspectedPath);
        }
    } else {
        m_window->setCurrentSelectedFile(QString());
        m_inspectedPath.clear();
        m_window->clearInfo();
    }
    // The status is read again after the new count has been set on the model.
    updateListStatus();
    emit selectionChanged();
}

void LibraryController::updateListStatus()
{
    if (m_window)
        m_window->setStatusText(m_model->statusText());
}

// Does nothing without a selection. After the removal, the view's selection is cleared and
// selectionDidChange is called directly, whatever signals the model emitted.
void LibraryController::OnRemove()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    m_model->removeItems(rows);
    if (m_view)
        m_view->clearSelection();
    selectionDidChange();
}

// Clears the model, then refreshes the window for the now empty selection.
void LibraryController::OnClear()
{
    m_model->clear();
    selectionDidChange();
}

// Without a view there is nothing to select.
void LibraryController::OnSelectAll()
{
    if (m_view)
        m_view->selectAll();
}

void LibraryController::OnSelectInverse()
{
    if (m_view)
        m_view->selectInverse();
}

} // namespace qrv::app
