/*
 * Builds a parentless wizard page that keeps its label, title and wizard, using the label as
 * object name.
 */
#include "app/WizardPage.h"

#include "app/ConvertWizard.h"

namespace qrv::app {

WizardPage::WizardPage(const QString& label, const QString& title, ConvertWizard* wizard)
    : QWidget(nullptr), m_label(label), m_title(title), m_wizard(wizard)
{
    setObjectName(label);
}

} // namespace qrv::app
