/*
 * Carries out the window's item commands (open, open with, show in the file manager, preview, move
 * to trash) on the rows that the selectedRows callback reports. Every desktop operation goes
 * through the Desktop functions held in m_desktop, which systemDesktop fills with OpenWith, a
 * D-Bus ShowItems call and QDesktopServices. The constructor connects the window's request signals
 * to the handlers, builds the Open With submenu, places it after Open in each menu holding Open
 * and keeps its enabled state in step with Open. The submenu is refilled from the first selected
 * file each time it is about to show.
 */
#include "app/ItemCommands.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/QuickLookWindow.h"
#include "library/LibraryModel.h"
#include "platform/AlertController.h"
#include "platform/Logging.h"

namespace qrv::app {

namespace {

// Serves as both the bus name and the interface name of the ShowItems call.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// The file manager's ShowItems, when one is running or can be started on the
// session bus; otherwise `done(false)` at once.
void showItemsOverDBus(const QStringList& uris, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) {
        done(false);
        return;
    }
    // A running file manager is checked first; if there is none, the bus's activatable names tell
    // whether one can be started for the call.
    bool available = daemon->isServiceRegistered(kFileManagerService).value();
    if (!available) {
        const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
        available = activatable.isValid() && activatable.value().contains(kFileManagerService);
    }
    if (!available) {
        done(false);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kFileManagerService, QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, left empty here.
    call << uris << QString();
    // A file manager started for the call may take a moment: the answer is
    // awaited without blocking the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 15000));
    // The call waits up to 15000 ms = 15 s. The watcher has no parent and deletes itself here, and
    // done runs once on every path: at once when no bus or file manager is found, otherwise here,
    // false on a D-Bus error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* w) {
        if (w->isError())
            qCWarning(lcPlatform) << "file manager did not show the items:" << w->error().message();
        done(!w->isError());
        w->deleteLater();
    });
}

} // namespace

ItemCommands::Desktop ItemCommands::systemDesktop()
{
    Desktop d;
    d.defaultApplication = &OpenWith::defaultApplicationForFile;
    d.openWith = &OpenWith::open;
    d.showItems = &showItemsOverDBus;
    d.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return d;
}

ItemCommands::ItemCommands(MainWindow* window, LibraryModel* model, std::function<QList<int>()> selectedRows,
                           QObject* parent)
    : QObject(parent), m_window(window), m_model(model), m_selectedRows(std::move(selectedRows)),
      m_desktop(systemDesktop())
{
    connect(window, &MainWindow::openRequested, this, &ItemCommands::OnOpen);
    connect(window, &MainWindow::revealRequested, this, &ItemCommands::OnRevealInFinder);
    connect(window, &MainWindow::quickLookRequested, this, &ItemCommands::OnQuickLook);
    connect(window, &MainWindow::moveToTrashRequested, this, &ItemCommands::OnMoveToTrash);

    // Parented to the window so that it can sit in the window's menus; the destructor deletes it.
    m_openWithMenu = new QMenu(QStringLiteral("Open With"), window);
    m_openWithMenu->setObjectName(QStringLiteral("openWithMenu"));
    m_openWithMenu->menuAction()->setStatusTip(QStringLiteral("Open the selected files in another application"));
    m_openWithMenu->menuAction()->setToolTip(m_openWithMenu->menuAction()->statusTip());
    connect(m_openWithMenu, &QMenu::aboutToShow, this, &ItemCommands::updateOpenWithMenu);

    // Beside Open wherever Open is offered: the item context menu and the Photo menu.
    insertOpenWithMenu(window->itemContextMenu());
    // Every top-level menu that holds the Open action gets the submenu too.
    for (QAction* top : window->menuBar()->actions()) {
        if (QMenu* menu = top->menu(); menu && menu->actions().contains(window->action(MainWindow::Open)))
            insertOpenWithMenu(menu);
    }
    QAction* open = window->action(MainWindow::Open);
    // Initialised from Open and then following each change of Open; the connection's context is
    // the submenu, so it ends when the submenu is deleted.
    m_openWithMenu->menuAction()->setEnabled(open->isEnabled());
    connect(open, &QAction::changed, m_openWithMenu.data(),
            [this, open] { m_openWithMenu->menuAction()->setEnabled(open->isEnabled()); });
}

ItemCommands::~ItemCommands()
{
    // The window outlives the commands: take the submenu and the preview with us.
    delete m_openWithMenu.data();
    // Both are QPointers: if the window already deleted them they read null and the deletes do
    // nothing.
    delete m_quickLook.data();
}

QMenu* ItemCommands::openWithMenu() const
{
    return m_openWithMenu;
}

void ItemCommands::insertOpenWithMenu(QMenu* menu)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(m_window->action(MainWindow::Open));
    // The submenu goes before the action after Open, e.g. [Open, Quick Look] becomes [Open, Open
    // With, Quick Look]; when Open is last or absent, before is null and the submenu is appended.
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
    menu->insertMenu(before, m_openWithMenu);
}

QList<int> ItemCommands::selectedRows() const
{
    QList<int> rows = m_selectedRows ? m_selectedRows() : QList<int>();
    const int count = m_model ? m_model->rowCount() : 0;
    // Out-of-range rows are dropped, then the rest sorted and deduplicated: {5, -1, 2, 5, 9} over
    // 6 rows gives {2, 5}. A missing callback or model gives no rows.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }), rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList ItemCommands::selectedPaths() const
{
    QStringList paths;
    for (int row : selectedRows())
        if (const auto photo = m_model->photoAt(row))
            paths << photo->path();
    return paths;
}

void ItemCommands::message(const QString& text)
{
    AlertController::controller().MsgBox(text, m_window);
}

void ItemCommands::OnOpen()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // Files are gathered by their default application, in the order the
    // applications are first met, so that each application starts once.
    QList<OpenWithApp> apps;
    QList<QStringList> groups;
    QStringList withoutApp;
    for (const QString& path : paths) {
        const std::optional<OpenWithApp> app = m_desktop.defaultApplication(path);
        if (!app) {
            withoutApp << path;
            continue;
        }
        // Applications count as the same when url and name match. For a.jpg and c.jpg opening in
        // one viewer and b.png in an editor, apps is [viewer, editor] and groups is [[a, c], [b]].
        const auto same = std::find_if(apps.cbegin(), apps.cend(),
                                       [&](const OpenWithApp& a) { return a.url == app->url && a.name == app->name; });
        if (same == apps.cend()) {
            apps << *app;
            groups << QStringList{path};
        } else {
            // apps and groups grow together, so the match's index in apps is its group's index.
            groups[same - apps.cbegin()] << path;
        }
    }
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const QString error = m_desktop.openWith(apps.at(i), groups.at(i));
        if (!error.isEmpty())
            message(error);
    }
    // GIO knows no application for these; the desktop's own opener may.
    QStringList failed;
    // Each such file is opened on its own; all that fail are gathered into one prompt below.
    for (const QString& path : withoutApp)
        if (!m_desktop.openUrl(QUrl::fromLocalFile(path)))
            failed << path;
    if (!failed.isEmpty()) {
        AlertPrompt p;
        p.kind = AlertPrompt::Kind::MessageWithFiles;
        p.title = failed.size() == 1
                      ? QStringLiteral("No application is set to open “%1”.").arg(QFileInfo(failed.first()).fileName())
                      : QStringLiteral("No application is set to open these %1 files.").arg(failed.size());
        p.message = QStringLiteral("Choose one with Open With, or set a default application for this kind of file "
                                   "in the desktop's settings.");
        p.files = failed;
        p.buttons = {QStringLiteral("OK")};
        AlertController::controller().modalAlert(p, m_window);
    }
}

void ItemCommands::OnOpenWith(const OpenWithApp& app)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty() || app.isSeparator())
        return;
    const QString error = m_desktop.openWith(app, paths);
    if (!error.isEmpty())
        message(error);
}

void ItemCommands::updateOpenWithMenu()
{
    QMenu* menu = m_openWithMenu;
    // Rebuilt before each showing, so the entries follow the current selection; each action keeps
    // its own copy of the app.
    menu->clear();
    const QStringList paths = selectedPaths();
    // The applications of the first selected file; all selected files go to the one chosen.
    const QList<OpenWithApp> apps = paths.isEmpty() ? QList<OpenWithApp>() : m_openWith.buildForFile(paths.first());
    for (const OpenWithApp& app : apps) {
        if (app.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(app.icon, app.name);
        a->setStatusTip(QStringLiteral("Open the selected files in %1").arg(app.name));
        connect(a, &QAction::triggered, this, [this, app] { OnOpenWith(app); });
    }
    if (apps.isEmpty())
        menu->addAction(paths.isEmpty() ? QStringLiteral("No Selection") : QStringLiteral("No Applications"))
            ->setEnabled(false);
}

void ItemCommands::OnRevealInFinder()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    const QString path = paths.first();
    const QStringList uris{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)};
    QPointer<ItemCommands> self(this);
    // The callback may run after this object is gone, hence the QPointer. Only the first selected
    // file is shown; when no file manager shows it, its folder is opened instead.
    m_desktop.showItems(uris, [self, path](bool shown) {
        if (shown || !self)
            return;
        // No file manager to ask: its folder, in whatever opens folders.
        const QString folder = QFileInfo(path).absolutePath();
        if (!self->m_desktop.openUrl(QUrl::fromLocalFile(folder)))
            self->message(QStringLiteral("The folder “%1” could not be opened.").arg(QDir::toNativeSeparators(folder)));
    });
}

QuickLookWindow* ItemCommands::quickLookWindow()
{
    // Created on first use, parented to the window.
    if (!m_quickLook)
        m_quickLook = new QuickLookWindow(m_window);
    return m_quickLook;
}

void ItemCommands::OnQuickLook()
{
    // The command toggles: with the preview showing it closes it, otherwise it opens on the first
    // selected file.
    if (m_quickLook && m_quickLook->isVisible()) {
        m_quickLook->close();
        return;
    }
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    quickLookWindow()->showItems(paths, 0);
}

void ItemCommands::OnMoveToTrash()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    AlertPrompt ask;
    ask.kind = AlertPrompt::Kind::Custom;
    if (rows.size() == 1) {
        // selectedRows only returns rows inside the model, so photoAt here refers to an existing
        // row.
        ask.title = QStringLiteral("Move “%1” to the trash?").arg(m_model->photoAt(rows.first())->title());
        ask.message = QStringLiteral("The file goes to the desktop's trash and leaves the list.");
    } else {
        ask.title = QStringLiteral("Move %1 photos to the trash?").arg(rows.size());
        ask.message = QStringLiteral("The files go to the desktop's trash and leave the list.");
    }
    ask.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
    AlertController& alerts = AlertController::controller();
    // Any answer other than kDefaultReturn cancels and nothing is moved.
    if (alerts.modalAlert(ask, m_window) != AlertController::kDefaultReturn)
        return;

    // moveItemsToTrash returns the paths it could not move; when nothing is left in the list the
    // window returns to its home view.
    const QStringList failed = m_model->moveItemsToTrash(rows);
    if (m_model->isEmpty())
        m_window->showHome(true);
    if (failed.isEmpty())
        return;
    // These stay in the list: the user sees what was not moved, and why it may be.
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::MessageWithFiles;
    p.title = failed.size() == 1
                  ? QStringLiteral("“%1” could not be moved to the trash.").arg(QFileInfo(failed.first()).fileName())
                  : QStringLiteral("%1 files could not be moved to the trash.").arg(failed.size());
    p.message =
        failed.size() == 1
            ? QStringLiteral("It stays in the list. Its folder may be read-only, or its disk may have no trash.")
            : QStringLiteral("They stay in the list. Their folder may be read-only, or their disk may have "
                             "no trash.");
    p.files = failed;
    p.buttons = {QStringLiteral("OK")};
    alerts.modalAlert(p, m_window);
}

} // namespace qrv::app
