/*
 * Shows one image in a single top-level window, scaled down to the label's size in device pixels
 * and scaled again on every resize. controller() hands out the one instance, and setImage stores
 * the picture and redraws it. The key handler toggles full screen with F11; Escape leaves full
 * screen first and closes the window otherwise.
 */
#include "app/PreviewWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/AppPaths.h"

namespace qrv::app {

PreviewWindowController* PreviewWindowController::controller()
{
    // The QPointer turns null once the window is deleted at quit, so a later call builds a fresh
    // window instead of returning a dangling pointer.
    static QPointer<PreviewWindowController> window;
    if (!window) {
        window = new PreviewWindowController;
        // Lives for the rest of the run; goes with the application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    return window;
}

PreviewWindowController::PreviewWindowController() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview — %1").arg(AppPaths::applicationName()));
    m_view = new QLabel(this);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(200, 150);
    m_view->setAccessibleName(QStringLiteral("Preview of the decorated photo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(900, 700);
}

void PreviewWindowController::setImage(const QImage& image)
{
    m_image = image;
    showScaled();
}

void PreviewWindowController::showScaled()
{
    if (m_image.isNull()) {
        m_view->clear();
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // The room is in device pixels. A 400x300 label at ratio 2 gives 800x600, so a 1600x1200 image
    // is scaled to 800x600 and, tagged with ratio 2, fills the label sharply; an image that
    // already fits is shown unscaled.
    const QSize room = m_view->size() * dpr;
    const bool fits = m_image.width() <= room.width() && m_image.height() <= room.height();
    QPixmap pixmap =
        QPixmap::fromImage(fits ? m_image : m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    m_view->setPixmap(pixmap);
}

void PreviewWindowController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showScaled();
}

void PreviewWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F11) {
        // XOR flips only the full-screen flag and leaves other state bits such as maximized alone.
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (isFullScreen())
            showNormal();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qrv::app
