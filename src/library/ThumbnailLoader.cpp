/*
 * Serves thumbnails on the main thread from a least-recently-used cache bounded in bytes, and
 * makes the missing ones on worker threads. A miss in thumbnail() goes through enqueue() into
 * m_pending, ordered by currentKey(). work() takes the front request, calls the source without the
 * lock and appends to m_results; a burst of results posts one deliverResults(). That call caches
 * each image or marks the path failed, then emits thumbnailReady. m_inFlight stops a path being
 * queued twice, and m_generation makes results of an older size stale.
 */
#include "library/ThumbnailLoader.h"

#include <QThread>
#include <algorithm>
#include <limits>

namespace qrv {

namespace {

// The formats a view draws without converting first.
QImage drawable(QImage image)
{
    // Null images and the two drawable formats pass unchanged; any other format is converted here,
    // on the worker thread.
    if (image.isNull() || image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent) : ThumbnailLoader(cacheSource(), 0, parent) {}

// A thread count of zero or less means one per core, and the max with 1 keeps at least one thread.
ThumbnailLoader::ThumbnailLoader(Source source, int threads, QObject* parent)
    : QObject(parent), m_source(std::move(source)),
      m_threadLimit(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()))
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Clearing the queue under the lock lets woken workers see m_stopping and return. A worker
        // still inside the source finishes that call, then sees m_stopping and drops its image.
        m_pending.clear();
        m_pendingKeys.clear();
    }
    m_requestReady.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    // A delivery still posted goes with the object.
}

ThumbnailLoader::Source ThumbnailLoader::cacheSource(const QString& cacheRoot)
{
    const ThumbnailProvider provider(cacheRoot);
    return [provider](const QString& path, ThumbnailProvider::Size size) { return provider.thumbnail(path, size); };
}

QImage ThumbnailLoader::thumbnail(const QString& path)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto hit = m_cache.find(path);
    if (hit != m_cache.end()) {
        // A hit moves the path to the front of m_uses in constant time, so evict() reaches it
        // last.
        m_uses.splice(m_uses.begin(), m_uses, hit->use);
        return hit->image;
    }
    if (!m_failed.contains(path))
        enqueue(path);
    return {};
}

ThumbnailLoader::QueueKey ThumbnailLoader::currentKey()
{
    // A batch ends when control returns to the event loop.
    if (!m_batchOpen) {
        m_batchOpen = true;
        ++m_batch;
        QMetaObject::invokeMethod(
            this, [this] { m_batchOpen = false; }, Qt::QueuedConnection);
    }
    // Newer batches get smaller first members, so they sort first in m_pending, and the sequence
    // orders the requests inside a batch. Example: batch 1 gives (max-1, n) and batch 2 gives
    // (max-2, m), which comes before every key of batch 1.
    return {std::numeric_limits<quint64>::max() - m_batch, ++m_sequence};
}

void ThumbnailLoader::enqueue(const QString& path)
{
    const QueueKey key = currentKey();
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        const auto pending = m_pendingKeys.find(path);
        if (pending != m_pendingKeys.end()) {
            // Still waiting: it moves up to the newest batch.
            if (pending->first != key.first) {
                auto node = m_pending.extract(*pending);
                node.key() = key;
                m_pending.insert(std::move(node));
                *pending = key;
            }
        } else if (!m_inFlight.contains(path)) {
            m_pending.emplace(key, Request{path, m_size, m_generation});
            m_pendingKeys.insert(path, key);
            added = true;
        }
    }
    if (!added)
        return;
    // m_inFlight is touched only on this thread, so it is updated outside the lock.
    m_inFlight.insert(path);
    // Threads start as requests come, until there are as many as allowed.
    if (int(m_threads.size()) < m_threadLimit)
        m_threads.emplace_back([this] { work(); });
    m_requestReady.notify_one();
}

void ThumbnailLoader::work()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_requestReady.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_stopping)
                return;
            // The map's first entry is the oldest request of the newest batch.
            auto node = m_pending.extract(m_pending.begin());
            m_pendingKeys.remove(node.mapped().path);
            request = std::move(node.mapped());
        }
        QImage image;
        try {
            image = drawable(m_source(request.path, request.size));
        } catch (...) {
            // A source that throws has failed on this file; the thread lives on.
        }
        bool post = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_results.push_back(Result{std::move(request.path), std::move(image), request.generation});
            // Only the first result since the last delivery posts a call. Later results wait in
            // m_results until deliverResults() clears the flag.
            post = !m_deliveryPosted;
            m_deliveryPosted = true;
        }
        // The call carries no data: the results go through m_results, under
        // the lock both sides take.
        if (post)
            QMetaObject::invokeMethod(this, "deliverResults", Qt::QueuedConnection);
    }
}

void ThumbnailLoader::deliverResults()
{
    std::deque<Result> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
        m_deliveryPosted = false;
    }
    for (Result& result : results) {
        // A stale result leaves m_inFlight alone: setThumbnailSize() already cleared it, and the
        // same path may be queued again at the new size.
        if (result.generation != m_generation)
            continue; // made at a size no longer wanted
        m_inFlight.remove(result.path);
        // A null image, from a failing or throwing source, is recorded as a failure; either way
        // the view is told.
        if (result.image.isNull())
            m_failed.insert(result.path);
        else
            remember(result.path, result.image);
        emit thumbnailReady(result.path);
    }
}

void ThumbnailLoader::remember(const QString& path, const QImage& image)
{
    const auto old = m_cache.find(path);
    if (old != m_cache.end()) {
        m_cacheBytes -= old->image.sizeInBytes();
        m_uses.erase(old->use);
        m_cache.erase(old);
    }
    m_uses.push_front(path);
    m_cache.insert(path, CacheEntry{image, m_uses.begin()});
    m_cacheBytes += image.sizeInBytes();
    evict();
}

void ThumbnailLoader::evict()
{
    // The most recent entry is never evicted, so with a limit of 0 exactly one thumbnail stays.
    while (m_cacheBytes > m_cacheLimit && m_uses.size() > 1) {
        const auto entry = m_cache.find(m_uses.back());
        m_cacheBytes -= entry->image.sizeInBytes();
        m_cache.erase(entry);
        m_uses.pop_back();
    }
}

void ThumbnailLoader::cancelPending()
{
    std::lock_guard lock(m_mutex);
    // Removing the pending paths from m_inFlight lets thumbnail() queue them again when they are
    // painted again.
    for (auto it = m_pendingKeys.cbegin(); it != m_pendingKeys.cend(); ++it)
        m_inFlight.remove(it.key());
    m_pending.clear();
    m_pendingKeys.clear();
}

void ThumbnailLoader::forget(const QString& path)
{
    // Only the cache entry and the failure record are cleared. A load already in flight for the
    // path still delivers and is remembered.
    m_failed.remove(path);
    const auto entry = m_cache.find(path);
    if (entry == m_cache.end())
        return;
    m_cacheBytes -= entry->image.sizeInBytes();
    m_uses.erase(entry->use);
    m_cache.erase(entry);
}

int ThumbnailLoader::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

void ThumbnailLoader::setThumbnailSize(ThumbnailProvider::Size size)
{
    if (size == m_size)
        return;
    // Pending requests are dropped before the size changes. Raising m_generation then makes
    // deliverResults() ignore every load still running at the old size.
    cancelPending();
    m_size = size;
    ++m_generation;
    m_inFlight.clear(); // what still runs is of the old size and is dropped
    m_failed.clear();
    m_cache.clear();
    m_uses.clear();
    m_cacheBytes = 0;
}

void ThumbnailLoader::setCacheLimit(qint64 bytes)
{
    m_cacheLimit = std::max<qint64>(0, bytes);
    evict();
}

} // namespace qrv
