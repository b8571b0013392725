// LibraryImporter: runs the imports of files and folders into the library,
// each on a worker thread of its own (ImportRun), one at a time. A request
// made while an import runs waits its turn and runs after it, in the order
// asked; nothing the user chose is dropped.
//
// The photos an import accepts reach the library in batches while the walk
// goes on, so that a big folder shows its first pictures at once rather
// than when every file has been checked: each batch is appended to the
// model on the main thread, in walk order, and announced by batchApplied.
// At the end the rest is appended, importApplied reports what the whole
// import added, then the files that could not be imported are listed in one
// message. Each request sees the library as it is when that request starts,
// so a file already brought in by the request before it is not added again;
// the model itself never takes a path twice.
//
// The worker blocks on the main thread for the user's answer to the
// iPhone-PNG prompt and for each hand-over, which the main thread applies
// before the worker goes on: the photos are handed in walk order and never
// touched by the worker again.
//
// Threading: a main-thread object. It must go before the model it fills.
// Destroying it during an import stops the walk, answers a waiting PNG prompt
// with "Skip", drops requests still waiting and applies nothing more (the
// batches already applied stay in the model).
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qrv {

class LibraryModel;
class Photo;
class PreferencesStore;

// What one import added to the library, as the main thread saw it applied
// (all its batches together).
struct ImportReport {
    QStringList requested;  // the paths asked for
    int added = 0;          // items appended to the library
    QStringList errorFiles; // paths that could not be imported
    bool wasEmpty = false;  // the library was empty before the import's first batch
};

class LibraryImporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // Imports into `model`, reading the import preferences from `store`
    // (by default the process-wide store).
    explicit LibraryImporter(LibraryModel& model, std::shared_ptr<PreferencesStore> store = {},
                             QObject* parent = nullptr);
    ~LibraryImporter() override;

    // Starts an import of the files and folders, or queues it behind the
    // one running. An empty list does nothing.
    void addFiles(const QStringList& paths);
    // Imports the library saved at the last exit, when the preferences ask for it.
    void restoreLastSession();

    // An import runs or waits.
    bool isBusy() const { return m_running; }
    // Requests waiting behind the running import.
    int queuedCount() const { return int(m_queue.size()); }

    // The window prompts and messages belong to (window-modal on it).
    void setWindow(QObject* window) { m_window = window; }

    // The title of the message that lists the files not imported, and its
    // text (what was left out, and why).
    static QString errorFilesTitle();
    static QString errorFilesMessage();

signals:
    void busyChanged(bool busy);
    // A batch of the running import was appended to the model: rows `first`
    // to `first + count - 1` (count > 0). `wasEmpty`: the library was empty
    // before it. The last batch comes just before importApplied.
    void batchApplied(int first, int count, bool wasEmpty);
    // An import was applied to the model (before its error files are shown).
    void importApplied(const ImportReport& report);

private:
    struct Delivery;
    void startNext();
    void work(QStringList paths, QSet<QString> alreadyPresent);
    // Main thread: appends a batch of the running import to the model.
    void applyBatch(const QList<std::shared_ptr<Photo>>& photos, Delivery& delivery);
    Q_INVOKABLE void workerFinished();
    // Runs `f` on the main thread and waits for it; false when the importer
    // is going away and `f` did not run.
    bool runOnMainThread(const std::function<void()>& f);
    Q_INVOKABLE void runPendingCalls();

    LibraryModel& m_model;
    std::shared_ptr<PreferencesStore> m_store;
    QPointer<QObject> m_window;

    // Main thread only.
    std::deque<QStringList> m_queue;
    bool m_running = false;
    QStringList m_current;
    std::thread m_worker;

    // The hand-over between the worker and the main thread.
    struct MainThreadCall;
    std::mutex m_callsMutex;
    std::condition_variable m_callDone;
    std::deque<MainThreadCall*> m_calls;
    bool m_stopping = false; // under m_callsMutex
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::ImportReport)
