// QuickLookWindow: the quick preview of the selected photos. One photo at a
// time, scaled to fit the window, with its preview title ("name (W x H)")
// and its place among the previewed items ("2 of 5"). Left and Right step
// through the items; Escape or Space close the window.
//
// The pictures are decoded by a PreviewLoader off the main thread, at the
// size of the screen at most; stepping quickly shows only the last photo
// stepped to.
//
// Threading: main thread only.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;

namespace qrv {
class PreviewLoader;
struct PreviewImage;
} // namespace qrv

namespace qrv::app {

class QuickLookWindow : public QWidget {
    Q_OBJECT

public:
    explicit QuickLookWindow(QWidget* parent = nullptr);
    ~QuickLookWindow() override;

    // Shows the window with `paths` (in library order), at `current`.
    void showItems(const QStringList& paths, int current = 0);
    QStringList items() const { return m_paths; }
    int currentIndex() const { return m_current; }

    void showItem(int index);
    void showNext();
    void showPrevious();

    // What the window shows: the preview title, the place ("2 of 5"), the
    // picture (null while it loads or when it cannot be shown) and the
    // message shown in its place.
    QString titleText() const;
    QString indexText() const;
    QImage currentImage() const { return m_image; }
    QString messageText() const { return m_message; }
    bool isLoading() const { return m_loading; }

    // The largest picture asked of the loader, in pixels.
    QSize previewSize() const;

signals:
    // The current item's picture (or the reason it cannot be shown) is on screen.
    void previewShown(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Canvas;
    void previewLoaded(const qrv::PreviewImage& preview);
    void updateTexts();

    PreviewLoader* m_loader = nullptr;
    Canvas* m_canvas = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_index = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QStringList m_paths;
    int m_current = -1;
    QImage m_image;
    QSize m_fullSize;
    QString m_message;
    bool m_loading = false;
};

} // namespace qrv::app
