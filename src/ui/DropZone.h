// The empty library: the whole area takes files and folders dragged from a
// file manager, lights up while something is dragged over it, and offers the
// Add Photos and Add Folder buttons under a quiet illustration.
#pragma once

#include <QWidget>

class QMimeData;
class QPushButton;

namespace qrv::ui {

class DropZone : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool dragActive READ dragActive NOTIFY dragActiveChanged)
public:
    explicit DropZone(QWidget* parent = nullptr);

    bool dragActive() const { return m_dragActive; }
    QPushButton* addPhotosButton() const { return m_addPhotos; }
    QPushButton* addFolderButton() const { return m_addFolder; }

    // The local files and folders a drag carries (text/uri-list); empty when
    // it carries none.
    static QStringList localPaths(const QMimeData* data);

signals:
    void filesDropped(const QStringList& paths);
    void addPhotosClicked();
    void addFolderClicked();
    void dragActiveChanged(bool active);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDragActive(bool active);

    bool m_dragActive = false;
    QPushButton* m_addPhotos = nullptr;
    QPushButton* m_addFolder = nullptr;
};

} // namespace qrv::ui
