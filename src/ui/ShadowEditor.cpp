/*
 * ShadowPreview paints a white card on a pattern with the shadow a FrameShadow describes.
 * ShadowEditor pairs it with four spin boxes and a colour swatch that edit one FrameShadow. The
 * editor keeps its own copy in m_shadow, and setShadow loads that copy into the controls through
 * showShadow. Each control writes back only its own field, refreshes the preview and emits
 * shadowChanged. m_updating is raised while showShadow fills the controls, so their valueChanged
 * signals are not taken for edits.
 */
#include "ui/ShadowEditor.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>

#include "imaging/Drawing.h"
#include "ui/Choosers.h"
#include "ui/ColorSwatch.h"

namespace qrv::ui {

ShadowPreview::ShadowPreview(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Shadow preview"));
    setMinimumSize(100, 76);
}

void ShadowPreview::setShadow(const FrameShadow& shadow)
{
    m_shadow = shadow;
    update();
}

void ShadowPreview::paintEvent(QPaintEvent*)
{
    // Drawn on a canvas the way the conversion draws shadows (y upward).
    const qreal dpr = devicePixelRatioF();
    // The canvas is sized in device pixels and given ratio 1 while drawing, so every coordinate,
    // blur and offset is in device pixels. A 100 × 76 widget at ratio 2 gives a 200 × 152 canvas.
    QImage canvas((size() * dpr), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(1.0);
    QPainter p;
    beginCanvasPainting(p, canvas);
    p.fillRect(QRectF(0, 0, canvas.width(), canvas.height()), QBrush(transparentBackground()));
    // The card fills the middle half of the canvas, leaving room on each side for the shadow to
    // fall.
    const QRectF card(canvas.width() / 4.0, canvas.height() / 4.0, canvas.width() / 2.0, canvas.height() / 2.0);
    // When NSShadow() gives no description, only the card and its outline are drawn.
    if (const std::optional<ShadowDescription> shadow = m_shadow.NSShadow()) {
        ShadowDescription scaled = *shadow;
        // Blur and offset are scaled to device pixels so the preview looks the same at any screen
        // ratio.
        scaled.blurRadius *= dpr;
        scaled.offset *= dpr;
        drawShadow(p, scaled, card, [&](QPainter& layer) { layer.fillRect(card, Qt::white); });
    }
    // The card is painted after the shadow so it covers the shadow's middle.
    p.fillRect(card, Qt::white);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), dpr));
    p.drawRect(card);
    p.end();
    // With the ratio restored, drawImage at (0, 0) paints the canvas at the widget's logical size.
    canvas.setDevicePixelRatio(dpr);
    QPainter w(this);
    w.drawImage(0, 0, canvas);
    w.setPen(palette().color(QPalette::Mid));
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the frame inside
    // the widget.
    w.drawRect(rect().adjusted(0, 0, -1, -1));
}

ShadowEditor::ShadowEditor(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // `field` points to one float member of FrameShadow, so the four spin boxes share this builder
    // and each writes only its own member.
    auto makeField = [&](const QString& label, const QString& tip, double max, const QString& suffix,
                         float FrameShadow::*field) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setRange(0.0, max);
        spin->setDecimals(1);
        spin->setSuffix(suffix);
        spin->setAccessibleName(QStringLiteral("Shadow ") + label.toLower());
        spin->setToolTip(tip);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double v) {
            // Values set by showShadow are not edits.
            if (m_updating)
                return;
            m_shadow.*field = float(v); // only the field the user touched changes
            edited();
        });
        form->addRow(label + QLatin1Char(':'), spin);
        return spin;
    };
    m_angle = makeField(QStringLiteral("Angle"),
                        QStringLiteral("Direction of the shadow: 0° right, 90° down, 180° left, 270° up"), 360.0,
                        QStringLiteral(" °"), &FrameShadow::angle);
    // With wrapping on, stepping past 360 goes round to 0 and back.
    m_angle->setWrapping(true);
    m_size = makeField(QStringLiteral("Distance"), QStringLiteral("How far the shadow falls, in pixels"), 1000.0,
                       QStringLiteral(" px"), &FrameShadow::size);
    m_radius = makeField(QStringLiteral("Blur"), QStringLiteral("Blur radius of the shadow, in pixels"), 1000.0,
                         QStringLiteral(" px"), &FrameShadow::radius);
    m_opacity = makeField(QStringLiteral("Opacity"), QStringLiteral("Opacity of the shadow; 0 % draws no shadow"),
                          100.0, QStringLiteral(" %"), &FrameShadow::opacity);
    m_color = new ColorSwatch(QStringLiteral("Shadow colour"), this);
    connect(m_color, &ColorSwatch::colorChosen, this, [this](const QColor& c) {
        m_shadow.color = c;
        edited();
    });
    form->addRow(QStringLiteral("Colour:"), m_color);
    row->addLayout(form);
    m_preview = new ShadowPreview(this);
    row->addWidget(m_preview, 1);
    showShadow();
}

void ShadowEditor::setShadow(const FrameShadow& shadow)
{
    m_shadow = shadow;
    showShadow();
}

void ShadowEditor::showShadow()
{
    // Each setValue below emits valueChanged, which m_updating turns into a no-op.
    m_updating = true;
    m_angle->setValue(m_shadow.angle);
    m_size->setValue(m_shadow.size);
    m_radius->setValue(m_shadow.radius);
    m_opacity->setValue(m_shadow.opacity);
    // With no colour set, the swatch shows black, but m_shadow.color stays empty until the user
    // picks one.
    m_color->setColor(m_shadow.color.value_or(QColor(Qt::black)));
    m_preview->setShadow(m_shadow);
    m_updating = false;
}

void ShadowEditor::edited()
{
    m_preview->setShadow(m_shadow);
    emit shadowChanged();
}

} // namespace qrv::ui
