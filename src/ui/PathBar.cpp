/*
 * Shows a path as a row of tool buttons, one for each prefix of the path, separated by disabled
 * "›" labels, and hides the leading ones when the bar is too narrow. setPath stores the path and
 * calls rebuild. rebuild throws away every widget in the layout and creates fresh buttons from
 * componentsOf. fitComponents runs after each rebuild and each resize. Each button keeps its full
 * path in a dynamic property. The event filter (double-click) and the click handler (keyboard)
 * read that property to call the opener and emit componentActivated.
 */
#include "ui/PathBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>

namespace qrv::ui {

namespace {
// Name of the dynamic property under which each button stores the full path it stands for.
constexpr const char* kComponentPath = "qrvComponentPath";
}

PathBar::PathBar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setAccessibleName(QStringLiteral("Path of the selected photo"));
    setToolTip(QStringLiteral("Double-click a folder to open it"));
    m_opener = [](const QString& p) { QDesktopServices::openUrl(QUrl::fromLocalFile(p)); };
}

// A relative path is not split: "a/b" gives just "a/b". For "/home//a/", cleanPath gives
// "/home/a", and the result is "/", "/home", "/home/a".
QStringList PathBar::componentsOf(const QString& path)
{
    QStringList out;
    if (path.isEmpty())
        return out;
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return {clean};
    out << QStringLiteral("/");
    QString sofar;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += QLatin1Char('/') + part;
        out << sofar;
    }
    return out;
}

void PathBar::setPath(const QString& path)
{
    // Setting the same path again would needlessly recreate every button.
    if (path == m_path)
        return;
    m_path = path;
    rebuild();
}

QStringList PathBar::componentPaths() const
{
    QStringList out;
    for (const QToolButton* b : m_buttons)
        out << b->property(kComponentPath).toString();
    return out;
}

void PathBar::rebuild()
{
    // This also takes out the stretches; they have no widget, and deleting a null pointer does
    // nothing. A new stretch is added after the buttons.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    m_separators.clear();
    QFileIconProvider icons;
    const QStringList parts = componentsOf(m_path);
    for (int i = 0; i < parts.size(); ++i) {
        const QString& full = parts.at(i);
        if (i > 0) {
            auto* sep = new QLabel(QStringLiteral("›"), this);
            sep->setContentsMargins(2, 0, 2, 0);
            sep->setEnabled(false);
            m_layout->addWidget(sep);
            m_separators << sep;
        }
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const QFileInfo info(full);
        // QFileInfo("/").fileName() is empty, so the root is given its text directly.
        b->setText(full == QLatin1String("/") ? QStringLiteral("/") : info.fileName());
        b->setIcon(icons.icon(info));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(full);
        b->setAccessibleName(full);
        b->setProperty(kComponentPath, full);
        b->setFocusPolicy(Qt::TabFocus);
        // The bar watches each button, so a double-click reaches eventFilter, which consumes it.
        b->installEventFilter(this);
        // The keyboard opens a component with Return as the mouse does with a double-click.
        connect(b, &QToolButton::clicked, this, [this, b] {
            // A click made with the mouse over the button is left alone, because the mouse opens a
            // component by double-click. Only a press while the button has focus and the mouse is
            // elsewhere opens it here.
            if (b->hasFocus() && !b->underMouse()) {
                const QString p = b->property(kComponentPath).toString();
                m_opener(p);
                emit componentActivated(p);
            }
        });
        m_layout->addWidget(b);
        m_buttons << b;
    }
    // The trailing stretch keeps the buttons packed to the left.
    m_layout->addStretch(1);
    fitComponents();
    updateGeometry();
}

QSize PathBar::minimumSizeHint() const
{
    const QSize whole = QWidget::minimumSizeHint();
    if (m_buttons.isEmpty())
        return whole;
    // A bar may shrink to the width of the last button alone, the file's name, since fitComponents
    // always keeps that one shown.
    return {m_buttons.last()->sizeHint().width(), whole.height()};
}

void PathBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitComponents();
}

void PathBar::fitComponents()
{
    // From the file back towards the root, as many components as fit.
    int used = 0;
    bool fits = true;
    // The last button is shown even when it is wider than the bar. Once one component fails to
    // fit, fits stays false, so every earlier one hides too and no gaps open. With width 300,
    // buttons 120, 100 and 90 wide and separators 10 wide, the last uses 100 and the middle brings
    // the total to 210. The first would make 330, so it hides.
    for (qsizetype i = m_buttons.size() - 1; i >= 0; --i) {
        int need = m_buttons.at(i)->sizeHint().width();
        if (i > 0)
            need += m_separators.at(i - 1)->sizeHint().width();
        const bool last = i == m_buttons.size() - 1;
        fits = fits && (last || used + need <= width());
        if (fits)
            used += need;
        m_buttons.at(i)->setVisible(fits);
        if (i > 0)
            m_separators.at(i - 1)->setVisible(fits);
    }
}

QStringList PathBar::shownComponentPaths() const
{
    QStringList out;
    for (const QToolButton* b : m_buttons)
        if (!b->isHidden())
            out << b->property(kComponentPath).toString();
    return out;
}

bool PathBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QString p = watched->property(kComponentPath).toString();
        // An object without the property is not a component button, so its double-click passes on.
        if (!p.isEmpty()) {
            m_opener(p);
            emit componentActivated(p);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qrv::ui
