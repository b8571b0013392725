#include "app/ImageBrowserView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "library/LibraryModel.h"
#include "library/LibraryPreferences.h"
#include "library/ThumbnailLoader.h"
#include "ui/ThumbnailDelegate.h"

namespace qrv::app {

namespace {
// How close to the top or bottom edge a drag scrolls the view.
constexpr int kAutoScrollMargin = 24;
// The side of the picture that follows the pointer while dragging.
constexpr int kDragPictureSide = 96;
// The memory the thumbnails scaled for the cells may take, in KiB.
constexpr int kScaledCacheKiB = 32 * 1024;
} // namespace

// The cells fill their column of the grid (less the spacing), so that names
// get the whole width before they are shortened.
class ImageBrowserView::CellDelegate : public ui::ThumbnailDelegate {
public:
    using ThumbnailDelegate::ThumbnailDelegate;
    // The least size of a cell at the current thumbnail size.
    QSize leastSize(const QStyleOptionViewItem& option) const
    {
        return ThumbnailDelegate::sizeHint(option, QModelIndex());
    }
    void setCellSize(const QSize& size) { m_cell = size; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize least = ThumbnailDelegate::sizeHint(option, index);
        return m_cell.isValid() ? m_cell.expandedTo(least) : least;
    }

private:
    QSize m_cell;
};

ImageBrowserView::ImageBrowserView(LibraryModel& model, ThumbnailLoader& loader, QWidget* parent)
    : QListView(parent), m_model(model), m_loader(loader)
{
    setObjectName(QStringLiteral("imageBrowser"));
    setAccessibleName(QStringLiteral("Photos"));
    setModel(&model);
    m_delegate = new CellDelegate(LibraryModel::SubtitleRole, this);
    setItemDelegate(m_delegate);

    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Items stay in their reading order: a drag moves them in the list
    // (the model's rule), never to a free place on the canvas.
    setMovement(QListView::Static);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false); // drawn here, between the cells
    setContextMenuPolicy(Qt::DefaultContextMenu);

    m_scaled.setMaxCost(kScaledCacheKiB);
    setThumbnailZoom(LibraryPreferences::kMinZoomRatio);
    // New items appear where the view is looking: load what became visible.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { visibleCellsChanged(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { visibleCellsChanged(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { visibleCellsChanged(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { visibleCellsChanged(); });
}

ImageBrowserView::~ImageBrowserView() = default;

ui::ThumbnailDelegate* ImageBrowserView::thumbnailDelegate() const
{
    return m_delegate;
}

int ImageBrowserView::thumbnailSideForZoom(double zoom)
{
    zoom = std::clamp(zoom, double(LibraryPreferences::kMinZoomRatio), double(LibraryPreferences::kMaxZoomRatio));
    return int(std::lround(kFullThumbnailSide * zoom));
}

void ImageBrowserView::setThumbnailZoom(double zoom)
{
    const int side = thumbnailSideForZoom(zoom);
    m_zoom = std::clamp(zoom, double(LibraryPreferences::kMinZoomRatio), double(LibraryPreferences::kMaxZoomRatio));
    // Thumbnails are made for the screen's pixels: the larger cache size
    // once a cell needs more than the large one holds.
    const qreal dpr = devicePixelRatioF();
    const ThumbnailProvider::Size size = side * dpr > ThumbnailProvider::pixels(ThumbnailProvider::Size::Large)
                                             ? ThumbnailProvider::Size::XLarge
                                             : ThumbnailProvider::Size::Large;
    if (m_loader.thumbnailSize() != size)
        m_loader.setThumbnailSize(size);
    if (side == m_delegate->thumbnailSize() && gridSize().isValid())
        return;
    m_delegate->setThumbnailSize(side);
    m_scaled.clear();
    updateGrid();
    visibleCellsChanged();
}

void ImageBrowserView::updateGrid()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QSize cell = m_delegate->leastSize(option);
    // The columns share the width evenly, so that the cells spread over the
    // whole view instead of leaving a ragged gap on the right. The list lays
    // its items out in the width it has without scroll bars, less the room
    // of the vertical one, shown or not.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int width = std::max(1, maximumViewportSize().width() - scrollBar - 2);
    const int least = cell.width() + kCellSpacing;
    const int columns = std::max(1, width / least);
    const QSize grid(std::max(least, width / columns), cell.height() + kCellSpacing);
    m_delegate->setCellSize(grid - QSize(kCellSpacing, kCellSpacing));
    if (grid != gridSize())
        setGridSize(grid);
    else
        scheduleDelayedItemsLayout();
    verticalScrollBar()->setSingleStep(std::max(1, grid.height() / 4));
}

void ImageBrowserView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateGrid();
    visibleCellsChanged();
}

void ImageBrowserView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    visibleCellsChanged();
}

void ImageBrowserView::visibleCellsChanged()
{
    // Drops the requests of cells that scrolled away, then asks again for
    // the cells in view (those already painted are not painted again by a
    // scroll, so they would not ask themselves).
    m_loader.cancelPending();
    for (int row : visibleRows()) {
        if (const std::shared_ptr<Photo> photo = m_model.photoAt(row))
            m_loader.thumbnail(photo->path());
    }
}

QList<int> ImageBrowserView::visibleRows() const
{
    auto* self = const_cast<ImageBrowserView*>(this);
    self->executeDelayedItemsLayout();
    QList<int> rows;
    const int count = m_model.rowCount();
    const QRect area = viewport()->rect();
    if (count == 0 || area.isEmpty())
        return rows;
    // The cells run in reading order: the first visible one is found by
    // halving, then the rest follow until one starts below the view.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (visualRect(m_model.index(middle)).bottom() < area.top())
            low = middle + 1;
        else
            high = middle;
    }
    for (int row = low; row < count; ++row) {
        const QRect cell = visualRect(m_model.index(row));
        if (cell.top() > area.bottom())
            break;
        if (cell.intersects(area))
            rows << row;
    }
    return rows;
}

QImage ImageBrowserView::cellThumbnail(const QString& path)
{
    const QImage source = m_loader.thumbnail(path);
    if (source.isNull())
        return source;
    if (const ScaledThumbnail* kept = m_scaled.object(path); kept && kept->sourceKey == source.cacheKey())
        return kept->image;
    const int side = int(std::lround(m_delegate->thumbnailSize() * devicePixelRatioF()));
    // Never enlarged: a small picture is drawn at its own size.
    QImage image = source.width() <= side && source.height() <= side
                       ? source
                       : source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* kept = new ScaledThumbnail{source.cacheKey(), image};
    m_scaled.insert(path, kept, std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

QList<int> ImageBrowserView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList ImageBrowserView::selectedPaths() const
{
    QStringList paths;
    for (int row : selectedRows()) {
        if (const std::shared_ptr<Photo> photo = m_model.photoAt(row))
            paths << photo->path();
    }
    return paths;
}

void ImageBrowserView::selectInverse()
{
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const QItemSelection all(m_model.index(0), m_model.index(count - 1));
    selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void ImageBrowserView::selectRow(int row)
{
    const QModelIndex index = m_model.index(row);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

int ImageBrowserView::dropRowAt(const QPoint& pos) const
{
    const_cast<ImageBrowserView*>(this)->executeDelayedItemsLayout();
    QModelIndex index = indexAt(pos);
    // Between two cells: the nearer one decides.
    const int half = std::max(1, gridSize().width() / 2);
    for (int dx : {half, -half}) {
        if (index.isValid())
            break;
        index = indexAt(pos + QPoint(dx, 0));
    }
    if (!index.isValid())
        return m_model.rowCount();
    const QRect cell = visualRect(index);
    return pos.x() < cell.center().x() ? index.row() : index.row() + 1;
}

void ImageBrowserView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_dropRow >= 0 && m_model.rowCount() > 0) {
        // A bar between the cells where the dragged items will go.
        const bool atEnd = m_dropRow >= m_model.rowCount();
        const QRect cell = visualRect(m_model.index(atEnd ? m_model.rowCount() - 1 : m_dropRow));
        const int x = atEnd ? cell.right() + kCellSpacing / 2 : cell.left() - kCellSpacing / 2;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x, cell.top() + 4), QPointF(x, cell.bottom() - 4));
    }
    reportPaintedThumbnails();
}

void ImageBrowserView::reportPaintedThumbnails()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ImageBrowserView::thumbnailsPainted);
    if (!isSignalConnected(signal))
        return;
    const QList<int> rows = visibleRows();
    int shown = 0;
    for (int row : rows)
        shown += !m_model.data(m_model.index(row), LibraryModel::ThumbnailRole).value<QImage>().isNull();
    emit thumbnailsPainted(shown, int(rows.size()));
}

void ImageBrowserView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_wheelDelta = 0;
        QListView::wheelEvent(event);
        return;
    }
    // Ctrl+wheel zooms: one step per notch (120 eighths of a degree), fine
    // wheels and touchpads adding up to one.
    m_wheelDelta += event->angleDelta().y();
    const int steps = m_wheelDelta / 120;
    m_wheelDelta -= steps * 120;
    if (steps != 0)
        emit zoomStepRequested(steps);
    event->accept();
}

void ImageBrowserView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier) {
        QModelIndex index = currentIndex();
        if (!index.isValid() || !selectionModel()->isSelected(index)) {
            const QList<int> rows = selectedRows();
            index = rows.isEmpty() ? QModelIndex() : m_model.index(rows.first());
        }
        const QRect where = index.isValid() ? visualRect(index) : viewport()->rect();
        showContextMenu(viewport()->mapToGlobal(where.center()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ImageBrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        keyPressEvent(&menuKey);
        event->accept();
        return;
    }
    // A right click on an item not selected selects just that item first.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    showContextMenu(event->globalPos());
    event->accept();
}

void ImageBrowserView::setItemContextMenu(QMenu* menu)
{
    m_menu = menu;
}

QMenu* ImageBrowserView::itemContextMenu() const
{
    return m_menu.data();
}

void ImageBrowserView::showContextMenu(const QPoint& globalPos)
{
    // The platform may send both the Menu key and a context-menu event for it.
    if (!m_menu || m_menu->isVisible())
        return;
    m_menu->popup(globalPos);
}

// ---- drag and drop ----

void ImageBrowserView::startDrag(Qt::DropActions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData* data = m_model.mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QModelIndex shown = currentIndex();
    if (!shown.isValid() || !selectionModel()->isSelected(shown))
        shown = indexes.first();
    const QImage thumbnail = m_model.data(shown, LibraryModel::ThumbnailRole).value<QImage>();
    if (!thumbnail.isNull()) {
        const qreal dpr = devicePixelRatioF();
        QPixmap picture = QPixmap::fromImage(thumbnail.scaled(QSize(kDragPictureSide, kDragPictureSide) * dpr,
                                                              Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture.setDevicePixelRatio(dpr);
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(int(picture.width() / dpr / 2), int(picture.height() / dpr / 2)));
    }
    // Other programs get copies of the files unless the user asks their
    // file manager to move them; inside the view the drop reorders.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    setDropRow(-1);
}

bool ImageBrowserView::isOwnDrag(const QDropEvent* event) const
{
    // Rows of the library: the model tells its own from another window's
    // (whose files it imports instead).
    return event->mimeData()->hasFormat(LibraryModel::kRowsMimeType);
}

void ImageBrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_model.canDropMimeData(event->mimeData(), Qt::CopyAction, -1, 0, QModelIndex())) {
        event->ignore();
        return;
    }
    if (isOwnDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void ImageBrowserView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_model.canDropMimeData(event->mimeData(), Qt::CopyAction, -1, 0, QModelIndex())) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (isOwnDrag(event)) {
        setDropRow(dropRowAt(pos));
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // Files from elsewhere join the end of the library, wherever dropped.
        setDropRow(-1);
        event->acceptProposedAction();
    }
    if (hasAutoScroll() && (pos.y() < kAutoScrollMargin || pos.y() > viewport()->height() - kAutoScrollMargin))
        startAutoScroll();
}

void ImageBrowserView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropRow(-1);
    stopAutoScroll();
    event->accept();
}

void ImageBrowserView::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    const QPoint pos = event->position().toPoint();
    const bool own = isOwnDrag(event);
    const int row = own ? dropRowAt(pos) : -1;
    setDropRow(-1);
    const Qt::DropAction action = own ? Qt::MoveAction : event->proposedAction();
    if (!m_model.dropMimeData(event->mimeData(), action == Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction, row, 0,
                              QModelIndex())) {
        event->ignore();
        return;
    }
    if (own) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void ImageBrowserView::setDropRow(int row)
{
    if (row == m_dropRow)
        return;
    m_dropRow = row;
    viewport()->update();
}

} // namespace qrv::app
