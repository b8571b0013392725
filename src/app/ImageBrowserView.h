// ImageBrowserView: the library's thumbnails in the main window — a list view
// in icon mode over LibraryModel, its cells drawn by ui::ThumbnailDelegate
// (thumbnail, bold title, pixel size, check mark on selected items).
//
// Thumbnails come from the ThumbnailLoader through the model and are asked
// for only by the cells being painted, so only the visible cells load; when
// the view scrolls, is resized or zoomed, the requests of cells no longer
// shown are dropped before the new ones are made. The zoom (0.4 to 0.98)
// sets the cell size; Ctrl+wheel asks for a zoom step (the window owns the
// zoom and gives it back through setThumbnailZoom). Items are selected with
// clicks, Shift (range) and Ctrl (toggle) and a rubber band. Dragging
// selected items inside the view reorders them (the model's move rule);
// files dragged in from a file manager are handed to the model as an import
// request. A right click (which first selects an unselected item under it)
// or the Menu key opens the items' context menu.
//
// Threading: main thread only.
#pragma once

#include <QCache>
#include <QImage>
#include <QListView>
#include <QPointer>

class QMenu;

namespace qrv {
class LibraryModel;
class ThumbnailLoader;
namespace ui {
class ThumbnailDelegate;
}
} // namespace qrv

namespace qrv::app {

class ImageBrowserView : public QListView {
    Q_OBJECT
    Q_PROPERTY(double thumbnailZoom READ thumbnailZoom WRITE setThumbnailZoom)

public:
    // The longest side of a thumbnail at zoom 1, in device-independent pixels.
    static constexpr int kFullThumbnailSide = 256;
    // Room around a cell.
    static constexpr int kCellSpacing = 12;

    ImageBrowserView(LibraryModel& model, ThumbnailLoader& loader, QWidget* parent = nullptr);
    ~ImageBrowserView() override;

    LibraryModel& libraryModel() const { return m_model; }
    ui::ThumbnailDelegate* thumbnailDelegate() const;

    // The cell size follows the zoom: the thumbnail square is
    // kFullThumbnailSide × zoom pixels.
    double thumbnailZoom() const { return m_zoom; }
    void setThumbnailZoom(double zoom);
    static int thumbnailSideForZoom(double zoom);

    // The thumbnail of `path` as a cell draws it: the loader's thumbnail
    // fitted into the cell's square at the screen's pixels. It is scaled once
    // and kept (a bounded number of them), so that painting copies pixels
    // instead of scaling them again at every scroll step. Null while the
    // loader has none; asking loads it (the model's thumbnail source).
    QImage cellThumbnail(const QString& path);

    // The selected rows in index order, and their files.
    QList<int> selectedRows() const;
    QStringList selectedPaths() const;
    // Selects exactly the items that were not selected.
    void selectInverse();
    // Selects the single item at `row` and makes it current.
    void selectRow(int row);

    // The rows whose cells show in the viewport, in order.
    QList<int> visibleRows() const;
    // Where items dropped at `pos` (viewport coordinates) go: the row they
    // are put before (the row count puts them at the end).
    int dropRowAt(const QPoint& pos) const;

    // The menu of the items' commands (right click, Menu key).
    void setItemContextMenu(QMenu* menu);
    QMenu* itemContextMenu() const;

signals:
    // Ctrl+wheel: the zoom should change by `steps` notches (up is larger).
    void zoomStepRequested(int steps);
    // After each paint: how many of the visible cells showed their thumbnail.
    // Emitted only while something listens (the start-up smoke test and the
    // benchmark do).
    void thumbnailsPainted(int withThumbnail, int visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateGrid();
    // The cells shown changed: requests of cells gone from view are dropped
    // (the next paint asks for the visible ones again).
    void visibleCellsChanged();
    void showContextMenu(const QPoint& globalPos);
    void setDropRow(int row);
    bool isOwnDrag(const QDropEvent* event) const;
    void reportPaintedThumbnails();

    class CellDelegate;
    struct ScaledThumbnail {
        qint64 sourceKey = 0; // QImage::cacheKey() of the loader's thumbnail
        QImage image;
    };
    LibraryModel& m_model;
    ThumbnailLoader& m_loader;
    CellDelegate* m_delegate = nullptr;
    QPointer<QMenu> m_menu;
    QCache<QString, ScaledThumbnail> m_scaled; // by path, cost in KiB; emptied when the cells change size
    double m_zoom = 0.4;
    int m_wheelDelta = 0; // Ctrl+wheel travel not yet turned into a step
    int m_dropRow = -1;   // where a drag in progress would put its items
};

} // namespace qrv::app
