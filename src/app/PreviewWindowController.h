// The preview window: the action page's decorated photo shown large, in a
// window of its own that can go full screen (F11). One window serves the
// whole run; a click on the page's preview hands it the picture.
//
// Threading: main thread only.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace qrv::app {

class PreviewWindowController : public QWidget {
    Q_OBJECT
public:
    // The one preview window, made on first use.
    static PreviewWindowController* controller();

    void setImage(const QImage& image);
    QImage image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreviewWindowController();
    void showScaled();

    QImage m_image;
    QLabel* m_view = nullptr;
};

} // namespace qrv::app
