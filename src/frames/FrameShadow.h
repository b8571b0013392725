// FrameShadow: the shadow cast by a frame layer's outline, and by the text of
// a text watermark. Angles in degrees, opacity in percent, size in pixels.
#pragma once

#include <QColor>
#include <optional>

#include "imaging/Drawing.h"

namespace qrv {

struct FrameShadow {
    float angle = 180.0f;
    float radius = 6.0f;
    float opacity = 60.0f;
    float size = 6.0f;
    std::optional<QColor> color = QColor(Qt::black);

    // A shadow with these values; the size is always 6.
    static FrameShadow shadowWithAngle(float angle, float radius, float opacity, const QColor& color);

    // None when the opacity is exactly 0. Otherwise the colour with its alpha
    // replaced by opacity / 100, the blur radius, and the offset
    // (size × cos a, size × sin a) with a = (360 − angle) / 180 × 3.1415925 in
    // single precision: angle 0 points right, 90 down, 180 left, 270 up.
    std::optional<ShadowDescription> NSShadow() const;
};

} // namespace qrv
