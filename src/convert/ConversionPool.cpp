/*
 * Runs conversions on worker threads, one per add-on list given, each thread drawing through an
 * ImageWrapper of its own. submit queues a task and wakes one worker. Workers take tasks in
 * submission order, convert them, and file each result under its task's index. waitFor blocks
 * until that index has a result and removes it. The destructor lets queued tasks finish before
 * joining the threads.
 */
#include "convert/ConversionPool.h"

#include "imaging/AddOn.h"
#include "imaging/ImageWrapper.h"

namespace qrv {

ConversionPool::ConversionPool(const QList<QList<std::shared_ptr<AddOn>>>& addons)
{
    m_threads.reserve(size_t(addons.size()));
    for (const QList<std::shared_ptr<AddOn>>& list : addons)
        m_threads.emplace_back([this, list] { work(list); });
}

ConversionPool::~ConversionPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_taskReady.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void ConversionPool::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_taskReady.notify_one();
}

ConversionPool::Result ConversionPool::waitFor(int index)
{
    std::unique_lock lock(m_mutex);
    // Each result can be taken only once. Waiting on an index that was already taken, or never
    // submitted, blocks forever.
    m_resultReady.wait(lock, [&] { return m_results.contains(index); });
    return m_results.take(index);
}

void ConversionPool::work(QList<std::shared_ptr<AddOn>> addons)
{
    ImageWrapper wrapper;
    wrapper.addons() = std::move(addons);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_taskReady.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            // Being told to stop does not end a worker while tasks remain queued, so destruction
            // drains the queue first.
            if (m_tasks.empty())
                return; // stopping, and nothing left to do
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        Result result;
        const ConversionOutcome outcome =
            convertImageFile(wrapper, task.params, task.source, task.output, &result.reason, &task.claim);
        result.outcome = outcome;
        // On success the result names the path the claim ended with (for example a Keep Both
        // name); otherwise it names the planned output.
        result.output = outcome == ConversionOutcome::Converted ? task.claim.claimedPath : task.output;
        // The decoded picture is not kept while waiting for the next file.
        wrapper.unload();
        {
            std::lock_guard lock(m_mutex);
            m_results.insert(task.index, std::move(result));
        }
        // notify_all is used because waiters wait for different indexes; each checks whether its
        // own has arrived.
        m_resultReady.notify_all();
    }
}

} // namespace qrv
