/*
 * Lays out and draws a photo frame's layers around or over an image. frameForRect grows the canvas
 * for the expanding layers and moves the image inside it; drawInContext draws only the layers
 * whose isExpand matches the pass, each through drawSingleFrame, which fills a band between the
 * image and a margin rectangle and strokes its outline with an optional shadow. Layout and drawing
 * both use effectiveMargin, so a percentage margin means the same pixels in each.
 */
#include "frames/PhotoFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "convert/StringHelpers.h"
#include "imaging/Drawing.h"
#include "imaging/ImageHelpers.h"
#include "imaging/ResizeGeometry.h"

namespace qrv {

PhotoFrame::PhotoFrame() : uuid(guid()) {}

QList<std::shared_ptr<AddOn>> PhotoFrame::array() const
{
    // shared_from_this needs the frame to be owned by a shared_ptr, as photoFrameFromFile creates
    // it.
    return {std::const_pointer_cast<PhotoFrame>(shared_from_this())};
}

QImage PhotoFrame::icon() const
{
    if (!m_icon) {
        // Without a thumbnail nothing is cached, so a thumbnail set later still yields an icon.
        if (thumbnail.isNull())
            return {};
        m_icon = resizedImageOfSize(thumbnail, 20, 20);
    }
    return *m_icon;
}

namespace {

// A side's margin in pixels: unit 1 is a percentage of the image's width
// (left, right) or height (top, bottom).
float effectiveMargin(const FrameEdge& edge, double extent)
{
    // Unit 1 with margin 5 on a 2000-pixel width gives 100 pixels; any other unit takes the margin
    // as pixels.
    return edge.unit == 1 ? float(double(edge.margin) * extent / 100.0) : edge.margin;
}

} // namespace

QRectF PhotoFrame::frameForRect(QRectF* imageRect)
{
    const float w = float(imageRect->width());
    const float h = float(imageRect->height());
    QRectF result(0, 0, w, h);
    int32_t ix = truncToInt(imageRect->x());
    int32_t iy = truncToInt(imageRect->y());
    for (const SingleFrame& layer : std::as_const(subFrames)) {
        if (!layer.isExpand)
            continue;
        // The margins the band is drawn with (drawSingleFrame), so a
        // percentage grows the canvas by the pixels it stands for.
        const float L = effectiveMargin(layer.left, w), R = effectiveMargin(layer.right, w);
        const float B = effectiveMargin(layer.bottom, h), T = effectiveMargin(layer.top, h);
        // The largest margin wins rather than adding up, as each layer is measured from the image:
        // with the image at (0, 0), left margins 20 and 35 move it to x 35.
        ix = truncToInt(double(std::max(L, float(ix))));
        iy = truncToInt(double(std::max(B, float(iy))));
        // With a 1000 × 800 image and L = R = 20, B = 30, T = 10, the candidate is (-20, -30,
        // 1040, 840).
        const QRectF candidate(-double(L), -double(B), double(L) + double(w) + double(R),
                               double(B) + double(h) + double(T));
        result = unionRect(result, candidate);
    }
    imageRect->moveTo(ix, iy);
    return result;
}

bool PhotoFrame::canDrawBackground() const
{
    for (const SingleFrame& layer : subFrames)
        if (layer.isExpand)
            return true;
    return false;
}

bool PhotoFrame::canDrawForegroud() const
{
    for (const SingleFrame& layer : subFrames)
        if (!layer.isExpand)
            return true;
    return false;
}

void PhotoFrame::drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                               const QString& path, bool inBackground)
{
    Q_UNUSED(canvasRect);
    Q_UNUSED(path);
    for (const SingleFrame& layer : std::as_const(subFrames)) {
        if (layer.isExpand == inBackground)
            drawSingleFrame(layer, context, imageRect);
    }
}

namespace {

bool drawn(const FrameEdge& edge)
{
    return edge.visible && edge.strokeOpacity > 0.0f;
}

// Rectangles far beyond any canvas only make the rasterizer work for nothing.
bool sane(const QRectF& r)
{
    const double limit = 1e7;
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
           std::abs(r.x()) < limit && std::abs(r.y()) < limit && std::abs(r.width()) < limit &&
           std::abs(r.height()) < limit;
}

} // namespace

void PhotoFrame::drawSingleFrame(const SingleFrame& S, QPainter& context, const QRectF& P)
{
    context.save(); // state A

    const double x = P.x(), y = P.y(), w = P.width(), h = P.height();
    const float L = effectiveMargin(S.left, w);
    const float R = effectiveMargin(S.right, w);
    const float B = effectiveMargin(S.bottom, h);
    const float T = effectiveMargin(S.top, h);
    const float RL = R + L;
    const float TB = T + B;
    // Expanding layers grow outward, inset ones shrink: a 100 × 80 image at (0, 0) with 10 on
    // every side gives Q = (10, 10, 80, 60).
    const QRectF Q = S.isExpand ? QRectF(x - L, y - B, w + RL, h + TB) : QRectF(x + L, y + B, w - RL, h - TB);
    if (!sane(Q)) {
        context.restore();
        return;
    }

    // The outline runs half a stroke outside Q, pulled in by each visible side's width.
    const float s = S.left.strokeWidth;
    // The left side's width, and below its colour, serve every side; with s = 4, O is Q grown by 2
    // each way.
    const float half = s * 0.5f;
    const QRectF O(Q.x() - half, Q.y() - half, Q.width() + 2.0 * double(half), Q.height() + 2.0 * double(half));
    const double sL = S.left.visible ? S.left.strokeWidth : 0.0f;
    const double sT = S.top.visible ? S.top.strokeWidth : 0.0f;
    const double sR = S.right.visible ? S.right.strokeWidth : 0.0f;
    const double sB = S.bottom.visible ? S.bottom.strokeWidth : 0.0f;
    // min and max keep the corners right when margins exceed the image and Q's width or height
    // turns negative.
    const double minX = std::min(O.left(), O.right()), maxX = std::max(O.left(), O.right());
    const double minY = std::min(O.top(), O.bottom()), maxY = std::max(O.top(), O.bottom());
    // Top is at maxY, as y grows upward here; each corner moves inward by the width of each
    // visible side it touches, even at opacity 0.
    const QPointF topLeft(minX + sL, maxY - sT);
    const QPointF topRight(maxX - sR, maxY - sT);
    const QPointF bottomLeft(minX + sL, minY + sB);
    const QPointF bottomRight(maxX - sR, minY + sB);

    QPainterPath outline;
    const bool left = drawn(S.left), bottom = drawn(S.bottom), right = drawn(S.right), top = drawn(S.top);
    // Sides join in the order left, bottom, right, top; a skipped side starts a new subpath, so
    // only neighbouring drawn sides share a mitered corner.
    if (left) {
        outline.moveTo(topLeft);
        outline.lineTo(bottomLeft);
    }
    if (bottom) {
        if (!left)
            outline.moveTo(bottomLeft);
        outline.lineTo(bottomRight);
    }
    if (right) {
        if (!bottom)
            outline.moveTo(bottomRight);
        outline.lineTo(topRight);
    }
    if (top) {
        if (!right)
            outline.moveTo(topRight);
        outline.lineTo(topLeft);
        if (left)
            outline.lineTo(bottomLeft); // join the top-left corner like the others
    }

    const std::optional<ShadowDescription> shadow =
        S.shadow.opacity > 0.0f ? S.shadow.NSShadow() : std::optional<ShadowDescription>();

    context.save(); // state B
    if (S.fill.opacity > 0.0f) {
        QPainterPath band;
        // Odd-even filling of Q and P leaves only the ring between them, outside the image for
        // expanding layers and inside it for inset ones.
        band.setFillRule(Qt::OddEvenFill);
        band.addRect(Q);
        band.addRect(P);
        context.setClipPath(band, Qt::IntersectClip);

        const QColor color = S.fill.color.value_or(QColor(Qt::black));
        QBrush paint(color);
        // The fill rectangle is Q for expanding layers and P for inset ones; the clip cuts either
        // down to the ring.
        const bool textured = S.fill.type == 1 && !S.fill.texture.isNull();
        if (textured) {
            // The tile repeats at its own size from the canvas origin, upright.
            paint = QBrush(S.fill.texture);
            // Maps (x, y) to (x, height − y), flipping the tile for the upward y axis.
            paint.setTransform(QTransform(1, 0, 0, -1, 0, S.fill.texture.height()));
            // Only expanding layers get the colour beneath, so transparent texture pixels show it.
            if (S.isExpand)
                context.fillRect(Q, color); // colour under the texture
        }
        // A texture fill without a texture gets the fill's colour.
        context.fillRect(S.isExpand ? Q : P, paint);
    }
    // With the clip gone, the outline and its shadow can reach past the ring.
    context.restore(); // drops the clip

    if (!outline.isEmpty() && S.left.strokeColor && s > 0.0f) {
        QPen pen(*S.left.strokeColor, double(s), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10.0);
        if (shadow) {
            // A miter limit of 10 lets a corner reach up to 10 × width out; s = 4 gives 41 pixels
            // of room.
            const double reach = std::abs(double(s)) * 10.0 + 1.0; // the stroke and its miter corners
            const QRectF bounds = outline.boundingRect().adjusted(-reach, -reach, reach, reach);
            // The shadow goes down first, then the same pen strokes the path over it.
            drawShadow(context, *shadow, bounds, [&](QPainter& p) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(outline);
            });
        }
        context.setPen(pen);
        context.setBrush(Qt::NoBrush);
        context.drawPath(outline);
    }
    context.restore(); // state A
}

} // namespace qrv
