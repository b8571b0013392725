// ShadowEditor: the shadow settings shared by text watermarks and frame
// layers (angle, offset length, blur, opacity, colour) with a preview of a
// white card casting that shadow over the see-through pattern. Edits a
// FrameShadow value and tells its owner after every change.
#pragma once

#include <QWidget>

#include "frames/FrameShadow.h"

class QDoubleSpinBox;

namespace qrv::ui {

class ColorSwatch;

// A white card in the middle of the view, outlined in dark grey, casting the
// shadow, over the square pattern.
class ShadowPreview : public QWidget {
    Q_OBJECT
public:
    explicit ShadowPreview(QWidget* parent = nullptr);
    void setShadow(const FrameShadow& shadow);
    QSize sizeHint() const override { return {120, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameShadow m_shadow;
};

class ShadowEditor : public QWidget {
    Q_OBJECT
public:
    explicit ShadowEditor(QWidget* parent = nullptr);

    void setShadow(const FrameShadow& shadow);
    const FrameShadow& shadow() const { return m_shadow; }

    QDoubleSpinBox* angleField() const { return m_angle; }
    QDoubleSpinBox* sizeField() const { return m_size; }
    QDoubleSpinBox* radiusField() const { return m_radius; }
    QDoubleSpinBox* opacityField() const { return m_opacity; }
    ColorSwatch* colorSwatch() const { return m_color; }
    ShadowPreview* preview() const { return m_preview; }

signals:
    // The user changed a setting; shadow() holds the new values.
    void shadowChanged();

private:
    void showShadow();
    void edited();

    FrameShadow m_shadow;
    bool m_updating = false;
    QDoubleSpinBox* m_angle = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QDoubleSpinBox* m_radius = nullptr;
    QDoubleSpinBox* m_opacity = nullptr;
    ColorSwatch* m_color = nullptr;
    ShadowPreview* m_preview = nullptr;
};

} // namespace qrv::ui
