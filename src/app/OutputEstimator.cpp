/*
 * Estimates a conversion's result by running it once on a worker thread into a scratch file, then
 * reading back the output's pixel size and byte count. request fills a single pending slot with
 * the source, output extension, parameters and clones of the enabled actions' add-ons, replacing
 * any request not yet taken. workerLoop takes that request, converts, stores the result and queues
 * deliver on the object's thread. The destructor stops and joins the worker.
 */
#include "app/OutputEstimator.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "convert/Settings.h"
#include "imaging/ImageWrapper.h"

namespace qrv::app {

OutputEstimator::OutputEstimator(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<OutputEstimate>();
    m_worker = std::thread([this] { workerLoop(); });
}

OutputEstimator::~OutputEstimator()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Dropping the pending request keeps the worker from starting another conversion; a
        // conversion already running finishes before join returns.
        m_pending.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

ConversionParameters OutputEstimator::parametersFrom(const Settings& s)
{
    return conversionParametersFrom(s);
}

int OutputEstimator::request(const QString& source, const Settings& settings,
                             const QList<std::shared_ptr<Action>>& actions, bool keepSourceSize)
{
    Request r;
    // Numbers rise by one per call: three quick calls give 1, 2 and 3, and only the result
    // numbered 3 can still be emitted.
    r.number = ++m_latest;
    r.source = source;
    r.extension = settings.getOutputFormatExt(false);
    r.params = parametersFrom(settings);
    if (keepSourceSize)
        r.params.keepSourceSize();
    for (const std::shared_ptr<Action>& a : actions) {
        if (a && a->enabled())
            r.addons += a->clone()->array();
    }
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(r);
    }
    m_wake.notify_all();
    return m_latest;
}

OutputEstimate OutputEstimator::estimate(const QString& source, const ConversionParameters& params,
                                         const QList<std::shared_ptr<AddOn>>& addons, const QString& scratchFile)
{
    OutputEstimate e;
    e.source = source;
    e.format = QFileInfo(scratchFile).suffix();
    ImageWrapper wrapper;
    wrapper.addons() = addons;
    QFile::remove(scratchFile);
    // On any outcome other than Converted, pixelSize and bytes keep their defaults.
    if (convertImageFile(wrapper, params, source, scratchFile) == ConversionOutcome::Converted) {
        e.pixelSize = QImageReader(scratchFile).size();
        e.bytes = QFileInfo(scratchFile).size();
    }
    QFile::remove(scratchFile);
    return e;
}

void OutputEstimator::workerLoop()
{
    for (;;) {
        Request r;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            r = std::move(*m_pending);
            m_pending.reset();
        }
        const QString scratch = m_scratch.filePath(QStringLiteral("estimate.") + r.extension);
        OutputEstimate e = estimate(r.source, r.params, r.addons, scratch);
        r.addons.clear();
        {
            std::lock_guard lock(m_mutex);
            // Checked again because the conversion may have run while the destructor waited;
            // returning here queues no deliver.
            if (m_stop)
                return;
            m_result = std::make_pair(r.number, std::move(e));
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void OutputEstimator::deliver()
{
    std::optional<std::pair<int, OutputEstimate>> result;
    {
        std::lock_guard lock(m_mutex);
        result.swap(m_result);
    }
    // A result whose number is older than the latest request is discarded.
    if (!result || result->first != m_latest)
        return;
    emit estimated(result->second);
}

} // namespace qrv::app
