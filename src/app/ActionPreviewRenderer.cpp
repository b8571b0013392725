/*
 * Runs preview rendering on one worker thread, passing work through a single slot. On the main
 * thread, request numbers each request, clones the enabled actions' add-ons and replaces any
 * request still waiting. The worker takes that request under the mutex, renders it outside the
 * lock, stores the result and queues deliver back to the renderer's thread. deliver passes on only
 * a result whose number matches the newest request, so busyChanged(false) comes once the latest
 * request has been drawn.
 */
#include "app/ActionPreviewRenderer.h"

#include <QFile>

#include "imaging/ImageWrapper.h"

namespace qrv::app {

ActionPreviewRenderer::ActionPreviewRenderer(QObject* parent) : QObject(parent)
{
    // The thread starts in the constructor body, after every member it reads has been constructed.
    m_worker = std::thread([this] { workerLoop(); });
}

ActionPreviewRenderer::~ActionPreviewRenderer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // A render already running still finishes; the m_stop check after it discards its result,
        // and join waits for it.
        m_pending.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

int ActionPreviewRenderer::request(const QString& path, const QList<std::shared_ptr<Action>>& actions)
{
    Request r;
    r.number = ++m_latest;
    r.path = path;
    // Copies of the switched-on actions, in list order: the worker draws
    // with objects nobody else touches.
    for (const std::shared_ptr<Action>& a : actions) {
        if (a && a->enabled())
            r.addons += a->clone()->array();
    }
    {
        std::lock_guard lock(m_mutex);
        // Overwrites any request the worker has not taken yet, so a queue never builds up and only
        // the newest is drawn.
        m_pending = std::move(r);
    }
    m_wake.notify_all();
    if (!m_busy) {
        m_busy = true;
        emit busyChanged(true);
    }
    return m_latest;
}

QImage ActionPreviewRenderer::render(const QString& path, const QList<std::shared_ptr<AddOn>>& addons,
                                     const QString& scratchFile)
{
    ImageWrapper wrapper;
    wrapper.addons() = addons;
    wrapper.setDecodeSizeRequest(decodeRequestForBox(kPreviewSize, kPreviewSize, true, true));
    wrapper.setSaveOnce(true);
    if (!wrapper.load(path, true))
        return {};
    wrapper.resizeToWidth(kPreviewSize, kPreviewSize, true, true);
    // Removed before saving and again after reading, so each render reads back only what this save
    // wrote.
    QFile::remove(scratchFile);
    if (!wrapper.save(scratchFile, true, 0.9))
        return {};
    QImage image(scratchFile);
    QFile::remove(scratchFile);
    return image;
}

void ActionPreviewRenderer::workerLoop()
{
    const QString scratch = m_scratch.filePath(QStringLiteral("qrv_preview_image.png"));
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
        QImage image = render(r.path, r.addons, scratch);
        r.addons.clear();
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // One result slot: a result not yet delivered is overwritten by a newer one, and
            // deliver compares numbers anyway.
            m_result = Result{r.number, std::move(image)};
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void ActionPreviewRenderer::deliver()
{
    std::optional<Result> result;
    {
        std::lock_guard lock(m_mutex);
        result.swap(m_result);
    }
    if (!result || result->number != m_latest)
        return; // a newer request is on its way
    m_busy = false;
    emit busyChanged(false);
    emit rendered(result->number, result->image);
}

} // namespace qrv::app
