// ClickableBox: a rectangle whose four sides are switched on and off by
// clicking them — the visible sides of a frame layer's outline. The mask has
// 1 for the left side, 2 top, 4 right, 8 bottom; a side that is on is drawn
// in the line width and colour the owner sets, a side that is off as a faint
// dashed line. Space and the arrow keys work too (arrow: that side).
#pragma once

#include <QColor>
#include <QWidget>

namespace qrv::ui {

class ClickableBox : public QWidget {
    Q_OBJECT
public:
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit ClickableBox(QWidget* parent = nullptr);

    int border() const { return m_border; }
    void setBorder(int mask);
    void setLineWidth(double width);
    void setLineColor(const QColor& color);
    // Flips one side as a click on it does, and tells the owner.
    void toggleSide(Side side);
    // The side a click at `point` (widget coordinates) flips.
    Side sideAt(const QPointF& point) const;

    QSize sizeHint() const override { return {120, 90}; }

signals:
    // The user switched a side; `mask` is the new border.
    void borderChanged(int mask);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF boxRect() const;

    int m_border = Left | Top | Right | Bottom;
    double m_lineWidth = 1.0;
    QColor m_lineColor = Qt::white;
};

} // namespace qrv::ui
