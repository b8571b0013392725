/*
 * Shows one image centred over the checkerboard tile with a thin border, and never enlarges it.
 * With no image, or no room left inside the margins, it shows the placeholder text instead.
 */
#include "ui/ImagePreview.h"

#include <QPainter>

#include "ui/Choosers.h"

namespace qrv::ui {

ImagePreview::ImagePreview(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImagePreview::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ImagePreview::setPlaceholderText(const QString& text)
{
    m_placeholder = text;
    update();
}

void ImagePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = rect().adjusted(8, 8, -8, -8);
    if (m_image.isNull() || area.isEmpty()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Sizes are in device-independent pixels: an 800 × 600 image at ratio 2 takes 400 × 300.
    QSizeF size = QSizeF(m_image.size()) / dpr;
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                        size.width(), size.height());
    // The checkerboard under the image makes its transparent parts visible.
    p.fillRect(target, QBrush(transparentBackground()));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
}

} // namespace qrv::ui
