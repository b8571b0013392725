/*
 * Edits which sides of a frame outline show. The mask m_border has one bit per Side, and
 * toggleSide flips a bit, repaints and emits borderChanged; a mouse click reaches it through
 * sideAt, an arrow key directly. The owner's setters only store and repaint, without emitting.
 * Painting and hit-testing share boxRect, so a click flips the side drawn nearest to it.
 */
#include "ui/ClickableBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace qrv::ui {

ClickableBox::ClickableBox(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Visible sides"));
    setToolTip(QStringLiteral("Click a side to show or hide its outline"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(90, 70);
}

void ClickableBox::setBorder(int mask)
{
    // Bits beyond the four sides are dropped: 0x13 becomes 3, left and top.
    m_border = mask & 15;
    update();
}

void ClickableBox::setLineWidth(double width)
{
    m_lineWidth = width;
    update();
}

void ClickableBox::setLineColor(const QColor& color)
{
    m_lineColor = color;
    update();
}

void ClickableBox::toggleSide(Side side)
{
    m_border ^= side;
    update();
    emit borderChanged(m_border);
}

QRectF ClickableBox::boxRect() const
{
    // The 14-pixel inset leaves room for the 8-pixel card around the box plus half of the widest
    // outline.
    return QRectF(rect()).adjusted(14, 14, -14, -14);
}

ClickableBox::Side ClickableBox::sideAt(const QPointF& point) const
{
    // The box is cut along its diagonals into four triangles, one per side.
    const QRectF r = boxRect();
    // Coordinates are normalised to 0–1 across the box; max(1.0, …) keeps the division finite when
    // the widget is squeezed below 28 pixels.
    const double u = (point.x() - r.left()) / std::max(1.0, r.width());
    const double v = (point.y() - r.top()) / std::max(1.0, r.height());
    const double toLeft = u, toRight = 1 - u, toTop = v, toBottom = 1 - v;
    const double nearest = std::min({toLeft, toRight, toTop, toBottom});
    // Ties, as on a diagonal, go to the first side tested: Left, Top, Right, then Bottom. A click
    // at u 0.1, v 0.5 has distances 0.1, 0.9, 0.5 and 0.5, so it flips Left. Points outside the
    // box still pick their nearest side.
    if (nearest == toLeft)
        return Left;
    if (nearest == toTop)
        return Top;
    if (nearest == toRight)
        return Right;
    return Bottom;
}

void ClickableBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    toggleSide(sideAt(event->position()));
}

void ClickableBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        return toggleSide(Left);
    case Qt::Key_Up:
        return toggleSide(Top);
    case Qt::Key_Right:
        return toggleSide(Right);
    case Qt::Key_Down:
        return toggleSide(Bottom);
    default:
        QWidget::keyPressEvent(event);
    }
}

void ClickableBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = boxRect();
    // The sides are drawn on a card that contrasts with their colour, so
    // that white and black outlines show alike.
    p.fillRect(r.adjusted(-8, -8, 8, 8),
               m_lineColor.lightness() > 140 ? QColor(0x45, 0x45, 0x48) : QColor(0xe8, 0xe8, 0xe8));
    const struct {
        Side side;
        QLineF line;
    } sides[] = {
        {Left, QLineF(r.topLeft(), r.bottomLeft())},
        {Top, QLineF(r.topLeft(), r.topRight())},
        {Right, QLineF(r.topRight(), r.bottomRight())},
        {Bottom, QLineF(r.bottomLeft(), r.bottomRight())},
    };
    const double width = std::clamp(m_lineWidth, 2.0, 8.0); // thin outlines still show
    for (const auto& s : sides) {
        if (m_border & s.side) {
            QColor c = m_lineColor;
            // Alpha is forced to opaque so a see-through outline colour still shows its sides
            // plainly.
            c.setAlpha(255);
            p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
        } else {
            // Sides that are off stay visible as thin dashed lines in the palette's Mid colour, so
            // they can still be clicked.
            p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
        }
        p.drawLine(s.line);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

} // namespace qrv::ui
