// The browser's cells: the thumbnail fitted into its square, a placeholder
// while there is none, the selection's highlight and check mark.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "TestSupport.h"
#include "ui/ThumbnailDelegate.h"

using namespace qrv;

namespace {

constexpr int kSubtitleRole = Qt::UserRole + 7;

QImage paintCell(ui::ThumbnailDelegate& delegate, const QModelIndex& index, bool selected, QSize* cellSize)
{
    QStyleOptionViewItem option;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Highlight, QColor(0, 90, 255));
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    const QSize size = delegate.sizeHint(option, index);
    option.rect = QRect(QPoint(0, 0), size);
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    delegate.paint(&p, option, index);
    p.end();
    *cellSize = size;
    return canvas;
}

} // namespace

TEST(ThumbnailDelegate, DrawsTheThumbnailOrAPlaceholderAndMarksTheSelection)
{
    QStandardItemModel model;
    auto* withPicture = new QStandardItem(QStringLiteral("beach.jpg"));
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    withPicture->setData(red, Qt::DecorationRole);
    withPicture->setData(QStringLiteral("4000 x 2000"), kSubtitleRole);
    auto* without = new QStandardItem(QStringLiteral("later.jpg"));
    model.appendRow(withPicture);
    model.appendRow(without);

    ui::ThumbnailDelegate delegate(kSubtitleRole);
    delegate.setThumbnailSize(100);
    QSize size;
    const QImage cell = paintCell(delegate, model.index(0, 0), false, &size);
    EXPECT_GE(size.height(), 100 + 2 * QFontMetrics(QFont()).height()); // room for the title and the subtitle
    const QRect square = delegate.thumbnailRect(QRect(QPoint(0, 0), size));
    // A 2:1 picture fills the square's width and its lower half (pictures stand on the bottom line).
    EXPECT_EQ(QColor(cell.pixel(square.center().x(), square.bottom() - 10)), QColor(Qt::red));
    EXPECT_NE(QColor(cell.pixel(square.center().x(), square.top() + 10)), QColor(Qt::red));
    // The title is drawn below the square.
    bool ink = false;
    for (int y = square.bottom() + 2; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            ink |= qGray(cell.pixel(x, y)) < 100;
    }
    EXPECT_TRUE(ink);

    // No thumbnail yet: a placeholder, never a blank hole.
    const QImage placeholder = paintCell(delegate, model.index(1, 0), false, &size);
    EXPECT_NE(QColor(placeholder.pixel(square.center())), QColor(Qt::white));

    // Selected: the highlight around the picture and the blue check mark.
    const QImage selected = paintCell(delegate, model.index(0, 0), true, &size);
    const QRgb corner = selected.pixel(4, size.height() / 2);
    EXPECT_GT(qBlue(corner), qRed(corner) + 40);
    int markBlue = 0;
    for (int y = 0; y < square.bottom(); ++y) {
        for (int x = square.center().x(); x < size.width(); ++x) {
            const QRgb px = selected.pixel(x, y);
            markBlue += qBlue(px) > 180 && qRed(px) < 100;
        }
    }
    EXPECT_GT(markBlue, 20);
}
