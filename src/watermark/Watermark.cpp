/*
 * Positions and draws the two kinds of watermark. Each mark computes its size: text from font
 * metrics on a 72-dpi image, and an image from its pixels times a scale percentage. anchoredOrigin
 * places that size at one of nine canvas positions, and GetInfo packs the rectangle, colour and
 * opacity for drawInContext. Drawing converts the top-down rectangle into the canvas's bottom-up
 * frame before painting. WatermarkWrapper owns one text mark and one image mark and lists the
 * enabled ones.
 */
#include "watermark/Watermark.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "imaging/Drawing.h"
#include "platform/AppPaths.h"
#include "watermark/TagSubstitution.h"

namespace qrv {

QPointF anchoredOrigin(int32_t position, double W, double H, double w, double h, double dx, double dy)
{
    // Offsets push inward from the anchored edges, being subtracted at the right and bottom. For
    // example, at the bottom right with W = 1000, w = 200 and dx = 10, x is 790. Unknown positions
    // fall back to the top left.
    switch (position) {
    case PositionCenter:
        return {(W - w) * 0.5 + dx, (H - h) * 0.5 + dy};
    case PositionTopCenter:
        return {(W - w) * 0.5 + dx, dy};
    case PositionTopRight:
        return {W - w - dx, dy};
    case PositionMiddleRight:
        return {W - w - dx, (H - h) * 0.5 + dy};
    case PositionBottomRight:
        return {W - w - dx, H - h - dy};
    case PositionBottomCenter:
        return {(W - w) * 0.5 + dx, H - h - dy};
    case PositionBottomLeft:
        return {dx, H - h - dy};
    case PositionMiddleLeft:
        return {dx, (H - h) * 0.5 + dy};
    case PositionTopLeft:
    default:
        return {dx, dy};
    }
}

namespace {

// Text is measured and drawn on 72-dpi devices, so one point is one pixel.
const QImage& measuringDevice()
{
    // 2835 dots per metre is about 72 per inch.
    static const QImage device = [] {
        QImage d(1, 1, QImage::Format_ARGB32_Premultiplied);
        d.setDotsPerMeterX(2835);
        d.setDotsPerMeterY(2835);
        return d;
    }();
    return device;
}

// Converts a top-down rectangle on canvas C to the canvas's bottom-up frame.
QRectF bottomUp(const QRectF& r, const QRectF& C)
{
    // With a canvas at y 0 of height 600, a rectangle at y 50 of height 100 moves to y 450.
    return QRectF(r.x(), C.y() + C.height() - r.y() - r.height(), r.width(), r.height());
}

} // namespace

// ---- text mark ----

TextWatermark::TextWatermark()
{
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    shadow.angle = 0;
    shadow.radius = 0;
    shadow.opacity = 0;
    shadow.size = 6;
    shadow.color.reset();
}

QSizeF TextWatermark::calcSize() const
{
    const QFontMetricsF metrics(font, &measuringDevice());
    // Before the first draw expandedText is null, so the raw pattern, tags included, is measured.
    const QString measured = expandedText.isNull() ? text : expandedText;
    return QSizeF(metrics.horizontalAdvance(measured), metrics.ascent() - 0.5 * metrics.descent());
}

QRectF TextWatermark::calcRect(const QRectF& canvas) const
{
    const QSizeF size = calcSize();
    const double W = canvas.width(), H = canvas.height();
    // Unit 1 means a percentage of the canvas: xoffset 5 on a width of 2000 gives 100. Any other
    // unit is taken as pixels.
    const double dx = unit == 1 ? xoffset * W / 100.0 : xoffset;
    const double dy = unit == 1 ? yoffset * H / 100.0 : yoffset;
    const QPointF origin = anchoredOrigin(position, W, H, size.width(), size.height(), dx, dy);
    // The size is rounded up to whole pixels; the origin is not rounded.
    return QRectF(origin, QSizeF(std::ceil(float(size.width())), std::ceil(float(size.height()))));
}

WatermarkInfo TextWatermark::GetInfo(const QRectF& canvas) const
{
    WatermarkInfo info;
    if (!text.isNull())
        info.text = text;
    info.fontName = font.family();
    info.rect = calcRect(canvas);
    // With no colour set, the text is drawn black.
    info.color = color.value_or(QColor(Qt::black)).toRgb();
    info.font = font;
    info.opacity = opacity / 100.0;
    info.fontSize = font.pointSizeF();
    return info;
}

void TextWatermark::drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                  const QString& path, bool inBackground)
{
    Q_UNUSED(imageRect);
    Q_UNUSED(inBackground);
    const QRectF& C = canvasRect;
    QString t = text;
    // Width and height are taken from the canvas before the general substitution, which would
    // otherwise use the photo's pixel size or the samples.
    t.replace(QStringLiteral("<Width>"), QString::number(int(C.width())));
    t.replace(QStringLiteral("<Height>"), QString::number(int(C.height())));
    // Stored on the mark so that GetInfo, through calcRect, measures the expanded text; drawing
    // therefore changes the mark's state.
    expandedText = InfoContentStringForFile(path, t);
    const WatermarkInfo info = GetInfo(C);
    if (!info.text || expandedText.isEmpty())
        return;

    context.save();
    const QRectF r = bottomUp(info.rect, C);
    // The colour's own alpha is replaced by the mark's opacity.
    QColor colour = info.color;
    // For example, opacity 150 becomes 1.5 and is clamped to 1.0.
    colour.setAlphaF(float(std::clamp(info.opacity, 0.0, 1.0)));
    const QFontMetricsF metrics(info.font, &measuringDevice());
    // The origin is the lower-left corner of the layout box; the baseline
    // lies the font's descent above it.
    const QPointF baseline(r.x(), r.y() + metrics.descent());
    const QString drawn = expandedText;
    const QFont font = info.font;
    auto paintText = [&](QPainter& p, const QColor& c) {
        p.save();
        p.translate(baseline);
        // Upright in the bottom-up frame, one point per pixel whatever
        // resolution the canvas declares.
        const QPaintDevice* device = p.device();
        // On a 144-dpi device kx is 0.5, so a 12-point font stays 12 pixels high. The negative y
        // scale turns the glyphs upright in the flipped frame.
        const double kx = device && device->logicalDpiX() > 0 ? 72.0 / device->logicalDpiX() : 1.0;
        const double ky = device && device->logicalDpiY() > 0 ? 72.0 / device->logicalDpiY() : 1.0;
        p.scale(kx, -ky);
        p.setFont(font);
        p.setPen(c);
        p.drawText(QPointF(0, 0), drawn);
        p.restore();
    };
    if (const std::optional<ShadowDescription> s = shadow.NSShadow()) {
        // Glyphs may overhang their layout box by a fraction of the font size.
        const double overhang = metrics.height();
        // The shadow is painted before the text, so the text lands on top of it.
        drawShadow(context, *s, r.adjusted(-overhang, -overhang, overhang, overhang),
                   [&](QPainter& p) { paintText(p, colour); });
    }
    paintText(context, colour);
    context.restore();
}

// ---- image mark ----

QSizeF ImageWatermark::calcRealSize() const
{
    if (image.isNull())
        return QSizeF(0, 0);
    return QSizeF(image.width(), image.height());
}

QSizeF ImageWatermark::calcSize() const
{
    const QSizeF real = calcRealSize();
    // A scale of 50 on a 400×300 image gives 200×150.
    return real * (double(scale) / 100.0);
}

QRectF ImageWatermark::calcRect(const QRectF& canvas) const
{
    const QSizeF size = calcSize();
    // Image offsets are always pixels.
    const QPointF origin =
        anchoredOrigin(position, canvas.width(), canvas.height(), size.width(), size.height(), xoffset, yoffset);
    return QRectF(origin, size);
}

WatermarkInfo ImageWatermark::GetInfo(const QRectF& canvas) const
{
    WatermarkInfo info;
    info.image = image;
    info.rect = calcRect(canvas);
    info.opacity = opacity / 100.0;
    return info;
}

void ImageWatermark::drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                   const QString& path, bool inBackground)
{
    Q_UNUSED(imageRect);
    Q_UNUSED(path);
    Q_UNUSED(inBackground);
    const WatermarkInfo info = GetInfo(canvasRect);
    // With no image, nothing is drawn and the painter is left untouched.
    if (info.image.isNull())
        return;
    context.save();
    // The painter's opacity applies to the whole image on top of the image's own alpha.
    context.setOpacity(std::clamp(info.opacity, 0.0, 1.0));
    drawImageInRect(context, bottomUp(info.rect, canvasRect), info.image);
    context.restore();
}

// ---- definition ----

WatermarkWrapper::WatermarkWrapper()
    : m_textMark(std::make_shared<TextWatermark>()), m_imageMark(std::make_shared<ImageWatermark>())
{
}

QList<std::shared_ptr<AddOn>> WatermarkWrapper::array() const
{
    QList<std::shared_ptr<AddOn>> list;
    // The text mark comes before the image mark; disabled marks are left out, so the list is empty
    // when both are disabled.
    if (m_textMark->enable)
        list << m_textMark;
    if (m_imageMark->enable)
        list << m_imageMark;
    return list;
}

QImage WatermarkWrapper::icon()
{
    // Loaded once, on the first call.
    static const QImage icon(AppPaths::resource(QStringLiteral("images/wm30.png")));
    return icon;
}

} // namespace qrv
