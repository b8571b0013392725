// LibraryController: the library of the main window, glued together. It owns
// the library (LibraryModel), its imports (LibraryImporter) and its
// thumbnails (ThumbnailLoader), makes the browser (ImageBrowserView) and
// places it in the window, and wires them to the window:
//   - the window's import requests (Add, drops, the command line, the saved
//     library) go to the importer with the library preferences; the window is
//     "working" while an import runs; the prompts and the list of files that
//     could not be imported are window-modal on it;
//   - the drop zone shows while the library is empty, the browser otherwise;
//     the first item is selected as soon as an import's first batch of
//     photos reaches an empty library (the drop zone gives way then too);
//   - the status line follows the model; the selection sets the window's
//     selection flag, the path bar and the information panel (the first
//     selected item in library order);
//   - the window's Remove, Clear, Select All and Select Inverse act on the
//     browser; the zoom slider, its buttons and Ctrl+wheel size the cells;
//   - the window's saved library and PDF export read the model's paths.
//   - the commands on the selected files themselves (open, open with,
//     reveal, quick look, trash) are an ItemCommands over the model and the
//     browser's selection.
//
// Threading: main thread only. The importer's and the loader's workers
// report through queued calls. Destroying the controller removes the browser
// from the window, stops the import (waiting for its worker) and the loads.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "library/ThumbnailLoader.h"

namespace qrv {
class LibraryImporter;
class LibraryModel;
class PreferencesStore;
} // namespace qrv

namespace qrv::app {

class ImageBrowserView;
class ItemCommands;
class MainWindow;

class LibraryController : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Where thumbnails come from; by default the user's shared thumbnail
        // cache (made when missing).
        ThumbnailLoader::Source thumbnails;
        // Threads that make thumbnails (0: one per core).
        int thumbnailThreads = 0;
    };

    // Wires the library into `window`. `store` holds the library preferences
    // (the same store as the window's settings).
    LibraryController(MainWindow& window, std::shared_ptr<PreferencesStore> store, QObject* parent = nullptr);
    LibraryController(MainWindow& window, std::shared_ptr<PreferencesStore> store, Options options,
                      QObject* parent = nullptr);
    ~LibraryController() override;

    LibraryModel* model() const { return m_model.get(); }
    LibraryImporter* importer() const { return m_importer.get(); }
    ThumbnailLoader* thumbnailLoader() const { return m_loader.get(); }
    ImageBrowserView* view() const;
    // Open, Open With, Show in File Manager, Quick Look and Move to Trash on the selection.
    ItemCommands* commands() const { return m_commands.get(); }
    MainWindow* window() const;

    // The selection in library order.
    QList<int> selectedRows() const;
    QStringList selectedPaths() const;

    // Imports files and folders (what the window's importRequested carries).
    void addFiles(const QStringList& paths);

    // The window's commands on the library.
    void OnRemove();
    void OnClear();
    void OnSelectAll();
    void OnSelectInverse();

signals:
    // The selection changed (after the window, path bar and panel followed).
    void selectionChanged();

private:
    // A batch of an import reached the model.
    void batchApplied(int first, int count, bool wasEmpty);
    void selectionDidChange();
    void updateListStatus();

    QPointer<MainWindow> m_window;
    std::shared_ptr<PreferencesStore> m_store;
    // Declared in the order they are made; they go in reverse (the importer
    // and the loader before the model they fill).
    std::unique_ptr<LibraryModel> m_model;
    std::unique_ptr<ThumbnailLoader> m_loader;
    std::unique_ptr<LibraryImporter> m_importer;
    QPointer<ImageBrowserView> m_view;
    std::unique_ptr<ItemCommands> m_commands; // last: it goes first, before the model
    QString m_inspectedPath;                  // the file the information panel was last asked for
};

} // namespace qrv::app
