/*
 * Draws previews on one worker thread, fed through a single job slot and answered through a single
 * result slot. request() numbers each job with a rising generation and overwrites a job still
 * waiting. The worker takes the job under m_jobMutex, drops any job or result whose generation is
 * no longer the newest, and posts deliver() to this object's thread. deliver() checks the
 * generation once more before publishing, so an old drawing never replaces a newer one.
 */
#include "ui/PreviewRenderer.h"

#include "convert/Action.h"
#include "imaging/ImageWrapper.h"

namespace qrv::ui {

struct PreviewRenderer::Job {
    quint64 generation = 0;
    QImage image;
    QString sourcePath;
    QList<std::shared_ptr<Action>> actions;
};

struct PreviewRenderer::Result {
    quint64 generation = 0;
    QImage image;
    bool offMainThread = false;
};

PreviewRenderer::PreviewRenderer(QObject* parent) : QObject(parent), m_ownerThread(std::this_thread::get_id()) {}

PreviewRenderer::~PreviewRenderer()
{
    {
        std::lock_guard lock(m_jobMutex);
        // m_stop is set under the lock the worker waits with, so the worker cannot miss the
        // wake-up. The join then waits out a drawing in progress.
        m_stop = true;
        m_job.reset();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PreviewRenderer::setImage(const QImage& image, const QString& sourcePath)
{
    m_image = image;
    m_sourcePath = sourcePath;
}

void PreviewRenderer::request(const QList<std::shared_ptr<Action>>& actions)
{
    auto job = std::make_unique<Job>();
    // The counter rises before the job is posted, so any job or result already in flight is seen
    // as stale at its next check.
    job->generation = ++m_generation;
    job->image = m_image;
    job->sourcePath = m_sourcePath;
    // Null and disabled actions are left out, and the worker only ever sees the clones.
    for (const auto& action : actions)
        if (action && action->enabled())
            job->actions.append(action->clone());
    {
        std::lock_guard lock(m_jobMutex);
        m_job = std::move(job); // replaces one not yet started
    }
    m_wake.notify_all();
    // The worker starts with the first request and runs until the destructor stops it.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { workerLoop(); });
}

void PreviewRenderer::workerLoop()
{
    // The picture fitted into the preview size, kept while the same picture
    // is asked for again: a large photo is scaled once, not at every change.
    qint64 fittedKey = 0;
    QImage fitted;
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_jobMutex);
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop)
                return;
            job = std::move(m_job);
        }
        if (job->generation != m_generation.load())
            continue;
        if (job->image.isNull()) {
            fitted = QImage();
            fittedKey = 0;
        } else if (job->image.cacheKey() != fittedKey) {
            const QImage& source = job->image;
            fitted = source.width() > kPreviewSide || source.height() > kPreviewSide
                         ? source.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : source;
            fittedKey = source.cacheKey();
        }
        auto result = std::make_unique<Result>();
        result->generation = job->generation;
        result->offMainThread = std::this_thread::get_id() != m_ownerThread;
        if (!fitted.isNull()) {
            ImageWrapper wrapper;
            wrapper.setImage(fitted, job->sourcePath);
            for (const auto& action : std::as_const(job->actions))
                wrapper.addons().append(action->array());
            result->image = wrapper.render();
        }
        job.reset(); // the copies of the actions go on this thread
        // Checked again after drawing, since a newer request may have arrived during a slow
        // render.
        if (result->generation != m_generation.load())
            continue;
        {
            std::lock_guard lock(m_resultMutex);
            m_finished = std::move(result);
        }
        // Several queued calls may pile up. The first one takes m_finished, and the later ones
        // find it empty.
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void PreviewRenderer::deliver()
{
    std::unique_ptr<Result> result;
    {
        std::lock_guard lock(m_resultMutex);
        result = std::move(m_finished);
    }
    // The result is null when an earlier queued call already took it.
    if (!result || result->generation != m_generation.load())
        return;
    m_delivered = result->generation;
    m_result = std::move(result->image);
    m_lastOffMainThread = result->offMainThread;
    emit rendered(m_result);
}

} // namespace qrv::ui
