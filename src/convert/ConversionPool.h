// ConversionPool: the threads that convert the files of one job, each with
// its own ImageWrapper and its own copies of the add-ons, so at most one
// decoded image per thread is in memory and no two threads draw with one
// object. Files are taken in the order they are handed in; results are kept
// by the file's position until the job collects them, in whatever order the
// threads finish.
//
// Threading: submit() and waitFor() are called by the job's coordinator; the
// pool's threads touch nothing but their task, their wrapper and the
// results, under the pool's lock.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/FileConversion.h"
#include "platform/AtomicFile.h"

namespace qrv {

class AddOn;

class ConversionPool {
public:
    struct Task {
        int index = 0; // the file's position in the job
        QString source;
        QString output;
        ConversionParameters params;
        FileClaim claim;
    };
    struct Result {
        ConversionOutcome outcome = ConversionOutcome::SaveFailed;
        QString output; // where the file went (the claim may have moved it)
        QString reason;
    };

    // One thread per entry of `addons`, each drawing with its own list.
    explicit ConversionPool(const QList<QList<std::shared_ptr<AddOn>>>& addons);
    // Finishes the tasks handed in, then ends the threads.
    ~ConversionPool();
    ConversionPool(const ConversionPool&) = delete;
    ConversionPool& operator=(const ConversionPool&) = delete;

    void submit(Task task);
    // Waits until the file at `index` is done and takes its result.
    Result waitFor(int index);

private:
    void work(QList<std::shared_ptr<AddOn>> addons);

    std::mutex m_mutex;
    std::condition_variable m_taskReady;
    std::condition_variable m_resultReady;
    std::deque<Task> m_tasks;
    QHash<int, Result> m_results;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace qrv
