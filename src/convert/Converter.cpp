#include "convert/Converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QThread>

#include "convert/AlertController.h"
#include "convert/FileConversion.h"
#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "convert/StringHelpers.h"
#include "imaging/ImageWrapper.h"
#include "platform/AppPaths.h"
#include "platform/DefinitionFolders.h"
#include "platform/MakeFolder.h"

namespace qrv {

namespace {
const QString kOperationOnDuplicates = QStringLiteral("OperationOnDuplicates");
} // namespace

Converter::Converter(Settings& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

Converter::~Converter()
{
    // A job still running would call back into this object.
    m_canceling = true;
    while (m_running.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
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
    const qsizetype at = folder.indexOf(originalPathTemplate());
    if (at > 0) {
        AlertController::controller().MsgBox(
            QStringLiteral("Invalid path for output, please check and choose a valid directory."), window);
        return false;
    }
    if (at < 0 && !QFileInfo(folder).isDir()) {
        const QString question = QStringLiteral("The directory \"%1\" does not exist, create and continue?").arg(folder);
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
    Q_UNUSED(window);
    if (m_running.load())
        return; // one job at a time
    m_canceled = false;
    m_canceling = false;
    emit canceledChanged();
    emit cancelChanged();
    if (!m_op.isValid()) {
        // Started without preparing: still a job, with the flags a prepared one has.
        m_op = QString(QLatin1String(""));
        emit opChanged();
    }

    // The add-on list of the job, from the enabled actions in order.
    QList<std::shared_ptr<AddOn>> addons;
    for (const std::shared_ptr<Action>& action : std::as_const(m_actions)) {
        if (action && action->enabled())
            addons += action->array();
    }
    // The job walks its own copy: the list may change while it runs.
    m_jobFiles = m_allFilePaths;
    m_running = true;
    QThread* thread = QThread::create([this, files = m_jobFiles, addons] { ConvertThread(files, addons); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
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

void Converter::onMainThread(const char* method, QGenericArgument arg)
{
    if (QThread::currentThread() == thread())
        QMetaObject::invokeMethod(this, method, Qt::DirectConnection, arg);
    else
        QMetaObject::invokeMethod(this, method, Qt::BlockingQueuedConnection, arg);
}

void Converter::updateFile(const QString& path, int status, const QString& output, const QString& reason)
{
    QVariantMap dict{{QStringLiteral("file"), path}, {QStringLiteral("status"), status}};
    if (!output.isEmpty())
        dict.insert(QStringLiteral("output"), output);
    if (!reason.isEmpty())
        dict.insert(QStringLiteral("reason"), reason);
    onMainThread("updateFileStatus", Q_ARG(QVariantMap, dict));
}

void Converter::updateFileStatus(const QVariantMap& status)
{
    m_currentFileStatus = status;
    emit currentFileStatusChanged();
}

void Converter::updateCurrentIndex() { emit currentPhotoPathChanged(); }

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
}

int Converter::askDuplicate(const QString& path)
{
    const int code =
        AlertController::controller().overwriteForItem(QFileInfo(path).fileName(), kOperationOnDuplicates, nullptr);
    // Return codes: 1 Replace, 0 Skip, -1 Keep Both → decisions 1, 0, 2.
    m_lastDuplicateDecision = code == AlertController::kOtherReturn ? 2 : (code == AlertController::kDefaultReturn ? 1 : 0);
    return m_lastDuplicateDecision;
}

int Converter::handleDuplicate(const QString& path, QObject* window)
{
    Q_UNUSED(window);
    if (QThread::currentThread() == thread())
        return askDuplicate(path);
    int decision = 0;
    QMetaObject::invokeMethod(this, "askDuplicate", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, decision),
                              Q_ARG(QString, path));
    return decision;
}

void Converter::ConvertThread(QStringList files, QList<std::shared_ptr<AddOn>> addons)
{
    // Read once per job.
    const int32_t total = int32_t(files.size());
    const QString extension = m_settings.getOutputFormatExt(false);
    const QString prefix = m_settings.fileTemplate();
    const QString folderSetting = m_settings.outputPath();
    const float percentWidth = m_settings.percentWidth();
    const float percentHeight = m_settings.percentHeight();
    const bool skipSmaller = m_settings.skipSmallerImages();
    const double quality = m_settings.jpegQuality();
    const int filenameRule = m_settings.filenameRule();

    ImageWrapper wrapper;
    wrapper.addons() = addons;

    for (int32_t i = 0; i < total; ++i) {
        if (m_canceling.load())
            break;
        const QString& path = files.at(i);
        updateFile(path, FileStatusConverting);
        onMainThread("updateCurrentIndex");

        const QString folder = resolveOutputFolder(folderSetting, path);
        QString output = GetNewFile(filenameRule, path, folder, prefix, extension, total, i);

        int code = FileStatusFailed;
        QString reason;
        bool skip = false;
        if (QFileInfo::exists(output) || QFileInfo(output).isSymLink()) {
            const bool applyToAll = m_settings.defaults().value(kOperationOnDuplicates).toBool();
            const int decision = applyToAll ? m_lastDuplicateDecision : handleDuplicate(output);
            if (decision == 0)
                skip = true;
            else if (decision == 2)
                output = incramentFilePathIfExists(output);
        }
        if (skip) {
            onMainThread("increaseCurrentIndex");
            code = FileStatusSkipped;
        } else {
            // Settings read per file, as a change between files is meant to apply.
            ConversionParameters params;
            params.resizeMethod = m_settings.resizeMethod();
            params.width = m_settings.width();
            params.height = m_settings.height();
            params.keepAspect = m_settings.keepAspect();
            params.fixOrientation = m_settings.fixOrientation();
            params.skipSmaller = skipSmaller;
            params.percentWidth = percentWidth;
            params.percentHeight = percentHeight;
            params.quality = quality;
            const ConversionOutcome outcome = convertImageFile(wrapper, params, path, output, &reason);
            onMainThread("increaseCurrentIndex");
            code = outcome == ConversionOutcome::Converted ? FileStatusConverted : FileStatusFailed;
        }
        updateFile(path, code, output, reason);
    }
    onMainThread("finished");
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
