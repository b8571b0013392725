/*
 * Decodes quick-look pictures on one worker thread, started on the first load(). load() stamps
 * each request with a rising serial and puts it in a single slot under the mutex, overwriting any
 * request still pending. The worker empties the slot, decodes outside the lock, stores the result
 * and queues deliver() on the main thread. deliver() emits loaded() only when the result's serial
 * still matches the newest one. cancel() raises the serial, so a result still being decoded is
 * dropped.
 */
#include "library/PreviewLoader.h"

#include <QFileInfo>
#include <algorithm>

#include "imaging/ImageInfo.h"

namespace qrv {

namespace {

// `size` scaled down (never up) to fit into `box`, keeping its proportions.
QSize fittedSize(QSize size, QSize box)
{
    // An invalid or empty box leaves the size as it is, as does a size that already fits; 6000 x
    // 4000 into 1200 x 1200 gives 1200 x 800.
    if (!box.isValid() || box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

PreviewLoader::PreviewLoader(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PreviewImage>();
}

PreviewLoader::~PreviewLoader()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock so that the worker's wait predicate sees it; the join
        // then waits for any decode still running to end.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

PreviewImage PreviewLoader::decode(const QString& path, QSize maxSize)
{
    PreviewImage preview;
    preview.path = path;
    if (!QFileInfo(path).isFile()) {
        preview.error = QStringLiteral("The file can no longer be found.");
        return preview;
    }
    // The decoder is asked for the fitted size in upright terms; the JPEG,
    // raw and HEIF paths then skip most of a big photo's pixels.
    const DecodeSizeRequest request = [maxSize](QSize full) { return fittedSize(full, maxSize); };
    QString error;
    const std::unique_ptr<ImageInfo> info = IICreateImage(path, true, request, &error);
    if (!info || info->image.isNull()) {
        preview.error = error.isEmpty() ? QStringLiteral("The file cannot be read as an image.") : error;
        return preview;
    }
    preview.fullSize = info->imageSize;
    // The decoder may give back a larger image than was asked for, so it is fitted again here; an
    // image that already fits is used without rescaling.
    const QSize fitted = fittedSize(info->image.size(), maxSize);
    preview.image = fitted == info->image.size()
                        ? info->image
                        : info->image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return preview;
}

void PreviewLoader::load(const QString& path, QSize maxSize)
{
    m_currentPath = path;
    // m_serial is only touched on the main thread and needs no lock; the worker gets its own copy
    // inside the Request.
    const quint64 serial = ++m_serial;
    {
        std::lock_guard lock(m_mutex);
        // A file still waiting is replaced: only the newest request counts.
        m_request = Request{serial, path, maxSize};
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
}

void PreviewLoader::cancel()
{
    m_currentPath.clear();
    ++m_serial;
    std::lock_guard lock(m_mutex);
    m_request.reset();
}

void PreviewLoader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_request.has_value(); });
        if (m_stop)
            return;
        // Taking the request empties the slot, so the next wait blocks until a later load() fills
        // it again.
        const Request request = *std::exchange(m_request, std::nullopt);
        lock.unlock();
        PreviewImage preview = decode(request.path, request.maxSize);
        lock.lock();
        // An undelivered result is replaced by the newer one; a queued deliver() that then finds
        // the slot empty emits nothing.
        m_result = Result{request.serial, std::move(preview)};
        if (!m_stop)
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void PreviewLoader::deliver()
{
    std::optional<Result> result;
    {
        std::lock_guard lock(m_mutex);
        result = std::exchange(m_result, std::nullopt);
    }
    // A result whose request has since been replaced or cancelled carries an older serial and is
    // dropped here.
    if (result && result->serial == m_serial)
        emit loaded(result->preview);
}

} // namespace qrv
