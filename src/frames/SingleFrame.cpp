/*
 * Factory helpers that give a layer edge its unit and margin and a solid fill its colour, plus a
 * one-line text summary of a layer's four margins.
 */
#include "frames/SingleFrame.h"

namespace qrv {

FrameEdge FrameEdge::frameEdgeWithUnit(int32_t unit, float margin)
{
    FrameEdge e;
    e.unit = unit;
    e.margin = margin;
    return e;
}

FrameFill FrameFill::fillWithColor(const QColor& color)
{
    FrameFill f;
    f.type = 0;
    // The opacity is set back to 70 whatever the colour, so a fill made here is switched on.
    f.opacity = 70.0f;
    f.color = color;
    return f;
}

QString SingleFrame::stringRepresentation() const
{
    // Prints each margin with one decimal and no unit, so a percent edge reads the same as a pixel
    // edge.
    return QString::asprintf("Left: %.1f, Top: %.1f, Right: %.1f, Bottom: %.1f", double(left.margin),
                             double(top.margin), double(right.margin), double(bottom.margin));
}

} // namespace qrv
