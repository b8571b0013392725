/*
 * Builds the watermark anchor picker. Each kCells entry becomes a checkable tool button placed at
 * its row and column and added to an exclusive QButtonGroup under its code, so group ids and
 * anchor codes are the same numbers. setPosition, position and button all work through the group.
 * A user's click reaches the owner as positionChanged through the group's idClicked.
 */
#include "ui/AnchorGrid.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QToolButton>

namespace qrv::ui {

namespace {

struct Cell {
    int code;
    int row;
    int column;
    const char* name;
    const char* arrow;
};

const Cell kCells[] = {
    {1, 0, 0, "Top left", "↖"},    {2, 0, 1, "Top centre", "↑"},    {3, 0, 2, "Top right", "↗"},
    {8, 1, 0, "Middle left", "←"}, {0, 1, 1, "Centre", "•"},        {4, 1, 2, "Middle right", "→"},
    {7, 2, 0, "Bottom left", "↙"}, {6, 2, 1, "Bottom centre", "↓"}, {5, 2, 2, "Bottom right", "↘"},
};

} // namespace

AnchorGrid::AnchorGrid(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Anchor"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // Buttons join the group in table order, but only the id given to addButton carries the code.
    for (const Cell& cell : kCells) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setText(QString::fromUtf8(cell.arrow));
        b->setFixedSize(26, 22);
        b->setAccessibleName(QString::fromUtf8(cell.name));
        b->setToolTip(QStringLiteral("Anchor the mark %1").arg(QString::fromUtf8(cell.name).toLower()));
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoRaise(false);
        grid->addWidget(b, cell.row, cell.column);
        m_group->addButton(b, cell.code);
    }
    // The chosen anchor stands out in the selection colour, in any style.
    setStyleSheet(
        QStringLiteral("QToolButton:checked { background: palette(highlight); color: "
                       "palette(highlighted-text); border: 1px solid palette(highlight); border-radius: 3px; }"));
    // Only clicks report a change: setPosition checks a button without clicking it, so it emits
    // nothing.
    connect(m_group, &QButtonGroup::idClicked, this, &AnchorGrid::positionChanged);
}

void AnchorGrid::setPosition(int code)
{
    QAbstractButton* b = m_group->button(code);
    if (!b)
        b = m_group->button(1);
    b->setChecked(true);
}

int AnchorGrid::position() const
{
    // Until setPosition or a click has checked a button, none is checked and this returns -1.
    return m_group->checkedId();
}

QToolButton* AnchorGrid::button(int code) const
{
    return qobject_cast<QToolButton*>(m_group->button(code));
}

} // namespace qrv::ui
