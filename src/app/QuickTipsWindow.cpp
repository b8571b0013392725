/*
 * Builds a paged tips window from the fixed kTips table, one page per entry with a picture, a bold
 * title and a rich-text body, stacked in a QStackedWidget. Back and Next step through the pages
 * via showTip, which clamps the index and keeps the "Tip N of M" counter and the buttons' enabled
 * state in step with it.
 */
#include "app/QuickTipsWindow.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/Icons.h"

namespace qrv::app {

namespace {

// One tip: picture is the base name of an SVG under :/qrv/tips/, and text is rich text that may
// use <b>.
struct Tip {
    const char* picture;
    const char* title;
    const char* text;
};

// The order here is the page order; with five entries the counter runs from "Tip 1 of 5" to "Tip 5
// of 5".
const Tip kTips[] = {
    {"add", "Add your photos",
     "Drag photos or whole folders from your file manager into the window, or choose <b>Add</b> "
     "(Ctrl+O). Folders can be searched several levels deep: see Preferences."},
    {"info", "Look closer",
     "Select a photo to see its size, camera settings and colour histogram in the information panel. "
     "<b>Info</b> (Ctrl+Shift+I) shows and hides the panel."},
    {"convert", "Convert them all at once",
     "<b>Convert</b> (Ctrl+Return) turns every photo of the list upright, resizes it and writes it as JPEG, "
     "TIFF, PNG, GIF or BMP, keeping its metadata. Existing files are never replaced unasked."},
    {"decorate", "Decorate and share",
     "<b>Decorate</b> adds photo frames and text or image watermarks; captions can carry each photo's "
     "date and camera. <b>Export PDF</b> gathers the list into one document, a photo a page."},
    {"preferences", "Make it yours",
     "<b>Preferences</b> (Ctrl+,) keep the format, quality and size you convert to, and whether the list "
     "of the last session comes back at start."},
};

} // namespace

QuickTipsWindow::QuickTipsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("quickTipsWindow"));
    setWindowTitle(QStringLiteral("Quick Tips"));
    // Runs before the loop below requests any :/qrv/tips/ picture.
    ui::ensureAppResources();

    m_pages = new QStackedWidget(this);
    for (const Tip& tip : kTips) {
        auto* page = new QWidget(m_pages);
        auto* picture = new QLabel(page);
        picture->setAlignment(Qt::AlignCenter);
        // The SVG is rendered at 360x225 logical pixels for this window's pixel ratio, so it stays
        // sharp on high-density screens.
        picture->setPixmap(QIcon(QStringLiteral(":/qrv/tips/%1.svg").arg(QLatin1String(tip.picture)))
                               .pixmap(QSize(360, 225), devicePixelRatioF()));
        picture->setMinimumHeight(230);
        auto* title = new QLabel(QLatin1String(tip.title), page);
        title->setObjectName(QStringLiteral("tipTitle"));
        QFont f = title->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(QString::fromUtf8(tip.text), page);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setTextFormat(Qt::RichText);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(picture);
        layout->addWidget(title);
        // Stretch 1 lets the body take the spare height, so the picture and the title keep their
        // natural size.
        layout->addWidget(text, 1);
        m_pages->addWidget(page);
    }

    m_counter = new QLabel(this);
    // Disabled only for its greyed look.
    m_counter->setEnabled(false);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setToolTip(QStringLiteral("Previous tip"));
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_next->setToolTip(QStringLiteral("Next tip"));
    m_next->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setToolTip(QStringLiteral("Close the tips"));
    // Both steps rely on the clamp in showTip, so a click past either end stays on the end page.
    connect(m_back, &QPushButton::clicked, this, [this] { showTip(currentTip() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showTip(currentTip() + 1); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_counter);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    // Sets the counter and disables Back before the window is first shown.
    showTip(0);
    resize(480, 440);
}

int QuickTipsWindow::tipCount() const
{
    return m_pages->count();
}

int QuickTipsWindow::currentTip() const
{
    return m_pages->currentIndex();
}

void QuickTipsWindow::showTip(int index)
{
    // For example, 5 with five tips clamps to 4, which gives "Tip 5 of 5", Next disabled and Back
    // enabled.
    index = std::clamp(index, 0, tipCount() - 1);
    m_pages->setCurrentIndex(index);
    m_counter->setText(QStringLiteral("Tip %1 of %2").arg(index + 1).arg(tipCount()));
    m_back->setEnabled(index > 0);
    m_next->setEnabled(index + 1 < tipCount());
}

} // namespace qrv::app
