// LibraryImporter: runs the imports of files and folders into the library,
// each on a worker thread of its own (ImportRun), one at a time. A request
// made while an import runs waits its turn and runs after it, in the order
// asked; nothing the user chose is dropped.
//
// The worker blocks on the main thread twice: for the user's answer to the
// iPhone-PNG prompt, and to hand over its result, which the main thread
// applies before the worker ends (the model gets the new items, importApplied
// is emitted, then the files that could not be imported are listed in one
// message). Each request sees the library as it is when that request starts,
// so a file already brought in by the request before it is not added again.
//
// Threading: a main-thread object. It must go before the model it fills.
// Destroying it during an import stops the walk, answers a waiting PNG prompt
// with "Skip", drops requests still waiting and applies nothing more.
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
class PreferencesStore;

// What one import added to the library, as the main thread saw it applied.
struct ImportReport {
    QStringList requested;  // the paths asked for
    int added = 0;          // items appended to the library
    QStringList errorFiles; // paths that could not be imported
    bool wasEmpty = false;  // the library was empty before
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
    // An import was applied to the model (before its error files are shown).
    void importApplied(const ImportReport& report);

private:
    void startNext();
    void work(QStringList paths, QSet<QString> alreadyPresent);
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
