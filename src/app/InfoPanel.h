// The information panel on the right of the main window: the selected
// photo's metadata outline above and its colour histogram below, in a box of
// fixed height. showInfoForFile() reads the file on a worker thread; when
// several requests overlap, only the newest one is shown.
//
// Threading: lives on the main thread. The reading runs on the panel's own
// one-thread pool; its result comes back as a queued call and is dropped
// when a newer request (or clearInfo) came in meanwhile. Destroying the
// panel waits for a read in progress to end.
#pragma once

#include <QThreadPool>
#include <QWidget>
#include <atomic>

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
    void copySelection();

    QTreeView* m_outline = nullptr;
    ui::MetaInfoModel* m_model = nullptr;
    ui::HistogramView* m_histogram = nullptr;
    QThreadPool m_pool;
    std::atomic<quint64> m_generation{0};
    QString m_shownPath;
};

} // namespace qrv::app
