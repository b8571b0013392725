#include "ui/HistogramView.h"

#include <QPainter>
#include <QPainterPath>

namespace qrv::ui {

HistogramView::HistogramView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Histogram"));
    setToolTip(QStringLiteral("Colour histogram of the selected photo"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(140);
}

void HistogramView::setupWithHistogram(const std::optional<Histogram>& histogram)
{
    if (histogram) {
        m_histogram = histogram;
        m_layers = histogramLayers(*histogram);
    } else {
        m_layers.clear();
    }
    update();
}

QList<int> HistogramView::layerTypes() const
{
    QList<int> types;
    for (const HistogramLayer& layer : m_layers)
        types << layer.type;
    return types;
}

void HistogramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const bool dark = pal.color(QPalette::Base).lightness() < 128;

    if (m_histogram) {
        const QRectF area = box.adjusted(1, 1, -1, -1);
        // The curves are built with the origin at the lower-left corner.
        QTransform flip;
        flip.translate(area.left(), area.bottom());
        flip.scale(1, -1);
        // A thin outline in the text colour keeps dark curves (grey, black)
        // visible on a dark base and light ones on a light base.
        QColor outline = pal.color(QPalette::Text);
        outline.setAlphaF(0.35);
        for (const HistogramLayer& layer : std::as_const(m_layers)) {
            const QPolygonF polygon = flip.map(
                histogramPolygon(m_histogram->channelData(layer.channel), layer.scale, area.width(), area.height()));
            QColor fill = layer.color;
            if (dark && fill.lightness() < 60)
                fill = QColor(0x70, 0x70, 0x70); // black ink on a dark base: a dim grey
            p.setOpacity(0.6);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(polygon);
            p.setOpacity(1.0);
            p.setPen(QPen(outline, 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(polygon.mid(1, polygon.size() - 2));
        }
    }

    QColor border = dark ? pal.color(QPalette::Mid) : QColor(0xc8, 0xc8, 0xc8);
    p.setPen(QPen(border, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

} // namespace qrv::ui
