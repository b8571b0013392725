// Converter: the conversion engine. It holds the files of the next job and
// the action list, checks the output folder, and runs the job on a worker
// thread with observable progress, per-file status and cancellation.
//
// Threading: the object lives on the main thread; every property change is
// made and announced there. The worker hands each change over and waits until
// it has been applied (so observers see them in the worker's order), and it
// waits in the same way for the answer to the duplicate prompt. Cancelling is
// a flag the worker reads before each file.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>

#include "convert/Action.h"

namespace qrv {

class AlertController;
class Settings;

// Per-file status codes.
enum FileStatus : int32_t {
    FileStatusConverting = 0,
    FileStatusConverted = 1,
    FileStatusReplaced = 2, // not reported by the job
    FileStatusSkipped = 3,
    FileStatusFailed = 4,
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
    // Starts the job on a new worker thread.
    void BeginConvertInWindow(QObject* window = nullptr);
    // Asks a running job to stop before its next file.
    void setCancel(bool value = true);
    // True while a worker thread is running.
    bool isRunning() const { return m_running.load(); }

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

private:
    // Main-thread steps; from the worker they run on the main thread and the
    // worker waits for them.
    Q_INVOKABLE void updateFileStatus(const QVariantMap& status);
    Q_INVOKABLE void updateCurrentIndex();
    Q_INVOKABLE void increaseCurrentIndex();
    Q_INVOKABLE void finished();
    Q_INVOKABLE int askDuplicate(const QString& path);

    // { "file": source, "status": code } and, once known, "output": the target.
    void updateFile(const QString& path, int status, const QString& output = QString(),
                    const QString& reason = QString());
    void onMainThread(const char* method, QGenericArgument arg = QGenericArgument());
    void ConvertThread(QStringList files, QList<std::shared_ptr<AddOn>> addons);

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
};

} // namespace qrv
