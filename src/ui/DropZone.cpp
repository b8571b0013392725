/*
 * Shows the empty-library drop target: a dimmed picture, a larger caption and two add buttons
 * whose clicks are forwarded as addPhotosClicked and addFolderClicked. A drag goes through enter,
 * move, then leave or drop. Enter accepts only drags carrying local paths and sets m_dragActive,
 * which drives the lit frame in paintEvent and dragActiveChanged. Leave or drop clears it, and a
 * drop emits filesDropped with absolute paths.
 */
#include "ui/DropZone.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/Icons.h"

namespace qrv::ui {

DropZone::DropZone(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Drop photos or folders here"));
    setAutoFillBackground(false);

    auto* picture = new QLabel(this);
    // The pixmap is rendered at the screen's device pixel ratio so the 160 × 120 picture stays
    // sharp on high-density displays.
    picture->setPixmap(appIcon(QStringLiteral("drop-photos")).pixmap(QSize(160, 120), devicePixelRatioF()));
    picture->setAlignment(Qt::AlignCenter);
    // A disabled label draws its pixmap in the style's dimmed form.
    picture->setEnabled(false);

    auto* text = new QLabel(QStringLiteral("Drop photos or folders here"), this);
    text->setObjectName(QStringLiteral("dropText"));
    QFont f = text->font();
    // The caption is 1.4 times the default size: a 10-point font becomes 14 points.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    text->setFont(f);
    text->setAlignment(Qt::AlignCenter);

    m_addPhotos = new QPushButton(appIcon(QStringLiteral("list-add")), QStringLiteral("Add Photos…"), this);
    m_addPhotos->setObjectName(QStringLiteral("addPhotosButton"));
    m_addPhotos->setToolTip(QStringLiteral("Choose photos to add to the list"));
    m_addPhotos->setAccessibleName(QStringLiteral("Add Photos"));
    m_addFolder = new QPushButton(appIcon(QStringLiteral("folder-open")), QStringLiteral("Add Folder…"), this);
    m_addFolder->setObjectName(QStringLiteral("addFolderButton"));
    m_addFolder->setToolTip(QStringLiteral("Choose a folder whose photos are added to the list"));
    m_addFolder->setAccessibleName(QStringLiteral("Add Folder"));
    // A flat Add Folder button makes Add Photos the more prominent of the two.
    m_addFolder->setFlat(true);
    connect(m_addPhotos, &QPushButton::clicked, this, &DropZone::addPhotosClicked);
    connect(m_addFolder, &QPushButton::clicked, this, &DropZone::addFolderClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_addPhotos);
    buttons->addWidget(m_addFolder);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    // Three parts of spare height above and four below place the content slightly above the
    // middle.
    layout->addStretch(3);
    layout->addWidget(picture);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    layout->addStretch(4);
}

QStringList DropZone::localPaths(const QMimeData* data)
{
    QStringList paths;
    // A null payload, or one without URLs, gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // Remote URLs are skipped; local ones become absolute paths.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    }
    return paths;
}

void DropZone::setDragActive(bool active)
{
    // Reporting only real changes keeps dragActiveChanged from firing again when the highlight is
    // already in the requested state.
    if (m_dragActive == active)
        return;
    m_dragActive = active;
    update();
    emit dragActiveChanged(active);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty()) {
        // Ignoring the enter event refuses the drag, so no move or drop events follow for it and
        // the frame stays unlit.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragActive(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragActive)
        event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setDragActive(false);
}

void DropZone::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData());
    // The highlight is cleared before the paths are checked, so a refused drop does not leave the
    // frame lit.
    setDragActive(false);
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    // A dashed rounded frame marks the target; it takes the highlight while
    // something is dragged over it.
    const QRectF frame = QRectF(rect()).adjusted(18.5, 18.5, -18.5, -18.5);
    QColor line = m_dragActive ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (m_dragActive) {
        QColor fill = pal.color(QPalette::Highlight);
        fill.setAlphaF(0.12);
        QPainterPath path;
        path.addRoundedRect(frame, 14, 14);
        p.fillPath(path, fill);
    }
    QPen pen(line, m_dragActive ? 3.0 : 2.0, Qt::DashLine);
    // Dash lengths count in pen widths: at 2 pixels a dash is 12 pixels with 8-pixel gaps, at 3
    // pixels 18 and 12.
    pen.setDashPattern({6, 4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 14, 14);
}

} // namespace qrv::ui
