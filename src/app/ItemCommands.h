// ItemCommands: the commands on the library's selected items — Open, Open
// With, Show in File Manager, Quick Look and Move to Trash. It answers the
// main window's command signals, puts the "Open With" submenu into the item
// context menu and the Photo menu, and owns the quick-look window.
//
// Each command visits the selected items in index order. How the commands
// reach the desktop (GIO for applications, the file manager over D-Bus,
// QDesktopServices) is gathered in Desktop, which tests replace to see what
// would be launched without launching it.
//
// Threading: main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/OpenWith.h"

class QMenu;
class QUrl;

namespace qrv {
class LibraryModel;
}

namespace qrv::app {

class MainWindow;
class QuickLookWindow;

class ItemCommands : public QObject {
    Q_OBJECT

public:
    struct Desktop {
        // The default application of a file's type; none when it has none.
        std::function<std::optional<OpenWithApp>(const QString& path)> defaultApplication;
        // Opens the files together in the application; empty text on
        // success, otherwise the message for the user.
        std::function<QString(const OpenWithApp& app, const QStringList& paths)> openWith;
        // Asks the file manager to show and select the items (file URIs);
        // `done` is called once, with false when no file manager answered.
        std::function<void(const QStringList& uris, std::function<void(bool shown)> done)> showItems;
        // Opens a folder or file with the desktop's handler; false on failure.
        std::function<bool(const QUrl& url)> openUrl;
    };
    // GIO, org.freedesktop.FileManager1 on the session bus, QDesktopServices.
    static Desktop systemDesktop();

    ItemCommands(MainWindow* window, LibraryModel* model, std::function<QList<int>()> selectedRows,
                 QObject* parent = nullptr);
    ~ItemCommands() override;

    void setDesktop(Desktop desktop) { m_desktop = std::move(desktop); }

    // The selected rows in index order, each once, without rows out of range.
    QList<int> selectedRows() const;
    QStringList selectedPaths() const;

    // Opens the selected files, each in the default application of its type
    // (files sharing one are opened together in it).
    void OnOpen();
    // Opens the selected files together in `app`.
    void OnOpenWith(const OpenWithApp& app);
    // Shows the first selected file in the file manager, or opens its folder
    // when no file manager answers.
    void OnRevealInFinder();
    // Shows the quick-look window for the selection, or closes it when it is open.
    void OnQuickLook();
    // Asks, then moves the selected files to the trash and removes their
    // items; files that could not be moved stay and are listed.
    void OnMoveToTrash();

    // The "Open With" submenu, filled for the selection each time it opens.
    QMenu* openWithMenu() const;
    void updateOpenWithMenu();
    QuickLookWindow* quickLookWindow();
    // The lists of applications, kept per file-name extension.
    OpenWith& openWith() { return m_openWith; }

private:
    void message(const QString& text);
    void insertOpenWithMenu(QMenu* menu);

    MainWindow* m_window;
    LibraryModel* m_model;
    std::function<QList<int>()> m_selectedRows;
    Desktop m_desktop;
    OpenWith m_openWith;
    QPointer<QMenu> m_openWithMenu;
    QPointer<QuickLookWindow> m_quickLook;
};

} // namespace qrv::app
