// The frame set file (".frm"): the blocks a photo frame is stored in. The
// whole-file layout is written and read by PhotoFrame::toData / fromData;
// these helpers encode one part each so other definition files (presets hold
// frames too) store them the same way. docs/file-formats.md describes every
// byte.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "frames/SingleFrame.h"

namespace qrv {

// The 11 ASCII bytes every frame set file starts with (no terminator).
inline constexpr char kFrameSetMagic[] = "QRVFrameSet";
inline constexpr int kFrameSetMagicSize = 11;
// The format written; kFrameSetFormatNoUuid files (older, without the
// identifier field) are still read.
inline constexpr int32_t kFrameSetFormat = 20;
inline constexpr int32_t kFrameSetFormatNoUuid = 10;

// One side of a layer: visible, unit, margin, stroke width, stroke opacity,
// stroke colour.
QByteArray frameEdgeBlock(const FrameEdge& edge);
// Fills `edge` from a block; false (and `edge` untouched) when the block is
// too short.
bool readFrameEdgeBlock(const QByteArray& block, FrameEdge* edge);

// A layer's fill: type, opacity, colour, texture (never the texture's file).
QByteArray frameFillBlock(const FrameFill& fill);
// Fills `fill` from a block, keeping its textureFile; false (and `fill`
// untouched) when the block is too short.
bool readFrameFillBlock(const QByteArray& block, FrameFill* fill);

// A layer's shadow: angle, radius, opacity, size, colour.
QByteArray frameShadowBlock(const FrameShadow& shadow);
bool readFrameShadowBlock(const QByteArray& block, FrameShadow* shadow);

// A whole layer: isExpand, then the left, top, right and bottom sides, the
// fill and the shadow, each as a nested block.
QByteArray singleFrameBlock(const SingleFrame& layer);
bool readSingleFrameBlock(const QByteArray& block, SingleFrame* layer);

} // namespace qrv
