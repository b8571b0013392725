/*
 * Builds the size page and keeps its controls in step with the wizard's shared Settings. The
 * constructor restores the percentages confirmed earlier in the run, fills the fields, then
 * connects the controls to chooseResizeMethod, setKeepAspect and the two edit methods, which write
 * straight to Settings. fillSizeFields rebuilds both spin boxes for the current method (decimals,
 * range, value, unit), and showValue mirrors one field into the other. Both raise m_filling so the
 * valueChanged signals they cause are not taken as user edits. OnNextToContinue stores the
 * percentages for the next opening.
 */
#include "app/BasicConfigView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ConvertWizard.h"
#include "convert/Settings.h"

namespace qrv::app {

BasicConfigView::BasicConfigView(ConvertWizard* wizard)
    : WizardPage(QStringLiteral("Config"), QStringLiteral("Size of the converted photos"), wizard)
{
    Settings& s = wizard->settings();
    // The percentages confirmed earlier in this run (none at launch: 100 %).
    s.setPercentWidth(s.percentWidth2());
    s.setPercentHeight(s.percentHeight2());
    // Zero means no percentage was confirmed yet in this run; 100 % is used instead.
    if (s.percentWidth() == 0.0f)
        s.setPercentWidth(100.0f);
    if (s.percentHeight() == 0.0f)
        s.setPercentHeight(100.0f);

    m_pixels = new QRadioButton(QStringLiteral("Fit into a box of pixels"), this);
    m_pixels->setObjectName(QStringLiteral("resizeToBox"));
    m_pixels->setToolTip(QStringLiteral("Photos are made to fit the width and height below"));
    m_percent = new QRadioButton(QStringLiteral("Scale by a percentage"), this);
    m_percent->setObjectName(QStringLiteral("resizeByPercent"));
    m_percent->setToolTip(QStringLiteral("Width and height are scaled by the percentages below"));
    auto* group = new QButtonGroup(this);
    // The button ids are the resizeMethod values (0 box of pixels, 1 percentages), and idClicked
    // hands them to chooseResizeMethod.
    group->addButton(m_pixels, 0);
    group->addButton(m_percent, 1);

    m_width = new QDoubleSpinBox(this);
    m_width->setObjectName(QStringLiteral("width"));
    m_width->setAccessibleName(QStringLiteral("Width"));
    m_width->setToolTip(QStringLiteral("Width of the box, or the width's percentage"));
    m_height = new QDoubleSpinBox(this);
    m_height->setObjectName(QStringLiteral("height"));
    m_height->setAccessibleName(QStringLiteral("Height"));
    m_height->setToolTip(QStringLiteral("Height of the box, or the height's percentage"));
    m_widthUnit = new QLabel(this);
    m_heightUnit = new QLabel(this);
    m_keepAspect = new QCheckBox(QStringLiteral("Keep the proportions"), this);
    m_keepAspect->setObjectName(QStringLiteral("keepAspect"));
    m_keepAspect->setToolTip(QStringLiteral("Width and height change together"));
    m_skipSmaller = new QCheckBox(QStringLiteral("Leave photos smaller than the box at their size"), this);
    m_skipSmaller->setObjectName(QStringLiteral("skipSmallerImages"));
    m_skipSmaller->setToolTip(QStringLiteral("Small photos are not enlarged to fill the box"));

    auto* method = new QGroupBox(QStringLiteral("Resize"), this);
    auto* methodLayout = new QVBoxLayout(method);
    methodLayout->addWidget(m_pixels);
    methodLayout->addWidget(m_percent);

    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    auto* grid = new QGridLayout(size);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), size), 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(m_widthUnit, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), size), 1, 0);
    grid->addWidget(m_height, 1, 1);
    grid->addWidget(m_heightUnit, 1, 2);
    grid->addWidget(m_keepAspect, 2, 1, 1, 2);
    grid->addWidget(m_skipSmaller, 3, 1, 1, 2);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(method);
    layout->addWidget(size);
    layout->addStretch(1);

    (s.resizeMethod() != 0 ? m_percent : m_pixels)->setChecked(true);
    m_keepAspect->setChecked(s.keepAspect());
    m_skipSmaller->setChecked(s.skipSmallerImages());
    // Filled before the valueChanged connections below exist, so nothing here is written back to
    // Settings.
    fillSizeFields();

    connect(group, &QButtonGroup::idClicked, this, &BasicConfigView::chooseResizeMethod);
    connect(m_keepAspect, &QCheckBox::toggled, this, &BasicConfigView::setKeepAspect);
    connect(m_skipSmaller, &QCheckBox::toggled, this,
            [this](bool on) { this->wizard()->settings().setSkipSmallerImages(on); });
    // Changes made while m_filling is set come from fillSizeFields or showValue; skipping them
    // stops values being stored or mirrored twice.
    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling)
            editWidth(v);
    });
    connect(m_height, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling)
            editHeight(v);
    });
}

bool BasicConfigView::showSkipSmallerImages() const
{
    return wizard()->settings().resizeMethod() == 0;
}

void BasicConfigView::fillSizeFields()
{
    const Settings& s = wizard()->settings();
    m_filling = true;
    const bool percent = s.resizeMethod() != 0;
    for (QDoubleSpinBox* field : {m_width, m_height}) {
        // Pixels are whole numbers from 1 to 100000; percentages have one decimal from 0.1 to
        // 10000. A new range can clamp the shown value and emit valueChanged; m_filling keeps that
        // clamped value out of Settings until setValue shows the real one.
        field->setDecimals(percent ? 1 : 0);
        field->setRange(percent ? 0.1 : 1.0, percent ? 10000.0 : 100000.0);
    }
    m_width->setValue(percent ? s.percentWidth() : s.width());
    m_height->setValue(percent ? s.percentHeight() : s.height());
    const QString unit = percent ? QStringLiteral("%") : QStringLiteral("px");
    m_widthUnit->setText(unit);
    m_heightUnit->setText(unit);
    // Leaving smaller photos alone only applies to a box of pixels.
    m_skipSmaller->setVisible(!percent);
    m_filling = false;
}

// The other field follows the one being edited, without echoing back.
void BasicConfigView::showValue(QDoubleSpinBox* field, double value)
{
    m_filling = true;
    field->setValue(value);
    m_filling = false;
}

void BasicConfigView::chooseResizeMethod(int row)
{
    Settings& s = wizard()->settings();
    // Any id other than 1 stores 0.
    s.setResizeMethod(row == 1 ? 1 : 0);
    // The button is checked here only when it is not already, so a direct call, not just a click,
    // shows the chosen method.
    if (!(row == 1 ? m_percent : m_pixels)->isChecked())
        (row == 1 ? m_percent : m_pixels)->setChecked(true);
    fillSizeFields();
    // showSkipSmallerImages depends on the method just stored.
    emit showSkipSmallerImagesChanged();
}

void BasicConfigView::setKeepAspect(bool keep)
{
    Settings& s = wizard()->settings();
    s.setKeepAspect(keep);
    if (m_keepAspect->isChecked() != keep)
        m_keepAspect->setChecked(keep);
    // Nothing is evened out when working in pixels or when keepAspect is turned off. Example: 80 %
    // wide and 120 % high both become 120 %.
    if (s.resizeMethod() != 0 && keep) {
        // Both percentages become the larger one.
        const float w = s.percentWidth();
        const float h = s.percentHeight();
        const float larger = w > h ? w : h;
        s.setPercentWidth(larger);
        s.setPercentHeight(larger);
        fillSizeFields();
    }
}

void BasicConfigView::editWidth(double value)
{
    Settings& s = wizard()->settings();
    if (s.resizeMethod() == 0) {
        // Truncated toward zero; in this mode the field shows no decimals, so the value is already
        // whole.
        s.setWidth(int(value));
    } else {
        s.setPercentWidth(float(value));
        // Only percentages are linked; pixel width and height are always stored separately.
        if (s.keepAspect()) {
            s.setPercentHeight(float(value));
            showValue(m_height, value);
        }
    }
}

void BasicConfigView::editHeight(double value)
{
    Settings& s = wizard()->settings();
    if (s.resizeMethod() == 0) {
        s.setHeight(int(value));
    } else {
        s.setPercentHeight(float(value));
        if (s.keepAspect()) {
            s.setPercentWidth(float(value));
            showValue(m_width, value);
        }
    }
}

bool BasicConfigView::OnNextToContinue()
{
    Settings& s = wizard()->settings();
    // The constructor copies these back on the next opening in the run; returning true lets Next
    // always proceed.
    s.setPercentWidth2(s.percentWidth());
    s.setPercentHeight2(s.percentHeight());
    return true;
}

void BasicConfigView::OnDisplay()
{
    // Coming back from the output page, whose Next reads "Convert".
    wizard()->nextButton()->setText(QStringLiteral("Next"));
}

} // namespace qrv::app
