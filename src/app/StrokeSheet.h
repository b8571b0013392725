// StrokeSheet: the small window that edits the outline of a frame layer —
// width, opacity (0 hides the outline) and colour — on working values; OK
// writes them to the edge it was given, Cancel leaves the edge alone.
//
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QDialog>

#include "frames/SingleFrame.h"

class QDialogButtonBox;
class QDoubleSpinBox;

namespace qrv::ui {
class ColorSwatch;
} // namespace qrv::ui

namespace qrv::app {

class StrokeSheet : public QDialog {
    Q_OBJECT
public:
    // Edits the stroke of `edge`, which must outlive the sheet.
    StrokeSheet(FrameEdge* edge, QWidget* parent = nullptr);

    void OnOkay();

    QDoubleSpinBox* widthField() const { return m_width; }
    QDoubleSpinBox* opacityField() const { return m_opacity; }
    ui::ColorSwatch* colorSwatch() const { return m_color; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    FrameEdge* m_edge;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_opacity = nullptr;
    ui::ColorSwatch* m_color = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace qrv::app
