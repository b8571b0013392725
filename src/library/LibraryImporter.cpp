#include "library/LibraryImporter.h"

#include <QElapsedTimer>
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

// What the main thread has applied of one import so far. It lives on the
// worker's stack and is touched only by the main thread while the worker
// waits for a hand-over.
struct LibraryImporter::Delivery {
    ImportReport report;
    bool started = false; // a batch (even an empty last one) was applied
};

namespace {

// When the worker hands the photos it has accepted to the main thread. The
// first batch goes as soon as there is about a screenful of cells to show,
// or after 100 ms whatever there is, so that the user sees the library start
// at once even when each file is slow to check. After that a batch goes
// every 250 ms, or sooner when 500 photos wait: four updates a second keep
// the list visibly growing while each one stays a single short insertion on
// the main thread (the browser lays itself out again for each), and the
// worker's wait for the main thread costs it little.
constexpr qsizetype kFirstBatchPhotos = 24;
constexpr qint64 kFirstBatchMs = 100;
constexpr qsizetype kBatchPhotos = 500;
constexpr qint64 kBatchMs = 250;

} // namespace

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

    Delivery delivery;
    qsizetype handedOver = 0; // photos of the run given to the main thread
    QElapsedTimer sinceLastBatch;
    sinceLastBatch.start();
    run.progress = [&](const ImportResult& soFar) {
        const qsizetype waiting = soFar.photos.size() - handedOver;
        if (waiting == 0)
            return;
        const bool first = handedOver == 0;
        const bool due = waiting >= (first ? kFirstBatchPhotos : kBatchPhotos) ||
                         sinceLastBatch.elapsed() >= (first ? kFirstBatchMs : kBatchMs);
        if (!due)
            return;
        const QList<std::shared_ptr<Photo>> batch = soFar.photos.mid(handedOver);
        handedOver = soFar.photos.size();
        // When the importer is going away nothing is applied, and the run
        // ends at its next look at cancelled().
        runOnMainThread([&] { applyBatch(batch, delivery); });
        sinceLastBatch.restart();
    };
    const ImportResult result = run.run(paths);

    const QList<std::shared_ptr<Photo>> rest = result.photos.mid(handedOver);
    runOnMainThread([&] {
        applyBatch(rest, delivery);
        ImportReport report = delivery.report;
        report.requested = paths;
        report.errorFiles = result.errorFiles;
        emit importApplied(report);
        if (!result.errorFiles.isEmpty())
            AlertController::controller().MsgBoxWithFiles(result.errorFiles, errorFilesTitle(), m_window.data(),
                                                          errorFilesMessage());
    });
    QMetaObject::invokeMethod(this, "workerFinished", Qt::QueuedConnection);
}

void LibraryImporter::applyBatch(const QList<std::shared_ptr<Photo>>& photos, Delivery& delivery)
{
    const int before = m_model.rowCount();
    const bool wasEmpty = m_model.appendPhotos(photos);
    if (!delivery.started) {
        delivery.started = true;
        delivery.report.wasEmpty = wasEmpty;
    }
    const int added = m_model.rowCount() - before;
    delivery.report.added += added;
    if (added > 0)
        emit batchApplied(before, added, wasEmpty);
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
