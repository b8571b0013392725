// The information panel on the right of the main window: the selected
// photo's metadata outline above and its colour histogram below, in a box of
// fixed height. showInfoForFile() reads the file on a worker thread; when
// several requests overlap, only the newest one is shown.
//
// Threading: lives on the main thread. The reading runs on the panel's own
// worker thread, which takes the newest request (older ones not yet started
// are dropped); its result is handed over under a lock and applied by a
// queued call, and dropped when a newer request (or clearInfo) came in
// meanwhile. Destroying the panel waits for a read in progress to end.
#pragma once

#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QTreeView;

namespace qrv::ui {
class HistogramView;
class MetaInfoModel;
} // namespace qrv::ui

namespace qrv::app {

class InfoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit InfoPanel(QWidget* parent = nullptr);
    ~InfoPanel() override;

    // Reads `path`'s outline and histogram off the main thread and shows them.
    void showInfoForFile(const QString& path);
    // Nothing selected: empties the outline and the histogram.
    void clearInfo();

    QString shownPath() const { return m_shownPath; }
    QTreeView* outline() const { return m_outline; }
    ui::MetaInfoModel* outlineModel() const { return m_model; }
    ui::HistogramView* histogramView() const { return m_histogram; }

signals:
    // The outline and histogram of `path` are now shown (empty for a file
    // that could not be read).
    void infoShown(const QString& path);

private:
    struct Result;
    void copySelection();
    Q_INVOKABLE void applyResult();
    void workerLoop();

    QTreeView* m_outline = nullptr;
    ui::MetaInfoModel* m_model = nullptr;
    ui::HistogramView* m_histogram = nullptr;
    std::atomic<quint64> m_generation{0};
    QString m_shownPath;
    struct Request {
        QString path;
        quint64 generation = 0;
    };
    std::mutex m_requestMutex;
    std::condition_variable m_wake;
    std::optional<Request> m_request; // the newest request not yet started
    bool m_stop = false;
    std::thread m_worker; // started with the first request
    std::mutex m_resultMutex;
    std::unique_ptr<Result> m_result; // the newest finished read, not yet shown
};

} // namespace qrv::app
