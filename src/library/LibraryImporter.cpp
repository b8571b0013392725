#include "library/LibraryImporter.h"

#include <QSet>
#include <QThread>

#include "library/ImportRun.h"
#include "library/LibraryModel.h"
#include "library/LibraryPreferences.h"
#include "library/Photo.h"
#include "platform/AlertController.h"
#include "platform/PreferencesStore.h"

namespace qrv {

// The worker's request to the main thread: what to run, and whether it ran.
// Both sides touch it under m_callsMutex only; the queued call that wakes
// the main thread carries no data.
struct LibraryImporter::MainThreadCall {
    const std::function<void()>* f = nullptr;
    bool done = false;
};

LibraryImporter::LibraryImporter(LibraryModel& model, std::shared_ptr<PreferencesStore> store, QObject* parent)
    : QObject(parent), m_model(model), m_store(store ? std::move(store) : PreferencesStore::shared())
{
    connect(&model, &LibraryModel::importRequested, this, &LibraryImporter::addFiles);
}

LibraryImporter::~LibraryImporter()
{
    {
        std::lock_guard lock(m_callsMutex);
        m_stopping = true;
    }
    m_callDone.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QString LibraryImporter::errorFilesTitle()
{
    return QStringLiteral("These files could not be imported. (Unrecognized format)");
}

QString LibraryImporter::errorFilesMessage()
{
    return QStringLiteral("Everything else was added to the list. Left out are files that are not pictures the "
                          "program can read, phone PNG files that were skipped or could not be repaired, folders "
                          "that could not be read, and sub-folders while searching them is off in the Preferences.");
}

void LibraryImporter::addFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_queue.push_back(paths);
    if (m_running)
        return;
    m_running = true;
    emit busyChanged(true);
    startNext();
}

void LibraryImporter::restoreLastSession()
{
    addFiles(LibraryPreferences::sessionToRestore(*m_store));
}

void LibraryImporter::startNext()
{
    m_current = m_queue.front();
    m_queue.pop_front();
    // The library as it is now, with everything earlier requests brought in.
    const QStringList present = m_model.paths();
    m_worker = std::thread(&LibraryImporter::work, this, m_current, QSet<QString>(present.cbegin(), present.cend()));
}

void LibraryImporter::work(QStringList paths, QSet<QString> alreadyPresent)
{
    ImportRun run(*m_store, std::move(alreadyPresent));
    run.cancelled = [this] {
        std::lock_guard lock(m_callsMutex);
        return m_stopping;
    };
    run.askToFix = [this](const QString&) {
        bool fix = false;
        runOnMainThread([&] { fix = AlertController::controller().askToFixPNG(m_window.data()); });
        return fix;
    };
    const ImportResult result = run.run(paths);

    runOnMainThread([&] {
        const int before = m_model.rowCount();
        ImportReport report;
        report.requested = paths;
        report.wasEmpty = m_model.appendPhotos(result.photos);
        report.added = m_model.rowCount() - before;
        report.errorFiles = result.errorFiles;
        emit importApplied(report);
        if (!result.errorFiles.isEmpty())
            AlertController::controller().MsgBoxWithFiles(result.errorFiles, errorFilesTitle(), m_window.data(),
                                                          errorFilesMessage());
    });
    QMetaObject::invokeMethod(this, "workerFinished", Qt::QueuedConnection);
}

void LibraryImporter::workerFinished()
{
    if (m_worker.joinable())
        m_worker.join();
    m_current.clear();
    if (!m_queue.empty()) {
        startNext();
        return;
    }
    m_running = false;
    emit busyChanged(false);
}

bool LibraryImporter::runOnMainThread(const std::function<void()>& f)
{
    if (QThread::currentThread() == thread()) {
        f();
        return true;
    }
    MainThreadCall call{&f};
    {
        std::lock_guard lock(m_callsMutex);
        if (m_stopping)
            return false;
        m_calls.push_back(&call);
    }
    QMetaObject::invokeMethod(this, "runPendingCalls", Qt::QueuedConnection);
    std::unique_lock lock(m_callsMutex);
    m_callDone.wait(lock, [&] { return call.done || m_stopping; });
    if (!call.done) {
        // Going away: the call must not outlive this frame in the queue.
        std::erase(m_calls, &call);
        return false;
    }
    return true;
}

void LibraryImporter::runPendingCalls()
{
    for (;;) {
        MainThreadCall* call = nullptr;
        {
            std::lock_guard lock(m_callsMutex);
            if (m_calls.empty() || m_stopping)
                return;
            call = m_calls.front();
            m_calls.pop_front();
        }
        (*call->f)();
        {
            std::lock_guard lock(m_callsMutex);
            call->done = true;
        }
        m_callDone.notify_all();
    }
}

} // namespace qrv
