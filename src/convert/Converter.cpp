#include "convert/Converter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "convert/ConversionPool.h"
#include "convert/FileConversion.h"
#include "convert/JobTargets.h"
#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "convert/StringHelpers.h"
#include "imaging/ImageWrapper.h"
#include "platform/AlertController.h"
#include "platform/AppPaths.h"
#include "platform/DefinitionFolders.h"
#include "platform/MakeFolder.h"

namespace qrv {

namespace {
const QString kOperationOnDuplicates = QStringLiteral("OperationOnDuplicates");
} // namespace

namespace {
// Why a file whose target is one of the job's inputs is not converted.
const QString kTargetIsSource = QStringLiteral("the existing file is a source of this conversion");
} // namespace

// What a job works from, taken on the main thread when it starts.
struct Converter::Job {
    QStringList files;
    // One list of add-ons (copies of the enabled actions) per conversion thread.
    QList<QList<std::shared_ptr<AddOn>>> addons;
    // How many files may be started and not yet reported.
    int window = 1;

    // Settings read once per job, by its coordinator.
    int32_t total = 0;
    OutputNamingRules naming;
    float percentWidth = 100.0f;
    float percentHeight = 100.0f;
    bool skipSmaller = false;
    bool keepSourceSize = false;
    double quality = 0.75;

    ConversionPool* pool = nullptr; // while the coordinator runs
};

// A file the coordinator has started: handed to the pool, or already
// finished (skipped) without it.
struct Converter::Started {
    int32_t index = 0;
    bool queued = false;
    FileStatus status = FileStatusFailed;
    QString output;
    QString reason;
};

Converter::Converter(Settings& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

Converter::~Converter()
{
    // A job still running would call back into this object.
    m_canceling = true;
    while (m_running.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (m_coordinator.joinable())
        m_coordinator.join();
}

Converter& Converter::converter()
{
    static Converter* instance = new Converter(Settings::settings());
    return *instance;
}

void Converter::addFile(const QString& path)
{
    m_allFilePaths << path;
    emit totalInProcessChanged();
}

void Converter::clearFiles()
{
    m_allFilePaths.clear();
    emit totalInProcessChanged();
}

QString Converter::currentPhotoPath() const
{
    const QStringList& list = m_running.load() ? m_jobFiles : m_allFilePaths;
    return m_currentIndex >= 0 && m_currentIndex < list.size() ? list.at(m_currentIndex) : QString();
}

bool Converter::PrepareConvertInWindow(QObject* window)
{
    const QString folder = m_settings.outputPath();
    if (!isUsableOutputFolderSetting(folder)) {
        AlertController::controller().MsgBox(
            QStringLiteral("Invalid path for output, please check and choose a valid directory."), window);
        return false;
    }
    if (!folder.contains(originalPathTemplate()) && !QFileInfo(folder).isDir()) {
        const QString question =
            QStringLiteral("The directory \"%1\" does not exist, create and continue?").arg(folder);
        if (!AlertController::controller().confirmWithMessage(question, window))
            return false;
        QString reason;
        if (!makeFolder(folder, &reason)) {
            AlertController::controller().MsgBox(QStringLiteral("Error to create '%1'.\r\n[%2]").arg(folder, reason),
                                                 window);
            return false;
        }
    }
    m_currentIndex = 0;
    emit currentProcessChanged();
    m_op = QString(QLatin1String(""));
    emit opChanged();
    m_settings.defaults().setValue(kOperationOnDuplicates, false);
    m_settings.defaults().sync();
    return true;
}

void Converter::BeginConvertInWindow(QObject* window)
{
    if (m_running.load())
        return; // one job at a time
    if (m_coordinator.joinable())
        m_coordinator.join(); // the last job's thread, already past its end
    m_window = window;
    m_canceled = false;
    m_canceling = false;
    emit canceledChanged();
    emit cancelChanged();
    if (!m_op.isValid()) {
        // Started without preparing: still a job, with the flags a prepared one has.
        m_op = QString(QLatin1String(""));
        emit opChanged();
    }

    // The job walks its own copy of the list, which may change while it runs.
    auto job = std::make_shared<Job>();
    job->files = m_allFilePaths;
    m_jobFiles = job->files;
    int threads = m_jobs > 0 ? m_jobs : QThread::idealThreadCount();
    threads = std::max(1, std::min<int>(threads, int(job->files.size())));
    // One thread converts one file at a time, exactly in turn; more threads
    // get as many files again queued behind them so none waits for the
    // report of a slower neighbour.
    job->window = threads == 1 ? 1 : 2 * threads;
    // The add-on lists, from copies of the enabled actions in order: later
    // changes to the action list do not affect the running job.
    for (int t = 0; t < threads; ++t) {
        QList<std::shared_ptr<AddOn>> addons;
        for (const std::shared_ptr<Action>& action : std::as_const(m_actions)) {
            if (action && action->enabled())
                addons += action->clone()->array();
        }
        job->addons << addons;
    }
    m_running = true;
    m_coordinator = std::thread([this, job] { ConvertThread(job); });
}

void Converter::setCancel(bool value)
{
    Q_UNUSED(value); // any call asks for cancellation
    m_canceling = true;
    emit cancelChanged();
    if (m_op.isValid()) {
        m_canceled = true;
        emit canceledChanged();
    }
}

// The hand-over goes through a queue under a lock of our own both ways, so
// that what either side wrote before is seen by the other (and the race
// checker sees the order too); the queued call itself carries no data.
struct Converter::MainThreadCall {
    const std::function<void()>* f = nullptr;
    bool done = false;
};

void Converter::runOnMainThread(const std::function<void()>& f)
{
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    MainThreadCall call{&f};
    {
        std::lock_guard lock(m_callsMutex);
        m_calls.push_back(&call);
    }
    QMetaObject::invokeMethod(this, "runPendingCalls", Qt::QueuedConnection);
    std::unique_lock lock(m_callsMutex);
    m_callDone.wait(lock, [&] { return call.done; });
}

void Converter::runPendingCalls()
{
    for (;;) {
        MainThreadCall* call = nullptr;
        {
            std::lock_guard lock(m_callsMutex);
            if (m_calls.empty())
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

void Converter::updateFile(int index, const QString& path, FileStatus status, const QString& output,
                           const QString& reason)
{
    QVariantMap dict{{QStringLiteral("file"), path}, {QStringLiteral("status"), int(status)}};
    if (!output.isEmpty())
        dict.insert(QStringLiteral("output"), output);
    if (!reason.isEmpty())
        dict.insert(QStringLiteral("reason"), reason);
    const FileEvent event{index, path, status, output, reason};
    runOnMainThread([&] { updateFileStatus(dict, event); });
}

void Converter::updateFileStatus(const QVariantMap& status, const FileEvent& event)
{
    m_currentFileStatus = status;
    emit currentFileStatusChanged();
    emit fileEvent(event);
}

void Converter::updateCurrentIndex()
{
    emit currentPhotoPathChanged();
}

void Converter::increaseCurrentIndex()
{
    ++m_currentIndex;
    emit currentProcessChanged();
}

void Converter::finished()
{
    m_running = false;
    m_op = QVariant();
    emit opChanged();
    emit jobFinished();
}

int Converter::askDuplicate(const QString& path, bool existingIsSource)
{
    const int code = AlertController::controller().overwriteForItem(QFileInfo(path).fileName(), kOperationOnDuplicates,
                                                                    m_window.data(), existingIsSource);
    // Return codes: 1 Replace, 0 Skip, -1 Keep Both → decisions 1, 0, 2.
    m_lastDuplicateDecision =
        code == AlertController::kOtherReturn ? 2 : (code == AlertController::kDefaultReturn ? 1 : 0);
    return m_lastDuplicateDecision;
}

int Converter::handleDuplicate(const QString& path, QObject* window)
{
    return handleDuplicate(path, window, false);
}

int Converter::handleDuplicate(const QString& path, QObject* window, bool existingIsSource)
{
    if (QThread::currentThread() == thread()) {
        if (window)
            m_window = window;
        return askDuplicate(path, existingIsSource);
    }
    int decision = 0;
    runOnMainThread([&] { decision = askDuplicate(path, existingIsSource); });
    return decision;
}

Converter::Started Converter::startFile(Job& job, JobTargets& targets, int32_t index)
{
    const QString& path = job.files.at(index);
    updateFile(index, path, FileStatusConverting);
    runOnMainThread([this] { updateCurrentIndex(); });

    Started started;
    started.index = index;
    const QString folder = resolveOutputFolder(job.naming.folderSetting, path);
    const QString target = job.naming.targetFor(path, folder, index);

    ConversionPool::Task task;
    task.index = index;
    task.source = path;
    task.claim.mode = FileClaim::Mode::Exclusive;

    const JobTargets::Claim claim = targets.claim(target, [&](bool isSource) {
        const bool applyToAll = m_settings.defaults().value(kOperationOnDuplicates).toBool();
        return applyToAll ? m_lastDuplicateDecision : handleDuplicate(target, nullptr, isSource);
    });
    switch (claim.action) {
    case JobTargets::Claim::Action::Skip:
    case JobTargets::Claim::Action::Ask: // the prompt always answers; kept safe should it not
        // Skipped; an input of the job is never replaced, whatever the answer.
        started.status = FileStatusSkipped;
        started.output = target;
        if (claim.state == JobTargets::State::Source)
            started.reason = kTargetIsSource;
        return started;
    case JobTargets::Claim::Action::Replace:
        task.claim.mode = FileClaim::Mode::Replace;
        break;
    case JobTargets::Claim::Action::Write:
    case JobTargets::Claim::Action::KeepBoth:
        break;
    }
    task.output = claim.output;
    // A name that another program takes before this file is written is not
    // replaced either: the file moves on to the next numbered name.
    if (task.claim.mode == FileClaim::Mode::Exclusive)
        task.claim.nextName = targets.nextNameAfter(target, claim.number);

    // Settings read per file, as a change between files is meant to apply.
    ConversionParameters& params = task.params;
    params = conversionParametersFrom(m_settings);
    params.skipSmaller = job.skipSmaller;
    params.percentWidth = job.percentWidth;
    params.percentHeight = job.percentHeight;
    params.quality = job.quality;
    if (job.keepSourceSize)
        params.keepSourceSize();

    started.queued = true;
    job.pool->submit(std::move(task));
    return started;
}

void Converter::ConvertThread(std::shared_ptr<Job> job)
{
    // Read once per job.
    job->total = int32_t(job->files.size());
    job->naming = OutputNamingRules::fromSettings(m_settings, job->total);
    job->percentWidth = m_settings.percentWidth();
    job->percentHeight = m_settings.percentHeight();
    job->skipSmaller = m_settings.skipSmallerImages();
    job->keepSourceSize = m_keepSourceSize;
    job->quality = m_settings.jpegQuality();

    {
        JobTargets targets(job->files);
        ConversionPool pool(job->addons);
        job->pool = &pool;
        std::deque<Started> started; // started, not yet reported, in file order
        int32_t next = 0;
        for (;;) {
            // Start files while there is room; a cancel request stops the starting.
            while (next < job->total && int(started.size()) < job->window && !m_canceling.load())
                started.push_back(startFile(*job, targets, next++));
            if (started.empty())
                break;
            // Report the oldest one when it is done.
            Started file = std::move(started.front());
            started.pop_front();
            if (file.queued) {
                const ConversionPool::Result result = pool.waitFor(file.index);
                file.status = result.outcome == ConversionOutcome::Converted ? FileStatusConverted : FileStatusFailed;
                file.output = result.output;
                file.reason = result.reason;
            }
            runOnMainThread([this] { increaseCurrentIndex(); });
            updateFile(file.index, job->files.at(file.index), file.status, file.output, file.reason);
        }
        job->pool = nullptr;
    } // the conversion threads end here
    runOnMainThread([this] { finished(); });
}

// ---- definition folders ----
// They live in platform/DefinitionFolders; the converter keeps its names for them.

QString Converter::AppSupportDirectory()
{
    return DefinitionFolders::AppSupportDirectory();
}

QString Converter::MyAppSupportDirectory()
{
    return DefinitionFolders::MyAppSupportDirectory();
}

QString Converter::WatermarksDirectory()
{
    return DefinitionFolders::WatermarksDirectory();
}

QString Converter::FramesDirectory()
{
    return DefinitionFolders::FramesDirectory();
}

int Converter::registerDefinitionReader(const QString& folder, const QString& extension, DefinitionReader reader)
{
    return DefinitionFolders::registerDefinitionReader(folder, extension, std::move(reader));
}

void Converter::removeDefinitionReader(int id)
{
    DefinitionFolders::removeDefinitionReader(id);
}

void Converter::prepare()
{
    DefinitionFolders::prepare();
}

void Converter::cleanup()
{
    DefinitionFolders::cleanup();
}

} // namespace qrv
