/*
 * Presents a vector of groups, each with child rows, as a two-level Qt tree with two columns. Each
 * index carries an internal id that tells its level: kGroupId for a top-level group, and 1 + the
 * group's row for a child. With that id, parent() can rebuild a child's parent without stored
 * pointers. nodeOf turns an index back into its MetaInfoObject, and data, rowCount, flags and
 * textOf all go through it. setEntries swaps the whole vector inside a model reset.
 */
#include "ui/MetaInfoModel.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace qrv::ui {

namespace {
// Internal ids: 0 for a group, 1 + the group's row for a row of that group.
constexpr quintptr kGroupId = 0;
} // namespace

MetaInfoModel::MetaInfoModel(QObject* parent) : QAbstractItemModel(parent) {}

void MetaInfoModel::setEntries(std::vector<MetaInfoObject> groups)
{
    // Views must hear of the reset before m_groups changes, because every index they hold points
    // into the old vector.
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
}

// Returns null for an invalid index, or when its group or row is outside the current vectors, so
// callers test the pointer rather than the index. For a child with internal id 3, the group is
// m_groups[2] and the index's row is looked up in that group's children.
const MetaInfoObject* MetaInfoModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == kGroupId)
        return index.row() < int(m_groups.size()) ? &m_groups[size_t(index.row())] : nullptr;
    // Internal id 0 was handled above, so subtracting 1 undoes the encoding made in index() and
    // gives the group's row.
    const size_t group = size_t(index.internalId() - 1);
    if (group >= m_groups.size())
        return nullptr;
    const auto& rows = m_groups[group].children();
    return index.row() < int(rows.size()) ? &rows[size_t(index.row())] : nullptr;
}

// Columns beyond 1 are refused to match columnCount. A child index is made only under a group
// index (id 0) whose row is in range. Row 4 under group 2 gets internal id 3.
QModelIndex MetaInfoModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 1)
        return {};
    if (!parent.isValid())
        return row < int(m_groups.size()) ? createIndex(row, column, kGroupId) : QModelIndex();
    if (parent.internalId() != kGroupId || parent.row() >= int(m_groups.size()))
        return {};
    if (row >= int(m_groups[size_t(parent.row())].children().size()))
        return {};
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex MetaInfoModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kGroupId)
        return {};
    // The parent is always made in column 0, matching what index(row, 0) gives a view for the
    // group.
    return createIndex(int(child.internalId() - 1), 0, kGroupId);
}

int MetaInfoModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    // Only column 0 of a group has children, as tree views expect.
    if (parent.column() != 0)
        return 0;
    const MetaInfoObject* node = nodeOf(parent);
    // A child's node exists but has internal id other than kGroupId, so it reports no rows.
    return node && parent.internalId() == kGroupId ? int(node->children().size()) : 0;
}

int MetaInfoModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant MetaInfoModel::data(const QModelIndex& index, int role) const
{
    const MetaInfoObject* node = nodeOf(index);
    if (!node)
        return {};
    const bool group = node->isGroup();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::EditRole:
        // Tooltip and edit roles give the same text as the display, so the read-only editor opens
        // holding the full value.
        return index.column() == TitleColumn ? node->title() : node->valueText();
    case Qt::FontRole:
        if (group) {
            QFont font = QApplication::font();
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        if (group) {
            // A tint of the text colour on the base: subtle in light and dark themes.
            const QPalette pal = QApplication::palette();
            QColor base = pal.color(QPalette::Base);
            const QColor text = pal.color(QPalette::Text);
            // Each channel is 92 % base and 8 % text: a white base with black text gives 1.0 ×
            // 0.92 + 0 × 0.08 = 0.92, a light grey.
            const double t = 0.08;
            base.setRgbF(float(base.redF() * (1 - t) + text.redF() * t),
                         float(base.greenF() * (1 - t) + text.greenF() * t),
                         float(base.blueF() * (1 - t) + text.blueF() * t));
            return base;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (group && index.column() == ValueColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant MetaInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TitleColumn ? QStringLiteral("Property") : QStringLiteral("Value");
}

Qt::ItemFlags MetaInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Rows' values open in a read-only editor on double-click, for copying a part.
    if (index.column() == ValueColumn && !nodeOf(index)->isGroup())
        f |= Qt::ItemIsEditable;
    // Marking rows as childless lets views skip asking them for children.
    if (nodeOf(index)->isGroup() == false)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QString MetaInfoModel::textOf(const QModelIndexList& indexes) const
{
    QStringList lines;
    QList<QModelIndex> rows;
    for (const QModelIndex& i : indexes) {
        // Selecting both columns of a row gives two indexes; keying on the title column counts
        // that row once.
        const QModelIndex first = i.siblingAtColumn(TitleColumn);
        if (!rows.contains(first))
            rows << first;
    }
    // The sort key is (group row, -1) for a group and (group row, own row) for a child, so each
    // group comes before its rows. Group 1 is (1,-1), its first row (1,0), and row 2 of group 0 is
    // (0,2), which sorts ahead of both.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        const int ga = a.parent().isValid() ? a.parent().row() : a.row();
        const int gb = b.parent().isValid() ? b.parent().row() : b.row();
        if (ga != gb)
            return ga < gb;
        const int ra = a.parent().isValid() ? a.row() : -1;
        const int rb = b.parent().isValid() ? b.row() : -1;
        return ra < rb;
    });
    for (const QModelIndex& r : rows) {
        const MetaInfoObject* node = nodeOf(r);
        if (!node)
            continue;
        // A group gives just its title; a row gives "title: value". An empty selection joins to an
        // empty string.
        lines << (node->isGroup() ? node->title() : node->title() + QStringLiteral(": ") + node->valueText());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qrv::ui
