// ThumbnailLoader: the asynchronous front of ThumbnailProvider for the library
// browser. The view asks for the thumbnail of a cell when it paints it; the
// loader answers at once from a bounded in-memory cache, or answers with a
// null image, makes the thumbnail on a thread of its own and says so with
// thumbnailReady(path), after which the view asks again.
//
// A model takes it as a thumbnail source and a slot for the path:
//   std::function<QImage(const QString&)> source =
//       [&loader](const QString& path) { return loader.thumbnail(path); };
//   connect(&loader, &ThumbnailLoader::thumbnailReady, &model, &Model::thumbnailArrived);
//
// Order: the requests made during one turn of the event loop (one paint of
// the visible cells) form a batch. The newest batch is served first, and in
// it the requests in the order they were made; a pending request asked for
// again joins the newest batch. So the cells that just scrolled into view
// come before those that scrolled away, and cancelPending() drops the stale
// ones altogether (they are asked for again when they are painted again).
//
// Failures: a file that gives no thumbnail is reported once with
// thumbnailReady and then answered with a null image without another load
// (hasFailed() tells the view so) until forget() or a size change.
//
// Threading and ownership: a QObject of the thread that made it (the main
// thread, which runs an event loop); every member function but pendingCount() is called on that
// thread, and thumbnailReady is emitted there, never from inside
// thumbnail(). The loads run on at most `threads` threads of the loader's
// own, started when first needed; they touch nothing but the source and the
// loader's queues, under its lock. The source is called on those threads,
// several at once, and must be safe for that (ThumbnailProvider is). The
// destructor drops the pending requests and waits for the loads already
// running (at most one per thread) to finish; their results are discarded.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "library/ThumbnailProvider.h"

namespace qrv {

class ThumbnailLoader : public QObject {
    Q_OBJECT

public:
    // Makes the thumbnail of a file at a size; a null image when it cannot.
    // Called on the loader's threads, several at once.
    using Source = std::function<QImage(const QString& path, ThumbnailProvider::Size size)>;

    // Thumbnails of the shared freedesktop cache, one thread per core.
    explicit ThumbnailLoader(QObject* parent = nullptr);
    // Thumbnails made by `source` on at most `threads` threads (0: one per core).
    ThumbnailLoader(Source source, int threads, QObject* parent = nullptr);
    ~ThumbnailLoader() override;
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // ThumbnailProvider over the cache at `cacheRoot` (empty: the user's).
    static Source cacheSource(const QString& cacheRoot = {});

    // The thumbnail of `path` when it is in memory (RGB32, or premultiplied
    // ARGB32 when it has alpha: ready to draw); else a null image, and the
    // thumbnail is loaded (once, however often it is asked for) unless the
    // file has failed.
    QImage thumbnail(const QString& path);
    // True when `path` gave no thumbnail; it is not tried again.
    bool hasFailed(const QString& path) const { return m_failed.contains(path); }

    // Drops every request not yet started. Loads already running finish and
    // are delivered as usual.
    void cancelPending();
    // Forgets what is known of `path` (its thumbnail in memory, a failure),
    // so that the next request loads it again: for a file that changed.
    void forget(const QString& path);
    // Requests waiting for a thread (any thread may ask).
    int pendingCount() const;

    // The cache size of the thumbnails made; Large (256 pixels) by default.
    // Changing it empties the memory cache and drops the pending requests;
    // loads of the old size still running are discarded.
    ThumbnailProvider::Size thumbnailSize() const { return m_size; }
    void setThumbnailSize(ThumbnailProvider::Size size);

    // The memory the kept thumbnails may take, in bytes (64 MiB by default).
    // The least recently used go first; the most recent one always stays, so
    // the thumbnail just reported can be fetched even under a tiny limit.
    qint64 cacheLimit() const { return m_cacheLimit; }
    void setCacheLimit(qint64 bytes);
    qint64 cacheBytes() const { return m_cacheBytes; }
    int cachedCount() const { return int(m_cache.size()); }

    int threadCount() const { return m_threadLimit; }

signals:
    // The thumbnail of `path` is known: thumbnail(path) now returns it, or
    // the file failed (hasFailed(path)). Emitted on the loader's thread.
    void thumbnailReady(const QString& path);

private:
    // The place of a pending request: newest batch first (the batch counted
    // down from the largest number), then the order of the requests.
    using QueueKey = std::pair<quint64, quint64>;
    struct Request {
        QString path;
        ThumbnailProvider::Size size = ThumbnailProvider::Size::Large;
        quint64 generation = 0;
    };
    struct Result {
        QString path;
        QImage image;
        quint64 generation = 0;
    };
    struct CacheEntry {
        QImage image;
        std::list<QString>::iterator use; // its place in m_uses
    };

    QueueKey currentKey();
    void enqueue(const QString& path);
    void work();
    Q_INVOKABLE void deliverResults();
    void remember(const QString& path, const QImage& image);
    void evict();

    const Source m_source;
    const int m_threadLimit;

    // Shared with the loader's threads, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_requestReady;
    std::map<QueueKey, Request> m_pending;
    QHash<QString, QueueKey> m_pendingKeys;
    std::deque<Result> m_results;
    bool m_deliveryPosted = false;
    bool m_stopping = false;

    // The loader's own thread only.
    std::vector<std::thread> m_threads;
    ThumbnailProvider::Size m_size = ThumbnailProvider::Size::Large;
    quint64 m_generation = 0; // counts size changes: older results are stale
    quint64 m_batch = 0;
    bool m_batchOpen = false;
    quint64 m_sequence = 0;
    QSet<QString> m_inFlight; // pending, running or delivered but not yet taken in
    QSet<QString> m_failed;
    std::list<QString> m_uses; // most recently used first
    QHash<QString, CacheEntry> m_cache;
    qint64 m_cacheBytes = 0;
    qint64 m_cacheLimit = 64 * 1024 * 1024;
};

} // namespace qrv
