/*
 * Reads the metadata and histogram of one file on a single worker thread and hands the result back
 * to the main thread. inspect() leaves at most one waiting path under m_mutex, and work() reads
 * that path with the lock released, stores the result and queues deliver(). The worker starts with
 * the first non-empty request. deliver() emits the result only if its path is still the newest
 * request.
 */
#include "library/SelectionInspector.h"

#include "library/NSImageInfo.h"

namespace qrv {

SelectionInspector::SelectionInspector(QObject* parent) : QObject(parent) {}

SelectionInspector::~SelectionInspector()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SelectionInspector::inspect(const QString& path)
{
    m_current = path;
    if (path.isEmpty()) {
        {
            std::lock_guard lock(m_mutex);
            // Clearing the request stops a read that has not yet begun. A read already running is
            // dropped by deliver(), because its path no longer matches the empty m_current.
            m_request.reset();
        }
        emit inspected(SelectionInfo{});
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // A file still waiting is replaced: only the newest selection counts.
        m_request = path;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
}

void SelectionInspector::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_request.has_value(); });
        if (m_stop)
            return;
        // Taking the request also clears it, so a path set while this one is read is picked up on
        // the next turn without waiting.
        const QString path = *std::exchange(m_request, std::nullopt);
        lock.unlock();
        NSImageInfo info = NSImageInfo::infoForImageAtPath(path);
        lock.lock();
        m_result = SelectionInfo{path, std::move(info.exifEntries), std::move(info.histogram)};
        if (!m_stop)
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void SelectionInspector::deliver()
{
    std::optional<SelectionInfo> result;
    {
        std::lock_guard lock(m_mutex);
        result = std::exchange(m_result, std::nullopt);
    }
    if (result && result->path == m_current)
        emit inspected(*result);
}

} // namespace qrv
