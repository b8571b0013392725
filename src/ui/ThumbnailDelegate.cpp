/*
 * Draws a library cell as a fitted thumbnail or a placeholder, with a bold title and a dimmer
 * subtitle beneath. sizeHint and paint take their geometry from the same padding, spacing,
 * thumbnail size and fonts, so the height sizeHint reports is the height paint fills.
 */
#include "ui/ThumbnailDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "ui/Icons.h"

namespace qrv::ui {

namespace {
constexpr int kPadding = 8;     // around the cell's content
constexpr int kTextSpacing = 4; // between the thumbnail and the title

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

QFont subtitleFont(const QFont& base)
{
    QFont f = base;
    // A font set in pixels reports a point size of -1, so it gets a fixed 8 points instead of a
    // scaled size.
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8);
    return f;
}

// The thumbnail of the decoration, as an image at `pixels` device pixels at most.
QImage decorationImage(const QVariant& decoration, const QSize& pixels)
{
    if (decoration.canConvert<QImage>() && decoration.typeId() == QMetaType::QImage)
        return decoration.value<QImage>();
    if (decoration.typeId() == QMetaType::QPixmap)
        return decoration.value<QPixmap>().toImage();
    if (decoration.typeId() == QMetaType::QIcon)
        return decoration.value<QIcon>().pixmap(pixels).toImage();
    return {};
}

} // namespace

ThumbnailDelegate::ThumbnailDelegate(int subtitleRole, QObject* parent)
    : QStyledItemDelegate(parent), m_subtitleRole(subtitleRole)
{
}

void ThumbnailDelegate::setThumbnailSize(int size)
{
    // Sizes below 16 are raised to 16.
    m_thumbnailSize = std::max(16, size);
}

QRect ThumbnailDelegate::thumbnailRect(const QRect& cell) const
{
    // The square shrinks to the cell's width less padding: a 100-wide cell with size 160 gives an
    // 84 square at left + 8.
    const int side = std::min(m_thumbnailSize, cell.width() - 2 * kPadding);
    return {cell.left() + (cell.width() - side) / 2, cell.top() + kPadding, side, side};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics title(titleFont(option.font));
    const QFontMetrics subtitle(subtitleFont(option.font));
    // For size 160 the hint is 176 wide and 8 + 160 + 4 + both line heights + 8 tall.
    return {m_thumbnailSize + 2 * kPadding,
            kPadding + m_thumbnailSize + kTextSpacing + title.height() + subtitle.height() + kPadding};
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // The highlight and text area use the cell shrunk by 2 per side, while the thumbnail square is
    // measured from the full rect.
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);

    if (selected) {
        QColor back = pal.color(QPalette::Highlight);
        back.setAlphaF(0.28f);
        QPainterPath path;
        path.addRoundedRect(QRectF(cell), 8, 8);
        painter->fillPath(path, back);
    }

    const QRect square = thumbnailRect(option.rect);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Asking at the square's size times the ratio keeps icons from being scaled up on dense
    // screens.
    const QImage image = decorationImage(index.data(Qt::DecorationRole), square.size() * dpr);
    QRect picture;
    if (!image.isNull()) {
        // The aspect ratio is kept: a 200×100 image in a 160 square becomes 160×80, then rests on
        // the square's bottom.
        QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(square.size()), Qt::KeepAspectRatio);
        picture = QRect(QPoint(0, 0), fitted.toSize());
        picture.moveCenter(square.center());
        picture.moveBottom(square.bottom()); // pictures stand on a common line
        painter->drawImage(picture, image);
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        painter->drawRect(QRectF(picture).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        // Not made yet: a quiet frame where the picture will appear.
        picture = square.adjusted(square.width() / 8, square.height() / 4, -square.width() / 8, 0);
        QColor fill = pal.color(QPalette::Text);
        fill.setAlphaF(0.08f);
        QPainterPath path;
        path.addRoundedRect(QRectF(picture), 6, 6);
        painter->fillPath(path, fill);
        QColor line = pal.color(QPalette::Text);
        line.setAlphaF(0.25f);
        painter->setPen(QPen(line, 1.5));
        painter->drawPath(path);
    }

    if (selected) {
        // The mark grows with the square, never below 16: a 160 square gives 22.
        const int mark = std::max(16, square.width() / 7);
        // It straddles the picture's top-right corner, a third of it outside above and to the
        // right.
        const QRect markRect(picture.right() - mark + mark / 3, picture.top() - mark / 3, mark, mark);
        bundledIcon(QStringLiteral("checkmark")).paint(painter, markRect);
    }

    // The text block runs from just under the square to the cell's bottom, inset by half the
    // padding on each side.
    const QRect text(cell.left() + kPadding / 2, square.bottom() + kTextSpacing, cell.width() - kPadding,
                     cell.bottom() - square.bottom() - kTextSpacing);
    const QFont tf = titleFont(option.font);
    const QFontMetrics tm(tf);
    painter->setFont(tf);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop,
                      tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width()));
    const QFont sf = subtitleFont(option.font);
    const QFontMetrics sm(sf);
    QColor dim = pal.color(QPalette::Text);
    dim.setAlphaF(0.6f);
    painter->setFont(sf);
    painter->setPen(dim);
    painter->drawText(QRect(text.left(), text.top() + tm.height(), text.width(), sm.height()),
                      Qt::AlignHCenter | Qt::AlignTop,
                      sm.elidedText(index.data(m_subtitleRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

} // namespace qrv::ui
