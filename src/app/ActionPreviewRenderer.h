// Renders the action page's preview: one of the job's photos through the
// real pipeline (upright, fitted into 1000 × 1000 without enlarging, every
// enabled action drawn as the job draws it, tags filled from that photo),
// saved as a PNG and read back, exactly as a converted file would look.
//
// Threading: lives on the main thread. Rendering runs on the renderer's own
// worker thread with copies of the actions made on the main thread when the
// request is made; the newest request wins (a waiting request is replaced,
// a result older than the newest request is dropped). The result arrives as
// the `rendered` signal on the main thread. Destroying the renderer waits
// for a rendering in progress to end.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/Action.h"

namespace qrv::app {

class ActionPreviewRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewSize = 1000;

    explicit ActionPreviewRenderer(QObject* parent = nullptr);
    ~ActionPreviewRenderer() override;

    // Asks for `path` decorated with the enabled `actions` (copied now);
    // returns the request's number.
    int request(const QString& path, const QList<std::shared_ptr<Action>>& actions);
    // The number of the newest request.
    int latestRequest() const { return m_latest; }
    bool isBusy() const { return m_busy; }

    // The rendering itself, on the calling thread (the worker's step).
    static QImage render(const QString& path, const QList<std::shared_ptr<AddOn>>& addons, const QString& scratchFile);

signals:
    // The picture of request `number` (null when the photo cannot be read).
    void rendered(int number, const QImage& image);
    void busyChanged(bool busy);

private:
    struct Request {
        int number = 0;
        QString path;
        QList<std::shared_ptr<AddOn>> addons;
    };
    struct Result {
        int number = 0;
        QImage image;
    };
    void workerLoop();
    Q_INVOKABLE void deliver();

    QTemporaryDir m_scratch;
    int m_latest = 0;
    bool m_busy = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    std::optional<Result> m_result;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace qrv::app
