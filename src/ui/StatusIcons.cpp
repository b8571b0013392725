/*
 * Paints the five per-file status pictures with QPainter and keeps each one in a process-wide
 * cache. statusIcon checks the code, folds the frame into range and calls draw only for a key it
 * has not seen, so later requests with the same arguments get the stored pixmap.
 */
#include "ui/StatusIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace qrv::ui {

namespace {

QPixmap draw(int code, int frame, int size, qreal dpr)
{
    // The pixmap is sized in device pixels and carries the ratio, so the painting below works in
    // logical units: size 16 at ratio 2 gives 32×32 pixels drawn as a 16-unit square.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so antialiased edges stay inside the pixmap.
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    const QPointF c = box.center();
    const qreal r = box.width() / 2.0;
    auto disc = [&](const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box);
    };
    // The white stroke grows with the picture but never drops below 1.5: size 16 gives 2.0, size 8
    // gives 1.5.
    QPen mark(Qt::white, qMax(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (code) {
    case 0: {
        // Eight dots round a circle, the brightest one moving on each frame.
        const int n = kStatusSpinnerFrames;
        const qreal dot = size / 7.0;
        for (int i = 0; i < n; ++i) {
            // The double modulo keeps the age in 0..n-1 when frame is below i: frame 2, dot 5
            // gives (-3 % 8 + 8) % 8 = 5.
            const int age = ((frame - i) % n + n) % n; // 0 is the head
            // Dot 0 sits at the top, the rest follow clockwise on screen.
            const qreal angle = 2.0 * M_PI * i / n - M_PI / 2.0;
            const QPointF at = c + QPointF(std::cos(angle), std::sin(angle)) * (r - dot);
            QColor color(0x35, 0x84, 0xe4);
            // The head is opaque and the oldest dot fades to 0.2.
            color.setAlphaF(1.0 - 0.8 * age / (n - 1));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(at, dot * (age == 0 ? 1.0 : 0.8), dot * (age == 0 ? 1.0 : 0.8));
        }
        break;
    }
    case 1: {
        disc(QColor(0x2e, 0xa0, 0x43));
        p.setPen(mark);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 0.45, 0.0));
        tick.lineTo(c + QPointF(-r * 0.1, r * 0.38));
        tick.lineTo(c + QPointF(r * 0.5, -r * 0.38));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case 2: {
        // A circular arrow: the file was written over an older one.
        disc(QColor(0xe0, 0x8a, 0x1e));
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - r * 0.5, c.y() - r * 0.5, r, r);
        // Angles are in sixteenths of a degree: the arc starts at the top and spans 270 degrees,
        // and the arrowhead at tip sits on its start.
        p.drawArc(arc, 90 * 16, 270 * 16);
        const QPointF tip(c.x(), c.y() - r * 0.5);
        QPainterPath head;
        head.moveTo(tip + QPointF(-r * 0.05, -r * 0.28));
        head.lineTo(tip + QPointF(r * 0.28, 0.0));
        head.lineTo(tip + QPointF(-r * 0.05, r * 0.28));
        p.drawPath(head);
        break;
    }
    case 3: {
        // A grey disc with a forward-skip sign.
        disc(QColor(0x8a, 0x8a, 0x8f));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath play;
        play.moveTo(c + QPointF(-r * 0.45, -r * 0.4));
        play.lineTo(c + QPointF(r * 0.2, 0.0));
        play.lineTo(c + QPointF(-r * 0.45, r * 0.4));
        play.closeSubpath();
        p.drawPath(play);
        p.drawRect(QRectF(c.x() + r * 0.25, c.y() - r * 0.4, r * 0.2, r * 0.8));
        break;
    }
    case 4: {
        disc(QColor(0xd0, 0x33, 0x2b));
        p.setPen(mark);
        const qreal d = r * 0.38;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        break;
    }
    default:
        return {};
    }
    return pixmap;
}

} // namespace

QPixmap statusIcon(int code, int frame, int size, qreal devicePixelRatio)
{
    if (code < 0 || code > 4)
        return {};
    // Non-turning pictures have one frame, so forcing 0 makes them share a single cache entry.
    if (code != 0)
        frame = 0;
    // Frame -1 becomes 7 and 9 becomes 1.
    frame = ((frame % kStatusSpinnerFrames) + kStatusSpinnerFrames) % kStatusSpinnerFrames;
    // Each picture is made once and shared by every row.
    static QHash<QString, QPixmap> cache;
    // Every argument that changes the pixels is in the key; entries are never removed.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(code).arg(frame).arg(size).arg(devicePixelRatio);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, draw(code, frame, size, devicePixelRatio));
    return *it;
}

} // namespace qrv::ui
