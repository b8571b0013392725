// The wizard's size page ("Config"): how the photos are resized, into a box
// of pixels or by percentages, with or without keeping their proportions.
// The page edits the shared settings directly. The percentages confirmed with
// Next are remembered for the rest of the run (percentWidth2/percentHeight2);
// the first opening in a run starts from 100 %.
//
// Threading: main thread only.
#pragma once

#include "app/WizardPage.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;

namespace qrv::app {

class BasicConfigView : public WizardPage {
    Q_OBJECT
    Q_PROPERTY(bool showSkipSmallerImages READ showSkipSmallerImages NOTIFY showSkipSmallerImagesChanged)

public:
    explicit BasicConfigView(ConvertWizard* wizard);

    bool OnNextToContinue() override;
    void OnDisplay() override;

    // Only a box of pixels can leave smaller photos alone.
    bool showSkipSmallerImages() const;

    // The controls, as the user works them.
    void chooseResizeMethod(int row); // 0 box of pixels, 1 percentages
    void setKeepAspect(bool keep);
    void editWidth(double value);
    void editHeight(double value);

    QRadioButton* pixelsRow() const { return m_pixels; }
    QRadioButton* percentRow() const { return m_percent; }
    QCheckBox* keepAspectBox() const { return m_keepAspect; }
    QCheckBox* skipSmallerBox() const { return m_skipSmaller; }
    QDoubleSpinBox* widthField() const { return m_width; }
    QDoubleSpinBox* heightField() const { return m_height; }
    QLabel* widthUnit() const { return m_widthUnit; }

signals:
    void showSkipSmallerImagesChanged();

private:
    void fillSizeFields();
    void showValue(QDoubleSpinBox* field, double value);

    QRadioButton* m_pixels = nullptr;
    QRadioButton* m_percent = nullptr;
    QCheckBox* m_keepAspect = nullptr;
    QCheckBox* m_skipSmaller = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QLabel* m_widthUnit = nullptr;
    QLabel* m_heightUnit = nullptr;
    bool m_filling = false;
};

} // namespace qrv::app
