/*
 * Paints a tool button as a swatch of its colour or of a tiled pattern. On a click it asks the
 * shared colour chooser for a colour, but only while choosing is on and no pattern is set. It then
 * stores the result and emits colorChosen.
 */
#include "ui/ColorSwatch.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "ui/Choosers.h"

namespace qrv::ui {

ColorSwatch::ColorSwatch(const QString& chooserTitle, QWidget* parent) : QToolButton(parent), m_title(chooserTitle)
{
    setAccessibleName(chooserTitle);
    setToolTip(chooserTitle);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(40, 22);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_choosesColor && m_pattern.isNull())
            choose();
    });
}

void ColorSwatch::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorSwatch::setPattern(const QImage& pattern)
{
    m_pattern = pattern;
    update();
}

void ColorSwatch::choose()
{
    const auto& chooser = choosers().color;
    // An empty chooser function makes a click do nothing.
    if (!chooser)
        return;
    if (std::optional<QColor> c = chooser(m_color, window(), m_title)) {
        setColor(*c);
        emit colorChosen(*c);
    }
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the button frame, which the swatch then
    // covers inset by 4 pixels.
    option.text.clear();
    option.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, option);
    const QRect inner = rect().adjusted(4, 4, -4, -4);
    if (!m_pattern.isNull()) {
        p.fillRect(inner, QBrush(m_pattern));
    } else {
        // A see-through colour shows over the square pattern.
        p.fillRect(inner, QBrush(transparentBackground()));
        p.fillRect(inner, m_color);
    }
    p.setPen(palette().color(QPalette::Mid));
    // Shrinking by one pixel keeps the right and bottom edges of the border inside the inner
    // rectangle.
    p.drawRect(inner.adjusted(0, 0, -1, -1));
}

} // namespace qrv::ui
