// One page of the conversion wizard. The wizard asks the page whether it may
// go forward (OnNextToContinue) or close (CancelToContinue) and tells it when
// it has been shown (OnDisplay). A page changes the shared settings or the
// engine's action list directly; the wizard only moves between pages.
//
// Threading: main thread only.
#pragma once

#include <QWidget>

namespace qrv::app {

class ConvertWizard;

class WizardPage : public QWidget {
    Q_OBJECT
public:
    // `label` identifies the page in the wizard ("Config", "Watermark",
    // "Output", "Convert"); `title` is the heading shown above it.
    WizardPage(const QString& label, const QString& title, ConvertWizard* wizard);

    QString label() const { return m_label; }
    QString title() const { return m_title; }
    // The page's position in the wizard's list.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    ConvertWizard* wizard() const { return m_wizard; }

    // May the wizard go forward from this page?
    virtual bool OnNextToContinue() { return true; }
    // May the wizard close while this page is shown?
    virtual bool CancelToContinue() { return true; }
    // Called each time the page has been shown (after the fade).
    virtual void OnDisplay() {}

private:
    QString m_label;
    QString m_title;
    int m_tag = 0;
    ConvertWizard* m_wizard;
};

} // namespace qrv::app
