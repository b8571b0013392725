/*
 * Dialog that edits the stroke width, opacity and colour of the FrameEdge it is given. The
 * constructor loads the edge's current values into two spin boxes and a colour swatch. OK runs
 * OnOkay, which writes all three back and accepts; Cancel rejects and writes nothing.
 */
#include "app/StrokeSheet.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/ColorSwatch.h"

namespace qrv::app {

StrokeSheet::StrokeSheet(FrameEdge* edge, QWidget* parent) : QDialog(parent), m_edge(edge)
{
    setObjectName(QStringLiteral("StrokeProperties"));
    setWindowTitle(QStringLiteral("Outline"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_width = new QDoubleSpinBox(this);
    m_width->setRange(0.0, 1000.0);
    m_width->setDecimals(1);
    m_width->setSuffix(QStringLiteral(" px"));
    m_width->setAccessibleName(QStringLiteral("Outline width"));
    m_width->setToolTip(QStringLiteral("Width of the outline in pixels"));
    // setValue clamps to the 0–1000 range set above, so a stored width outside it is shown clamped
    // and is written back clamped on OK.
    m_width->setValue(edge->strokeWidth);
    form->addRow(QStringLiteral("Width:"), m_width);
    m_opacity = new QDoubleSpinBox(this);
    m_opacity->setRange(0.0, 100.0);
    m_opacity->setDecimals(1);
    m_opacity->setSuffix(QStringLiteral(" %"));
    m_opacity->setAccessibleName(QStringLiteral("Outline opacity"));
    m_opacity->setToolTip(QStringLiteral("0 % draws no outline; any other value draws it in its colour"));
    m_opacity->setValue(edge->strokeOpacity);
    form->addRow(QStringLiteral("Opacity:"), m_opacity);
    m_color = new ui::ColorSwatch(QStringLiteral("Outline colour"), this);
    // An edge with no stroke colour is shown as white.
    m_color->setColor(edge->strokeColor.value_or(QColor(Qt::white)));
    form->addRow(QStringLiteral("Colour:"), m_color);
    layout->addLayout(form);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &StrokeSheet::OnOkay);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void StrokeSheet::OnOkay()
{
    m_edge->strokeWidth = float(m_width->value());
    m_edge->strokeOpacity = float(m_opacity->value());
    // The colour is always stored, so after OK an edge that had no colour holds the swatch's
    // colour, white unless changed.
    m_edge->strokeColor = m_color->color();
    accept();
}

} // namespace qrv::app
