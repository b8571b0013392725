// PreviewLoader: the pictures of the quick-look window, decoded on a thread of
// the loader's own so the window never waits for a big photo. A picture
// arrives upright (its orientation tag applied) and fitted into the size the
// window asked for; a large photo is decoded at a reduced scale when its
// decoder can, so a camera file does not cost its full pixel count.
//
// Only the newest request counts: a request not yet started is replaced by a
// later one, and a result that is no longer the newest request's is dropped.
//
// Threading: a main-thread object; loaded() is emitted there. Destroying it
// waits for the file being decoded and drops the rest.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace qrv {

struct PreviewImage {
    QString path;
    QImage image;   // upright, fitted into the requested size; null when the file cannot be shown
    QSize fullSize; // the upright pixel size of the file (invalid when it could not be read)
    QString error;  // why the file cannot be shown, in words for the user
};

class PreviewLoader : public QObject {
    Q_OBJECT

public:
    explicit PreviewLoader(QObject* parent = nullptr);
    ~PreviewLoader() override;

    // Asks for `path` fitted into `maxSize` (pixels, never enlarged).
    void load(const QString& path, QSize maxSize);
    // Forgets the newest request: nothing more is delivered until the next load().
    void cancel();
    // The path of the newest request; empty when none is open.
    QString currentPath() const { return m_currentPath; }

    // What load() hands to its worker: decodes and fits `path` (any thread).
    static PreviewImage decode(const QString& path, QSize maxSize);

signals:
    void loaded(const qrv::PreviewImage& preview);

private:
    struct Request {
        quint64 serial = 0;
        QString path;
        QSize maxSize;
    };
    struct Result {
        quint64 serial = 0;
        PreviewImage preview;
    };
    void work();
    Q_INVOKABLE void deliver();

    // Main thread.
    quint64 m_serial = 0;
    QString m_currentPath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_request; // the next file to decode
    std::optional<Result> m_result;   // the last file decoded, not yet delivered
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::PreviewImage)
