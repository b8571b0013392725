#include "frames/FrameShadow.h"

#include <cmath>

namespace qrv {

FrameShadow FrameShadow::shadowWithAngle(float angle, float radius, float opacity, const QColor& color)
{
    FrameShadow s;
    s.angle = angle;
    s.radius = radius;
    s.opacity = opacity;
    s.size = 6.0f;
    s.color = color;
    return s;
}

std::optional<ShadowDescription> FrameShadow::NSShadow() const
{
    if (opacity == 0.0f)
        return std::nullopt;
    ShadowDescription d;
    QColor c = color.value_or(QColor(Qt::black));
    c.setAlphaF(std::clamp(opacity / 100.0f, 0.0f, 1.0f));
    d.color = c;
    d.blurRadius = double(radius);
    // The angle constant is the single-precision value just below pi, as the
    // stored frames were drawn with it.
    const float a = (360.0f - angle) / 180.0f * 3.1415925f;
    d.offset =
        QPointF(double(float(double(size) * std::cos(double(a)))), double(float(double(size) * std::sin(double(a)))));
    return d;
}

} // namespace qrv
