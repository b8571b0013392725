// The face every decoration (text and image marks, photo frames) shows the
// image pipeline. The pipeline asks an add-on for the room it needs around
// the image, then lets it draw behind the image (background pass) and over it
// (foreground pass). Drawing happens in canvas pixels, origin bottom-left,
// y upward; the painter handed over is already set up that way.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace qrv {

class AddOn {
public:
    virtual ~AddOn() = default;

    // Whether this add-on answers frameForRect() at all.
    virtual bool offersFrameForRect() const { return false; }
    // The rectangle the canvas must contain around `imageRect`; the add-on may
    // move or resize `imageRect` (a frame growing to the left moves it right).
    virtual QRectF frameForRect(QRectF* imageRect)
    {
        Q_UNUSED(imageRect);
        return {};
    }
    virtual bool canDrawBackground() const { return false; }
    virtual bool canDrawForegroud() const { return false; }
    // `context` draws in canvas coordinates; `canvasRect` is (0, 0, W, H),
    // `imageRect` where the image is (or will be) drawn, `path` the source file.
    virtual void drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                               const QString& path, bool inBackground)
    {
        Q_UNUSED(context);
        Q_UNUSED(canvasRect);
        Q_UNUSED(imageRect);
        Q_UNUSED(path);
        Q_UNUSED(inBackground);
    }
};

} // namespace qrv
