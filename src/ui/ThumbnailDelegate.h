// The cells of the library browser: the thumbnail (Qt::DecorationRole, a
// QImage, QPixmap or QIcon) fitted into a square, or a neutral placeholder
// while it is being made; the title (Qt::DisplayRole) in bold and the
// subtitle (a role given at construction) smaller and dimmer below, both
// elided to the cell's width; a selected cell on the palette's highlight with
// a check mark. Thumbnails are drawn at the device pixel ratio.
//
// Threading: main thread only, as every delegate.
#pragma once

#include <QStyledItemDelegate>

namespace qrv::ui {

class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ThumbnailDelegate(int subtitleRole, QObject* parent = nullptr);

    // The side of the thumbnail square in device-independent pixels.
    int thumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(int size);

    // Where the thumbnail of a cell at `cell` is drawn (the square, before fitting).
    QRect thumbnailRect(const QRect& cell) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_subtitleRole;
    int m_thumbnailSize = 160;
};

} // namespace qrv::ui
