// Converter: the conversion engine. It holds the files of the next job and
// the action list, checks the output folder, and runs the job on worker
// threads with observable progress, per-file status and cancellation.
//
// Threading: the object lives on the main thread; every property change is
// made and announced there. A job has one coordinator thread, which walks
// the files in order, and a pool of conversion threads (`jobs`). The
// coordinator starts files, resolves and reserves their targets and asks the
// duplicate prompt in file order; it reports each file's start, then its
// count and final status, in file order, handing every change to the main
// thread and waiting until it has been applied (so observers see them in
// that order whatever the order the threads finish in). With one job thread
// the order of events is exactly that of a sequential job. Cancelling is a
// flag read before each file is started; started files finish and report.
// The job draws with copies of the enabled actions taken when it starts, one
// set per conversion thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "convert/Action.h"

namespace qrv {

class AlertController;
class Settings;
class JobTargets;

// Per-file status codes.
enum FileStatus : int32_t {
    FileStatusConverting = 0,
    FileStatusConverted = 1,
    FileStatusReplaced = 2, // not reported by the job
    FileStatusSkipped = 3,
    FileStatusFailed = 4,
};

// One file's report, as a value for views that want more than the status
// dictionary: emitted with every change of `currentFileStatus`.
struct FileEvent {
    int index = -1; // position in the job's list
    QString file;
    FileStatus status = FileStatusConverting;
    QString output; // the target (once known); where the file went when converted
    QString reason; // why it failed or was skipped, in words for the user; may be empty
};

class Converter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int totalInProcess READ totalInProcess NOTIFY totalInProcessChanged)
    Q_PROPERTY(int currentProcess READ currentProcess NOTIFY currentProcessChanged)
    Q_PROPERTY(QString currentPhotoPath READ currentPhotoPath NOTIFY currentPhotoPathChanged)
    Q_PROPERTY(QVariant op READ op NOTIFY opChanged)
    Q_PROPERTY(bool canceled READ canceled NOTIFY canceledChanged)
    Q_PROPERTY(bool cancel READ cancel NOTIFY cancelChanged)
    Q_PROPERTY(QVariantMap currentFileStatus READ currentFileStatus NOTIFY currentFileStatusChanged)

public:
    // A converter over the given settings; prompts go to AlertController::controller().
    explicit Converter(Settings& settings, QObject* parent = nullptr);
    ~Converter() override;

    // The process-wide converter (over Settings::settings()).
    static Converter& converter();

    // Files of the next job, in conversion order.
    const QStringList& allFilePaths() const { return m_allFilePaths; }
    void addFile(const QString& path);
    void clearFiles();

    // The action list; its enabled entries decorate every image of a job.
    QList<std::shared_ptr<Action>>& actions() { return m_actions; }

    // Checks the output folder (asking before creating a missing one) and
    // resets the progress. False when the job must not start.
    bool PrepareConvertInWindow(QObject* window = nullptr);
    // Starts the job on its threads. `window` is where the duplicate prompt
    // is shown.
    void BeginConvertInWindow(QObject* window = nullptr);
    // Asks a running job to stop before its next file.
    void setCancel(bool value = true);
    // True while a job's threads are running.
    bool isRunning() const { return m_running.load(); }

    // How many files are converted at a time; 0 (the default) means one per
    // core. Read when a job starts.
    int jobs() const { return m_jobs; }
    void setJobs(int jobs) { m_jobs = jobs < 0 ? 0 : jobs; }

    // Jobs that keep every photo at its own size whatever the stored size
    // settings say (decorating without resizing). Read when a job starts.
    bool keepsSourceSize() const { return m_keepSourceSize; }
    void setKeepsSourceSize(bool keep) { m_keepSourceSize = keep; }

    // The decision for an existing target: 0 skip, 1 replace, 2 keep both.
    // Asks on the main thread; from the worker it waits for the answer.
    int handleDuplicate(const QString& path, QObject* window = nullptr);

    int totalInProcess() const { return int(m_allFilePaths.size()); }
    int currentProcess() const { return m_currentIndex; }
    QString currentPhotoPath() const;
    QVariant op() const { return m_op; }
    bool canceled() const { return m_canceled.load(); }
    bool cancel() const { return m_canceling.load(); }
    QVariantMap currentFileStatus() const { return m_currentFileStatus; }

    // Folders of the user's definition files, created when missing; an empty
    // string (after telling the user) when that fails.
    static QString AppSupportDirectory();
    static QString MyAppSupportDirectory();
    static QString WatermarksDirectory();
    static QString FramesDirectory();

    // Loads the definition files of the user's folders: every file whose
    // extension has a registered reader is handed to it, in folder order.
    using DefinitionReader = std::function<void(const QString& path)>;
    // Returns an id for removeDefinitionReader().
    static int registerDefinitionReader(const QString& folder, const QString& extension, DefinitionReader reader);
    static void removeDefinitionReader(int id);
    static void prepare();
    static void cleanup();

signals:
    void totalInProcessChanged();
    void currentProcessChanged();
    void currentPhotoPathChanged();
    void opChanged();
    void canceledChanged();
    void cancelChanged();
    void currentFileStatusChanged();
    // Emitted with every status report, after `currentFileStatusChanged`.
    void fileEvent(const qrv::FileEvent& event);
    // The job has ended, after `op` became none (`canceled` tells whether it
    // was stopped early).
    void jobFinished();

private:
    struct Job;
    struct Started;
    struct MainThreadCall;

    // Main-thread steps; the coordinator runs them there and waits for them.
    void updateFileStatus(const QVariantMap& status, const FileEvent& event);
    void updateCurrentIndex();
    void increaseCurrentIndex();
    void finished();
    int askDuplicate(const QString& path, bool existingIsSource);
    int handleDuplicate(const QString& path, QObject* window, bool existingIsSource);

    // { "file": source, "status": code } and, once known, "output": the
    // target and "reason": why it failed or was skipped.
    void updateFile(int index, const QString& path, FileStatus status, const QString& output = QString(),
                    const QString& reason = QString());
    // Runs `f` on the main thread and waits until it has run.
    void runOnMainThread(const std::function<void()>& f);
    Q_INVOKABLE void runPendingCalls();
    void ConvertThread(std::shared_ptr<Job> job);
    Started startFile(Job& job, JobTargets& targets, int32_t index);

    Settings& m_settings;
    QStringList m_allFilePaths;
    QStringList m_jobFiles; // the copy the running job walks
    QList<std::shared_ptr<Action>> m_actions;
    int32_t m_currentIndex = 0;
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_canceling{false};
    std::atomic<bool> m_running{false};
    QVariant m_op; // invalid: none; empty string: prepared or running
    QVariantMap m_currentFileStatus;
    int m_lastDuplicateDecision = 0;
    int m_jobs = 0;
    bool m_keepSourceSize = false;
    QPointer<QObject> m_window; // of the running job, for its prompts
    std::thread m_coordinator;
    std::mutex m_callsMutex; // the calls the coordinator hands to the main thread
    std::condition_variable m_callDone;
    std::deque<MainThreadCall*> m_calls;
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::FileEvent)
