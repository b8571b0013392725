/*
 * Displays a list of photo paths one at a time in a top-level window, with previous and next
 * actions, a bold title and an "N of M" counter. showItem resets the state, shows "Loading…" and
 * asks the PreviewLoader for that path at screen size. previewLoaded accepts only the result for
 * the current path and hands the picture, or an error message, to the Canvas that paints it.
 * updateTexts derives the labels, the window title and which actions are enabled from m_paths and
 * m_current. Closing cancels loading and clears all of that state.
 */
#include "app/QuickLookWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "library/PreviewLoader.h"
#include "ui/Icons.h"

namespace qrv::app {

// Paints the picture centred and scaled down to fit (never enlarged beyond
// its own pixels), or the message in its place.
class QuickLookWindow::Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("quickLookCanvas"));
        setMinimumSize(200, 150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Allowed because paintEvent fills the whole rect with the Base colour before drawing
        // anything.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setPicture(const QImage& image, const QString& message)
    {
        m_image = image;
        m_message = message;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        if (m_image.isNull()) {
            QColor text = palette().color(QPalette::Text);
            text.setAlphaF(0.6f);
            p.setPen(text);
            p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_message);
            return;
        }
        const qreal dpr = devicePixelRatioF();
        // Dividing by the ratio keeps the image's own pixels one-to-one: a 2000x1500 image at
        // ratio 2 is 1000x750 logical.
        const QSizeF natural = QSizeF(m_image.size()) / dpr;
        const QSizeF room = QSizeF(size()).shrunkBy(QMarginsF(12, 12, 12, 12));
        QSizeF shown = natural;
        // Only shrinks, never grows. In an 860x600 canvas the room is 836x576, so a natural size
        // of 1000x750 becomes 768x576, which the target rect then centres.
        if (shown.width() > room.width() || shown.height() > room.height())
            shown = natural.scaled(room, Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QString m_message;
};

QuickLookWindow::QuickLookWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("quickLookWindow"));
    setWindowTitle(QStringLiteral("Quick Look"));
    setAccessibleName(QStringLiteral("Quick Look"));

    m_loader = new PreviewLoader(this);
    connect(m_loader, &PreviewLoader::loaded, this, &QuickLookWindow::previewLoaded);

    m_canvas = new Canvas(this);
    m_canvas->setAccessibleName(QStringLiteral("Preview"));

    m_previous = new QAction(ui::appIcon(QStringLiteral("go-previous")), QStringLiteral("Previous"), this);
    m_previous->setShortcut(QKeySequence(Qt::Key_Left));
    m_previous->setToolTip(QStringLiteral("Previous photo (Left)"));
    m_next = new QAction(ui::appIcon(QStringLiteral("go-next")), QStringLiteral("Next"), this);
    m_next->setShortcut(QKeySequence(Qt::Key_Right));
    m_next->setToolTip(QStringLiteral("Next photo (Right)"));
    auto* close = new QAction(QStringLiteral("Close"), this);
    // Escape and Space both close the window; all three actions are added to the window below, so
    // their shortcuts work wherever the focus sits inside it.
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Space)});
    addAction(m_previous);
    addAction(m_next);
    addAction(close);
    connect(m_previous, &QAction::triggered, this, &QuickLookWindow::showPrevious);
    connect(m_next, &QAction::triggered, this, &QuickLookWindow::showNext);
    connect(close, &QAction::triggered, this, &QWidget::close);

    auto makeButton = [this](QAction* action, const QString& name) {
        auto* b = new QToolButton(this);
        // The default action drives the button's icon, tooltip and enabled state, so updateTexts
        // only has to touch the actions.
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 16));
        b->setFocusPolicy(Qt::NoFocus); // the arrows always step, whatever has the focus
        b->setObjectName(name);
        b->setAccessibleName(action->text());
        return b;
    };

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("quickLookTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long name never widens the window
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_index = new QLabel(this);
    m_index->setObjectName(QStringLiteral("quickLookIndex"));
    m_index->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_index->setMinimumWidth(70);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 12, 6);
    bar->addWidget(makeButton(m_previous, QStringLiteral("quickLookPrevious")));
    bar->addWidget(makeButton(m_next, QStringLiteral("quickLookNext")));
    bar->addWidget(m_title, 1);
    bar->addWidget(m_index);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(bar);

    resize(860, 640);
}

QuickLookWindow::~QuickLookWindow() = default;

QSize QuickLookWindow::previewSize() const
{
    // The window may grow to the whole screen: ask for that much once, so
    // resizing never waits for a new decode.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(2048, 2048);
    // Screen size is in logical pixels, and multiplying by the ratio gives device pixels.
    // expandedTo then raises each side to at least 1024, so 1280x800 at ratio 1 asks for
    // 1280x1024.
    const QSize pixels = s->size() * s->devicePixelRatio();
    return pixels.expandedTo(QSize(1024, 1024));
}

void QuickLookWindow::showItems(const QStringList& paths, int current)
{
    m_paths = paths;
    // Reset so that showItem does not skip the index as unchanged when the new list starts at the
    // same position as the old one.
    m_current = -1;
    show();
    raise();
    activateWindow();
    // Clamps the index into range. An empty list yields 0, which showItem rejects, so nothing is
    // loaded.
    showItem(std::clamp(current, 0, std::max(0, int(paths.size()) - 1)));
}

void QuickLookWindow::showItem(int index)
{
    // Out-of-range indexes stop stepping at the first and last item without wrapping, and asking
    // for the current index again does not restart its load.
    if (index < 0 || index >= m_paths.size() || index == m_current)
        return;
    m_current = index;
    m_image = QImage();
    // Clearing the full size drops the dimensions from the title until the new result arrives.
    m_fullSize = QSize();
    m_message = QStringLiteral("Loading…");
    m_loading = true;
    m_canvas->setPicture(m_image, m_message);
    updateTexts();
    m_loader->load(m_paths.at(index), previewSize());
}

void QuickLookWindow::showNext()
{
    showItem(m_current + 1);
}

void QuickLookWindow::showPrevious()
{
    showItem(m_current - 1);
}

void QuickLookWindow::previewLoaded(const PreviewImage& preview)
{
    // A result for any path but the current one is stale, left over from quicker stepping, and is
    // dropped.
    if (m_current < 0 || m_current >= m_paths.size() || preview.path != m_paths.at(m_current))
        return;
    m_loading = false;
    m_image = preview.image;
    m_fullSize = preview.fullSize;
    // A null image means the loader gave no picture; its error text goes under a fixed first line.
    m_message =
        preview.image.isNull() ? QStringLiteral("This file cannot be shown.\n%1").arg(preview.error) : QString();
    m_canvas->setPicture(m_image, m_message);
    updateTexts();
    emit previewShown(preview.path);
}

QString QuickLookWindow::titleText() const
{
    if (m_current < 0 || m_current >= m_paths.size())
        return {};
    const QString name = QFileInfo(m_paths.at(m_current)).fileName();
    if (!m_fullSize.isValid())
        return name;
    // For example, photo.jpg with a 4000x3000 full size reads "photo.jpg (4000 x 3000)".
    return QStringLiteral("%1 (%2 x %3)").arg(name).arg(m_fullSize.width()).arg(m_fullSize.height());
}

QString QuickLookWindow::indexText() const
{
    if (m_current < 0 || m_current >= m_paths.size())
        return {};
    // One-based: m_current 1 in a list of five paths reads "2 of 5".
    return QStringLiteral("%1 of %2").arg(m_current + 1).arg(m_paths.size());
}

void QuickLookWindow::updateTexts()
{
    const QString title = titleText();
    m_title->setText(title);
    m_title->setToolTip(m_current >= 0 && m_current < m_paths.size() ? m_paths.at(m_current) : QString());
    m_index->setText(indexText());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Quick Look") : title);
    // Each action is enabled only away from its end of the list; after closing, with an empty
    // list, both are disabled.
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_paths.size());
}

void QuickLookWindow::closeEvent(QCloseEvent* event)
{
    // Nothing more is decoded for a closed window, and its picture is let go.
    m_loader->cancel();
    // Clearing the list and the index makes updateTexts blank both labels, restore the "Quick
    // Look" title and disable both actions.
    m_paths.clear();
    m_current = -1;
    m_image = QImage();
    m_fullSize = QSize();
    m_loading = false;
    m_canvas->setPicture({}, {});
    updateTexts();
    QWidget::closeEvent(event);
}

} // namespace qrv::app
