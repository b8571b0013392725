// PreviewRenderer: draws decorations (watermarks, frames) onto a picture
// through the conversion's own drawing (ImageWrapper), off the main thread,
// for the previews of the definition editors and the wizard's decoration
// page. The picture is first fitted into kPreviewSide × kPreviewSide, as the
// decoration page's preview is; a photo of any size never holds up the window.
//
// Threading: lives on the main thread. Requests carry copies of the actions
// taken when they are made, so the window may go on editing its objects.
// One worker thread of its own, started with the first request, draws the
// newest request (older ones not yet started are dropped); a drawing
// overtaken by a newer request is not delivered. `rendered` is emitted on the
// main thread. Destroying the renderer waits for a drawing in progress.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qrv {
class Action;
} // namespace qrv

namespace qrv::ui {

class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewSide = 1000;

    explicit PreviewRenderer(QObject* parent = nullptr);
    ~PreviewRenderer() override;

    // The picture the decorations are drawn on, upright, at any size, and the
    // source file its text tags are filled from (empty: the sample values).
    // Takes effect with the next request.
    void setImage(const QImage& image, const QString& sourcePath = {});
    const QImage& sourceImage() const { return m_image; }

    // Asks for a drawing with the enabled ones of `actions`, in order. The
    // actions are copied now.
    void request(const QList<std::shared_ptr<Action>>& actions);
    // A request has not been answered yet.
    bool isPending() const { return m_delivered != m_generation.load(); }

    // The newest drawing delivered (null before the first).
    const QImage& image() const { return m_result; }
    // Whether the newest drawing delivered was made on another thread than
    // the renderer's own (the main thread).
    bool lastDrawnOffMainThread() const { return m_lastOffMainThread; }

signals:
    // A drawing of the newest request is ready (also given by image()).
    void rendered(const QImage& image);

private:
    struct Job;
    struct Result;
    void workerLoop();
    Q_INVOKABLE void deliver();

    const std::thread::id m_ownerThread;
    QImage m_image;
    QString m_sourcePath;
    QImage m_result;
    bool m_lastOffMainThread = false;
    quint64 m_delivered = 0;
    std::atomic<quint64> m_generation{0};

    std::mutex m_jobMutex;
    std::condition_variable m_wake;
    std::unique_ptr<Job> m_job; // the newest request not yet started
    bool m_stop = false;
    std::thread m_worker;
    std::mutex m_resultMutex;
    std::unique_ptr<Result> m_finished; // the newest drawing, not yet delivered
};

} // namespace qrv::ui
