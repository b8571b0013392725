// The parts of a photo frame: a layer (SingleFrame) is a rectangular band at
// a margin from the image's edges, with four sides (FrameEdge: margin and
// outline), a fill (FrameFill: colour or tiled texture) and the shadow of its
// outline (FrameShadow). Sizes in pixels, opacities in percent.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <optional>

#include "frames/FrameShadow.h"

namespace qrv {

struct FrameEdge {
    bool visible = true;
    int32_t unit = 0; // 0 pixels, 1 percent of the image's width (left, right) or height (top, bottom)
    float margin = 0.0f;
    float strokeWidth = 1.0f;
    float strokeOpacity = 100.0f; // > 0 switches the outline segment on; never scales alpha
    std::optional<QColor> strokeColor = QColor(Qt::white);

    static FrameEdge frameEdgeWithUnit(int32_t unit, float margin);
};

struct FrameFill {
    int32_t type = 0;      // 0 solid colour, 1 tiled texture
    float opacity = 70.0f; // > 0 switches the band on; never scales alpha
    std::optional<QColor> color = QColor(Qt::white);
    QString textureFile; // where the texture came from; never stored
    QImage texture;

    static FrameFill fillWithColor(const QColor& color);
};

struct SingleFrame {
    bool isExpand = true; // the band lies outside the image and grows the canvas
    FrameEdge left = FrameEdge::frameEdgeWithUnit(0, 10);
    FrameEdge top = FrameEdge::frameEdgeWithUnit(0, 10);
    FrameEdge right = FrameEdge::frameEdgeWithUnit(0, 10);
    FrameEdge bottom = FrameEdge::frameEdgeWithUnit(0, 10);
    FrameFill fill = FrameFill::fillWithColor(Qt::white);
    FrameShadow shadow = FrameShadow::shadowWithAngle(180, 6, 60, Qt::black);

    static SingleFrame newSingleFrame() { return SingleFrame(); }
    // "Left: 10.0, Top: 10.0, Right: 10.0, Bottom: 10.0"
    QString stringRepresentation() const;
};

} // namespace qrv
