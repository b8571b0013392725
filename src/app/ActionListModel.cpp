/*
 * Presents a list of shared Action pointers, held by reference and owned elsewhere, as a
 * three-column table: an on/off check box, the name with an icon, and the kind. Each edit method
 * changes that list in place, sends the matching Qt model signals and then actionsChanged. Drag
 * and drop reorders rows within this one table only: mimeData records the model's address and the
 * sorted dragged rows, canDropMimeData accepts only a move from the same model, and dropMimeData
 * makes the move itself through move().
 */
#include "app/ActionListModel.h"

#include <QDataStream>
#include <QIODevice>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>

#include "frames/PhotoFrame.h"
#include "watermark/Watermark.h"

namespace qrv::app {

// `to` is an insertion position in the list before the move, from 0 to size. For example, [A,B,C]
// with from 0 and to 2: A is inserted at 2, giving [A,B,A,C], then removed from 0, giving [B,A,C].
// With from 2 and to 0, C is taken out and inserted at 0, giving [C,A,B].
void moveAction(QList<std::shared_ptr<Action>>& actions, int from, int to)
{
    if (from < 0 || from >= actions.size() || to < 0 || to > actions.size())
        return;
    if (from >= to) {
        std::shared_ptr<Action> a = actions.takeAt(from);
        actions.insert(to, a);
    } else {
        actions.insert(to, actions.at(from));
        actions.removeAt(from);
    }
}

// m_actions is a reference, so the list must outlive the model.
ActionListModel::ActionListModel(QList<std::shared_ptr<Action>>& actions, QObject* parent)
    : QAbstractTableModel(parent), m_actions(actions)
{
}

// Returns null for any row out of range, so data and setData can pass any index.
std::shared_ptr<Action> ActionListModel::actionAt(int row) const
{
    return row >= 0 && row < m_actions.size() ? m_actions.at(row) : nullptr;
}

// For a list changed outside the model: the reset makes every view ask for all rows again.
void ActionListModel::reload()
{
    beginResetModel();
    endResetModel();
    emit actionsChanged();
}

void ActionListModel::append(const std::shared_ptr<Action>& action)
{
    if (!action)
        return;
    const int row = int(m_actions.size());
    beginInsertRows({}, row, row);
    m_actions.append(action);
    endInsertRows();
    emit actionsChanged();
}

void ActionListModel::removeAt(int row)
{
    if (row < 0 || row >= m_actions.size())
        return;
    beginRemoveRows({}, row, row);
    m_actions.removeAt(row);
    endRemoveRows();
    emit actionsChanged();
}

// The row count stays the same, so only the row's cells across all columns are reported changed.
void ActionListModel::replaceAt(int row, const std::shared_ptr<Action>& action)
{
    if (row < 0 || row >= m_actions.size() || !action)
        return;
    m_actions[row] = action;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit actionsChanged();
}

void ActionListModel::move(int from, int to)
{
    // Moving to `from` or to `from + 1` leaves the order unchanged, so these return without any
    // signal.
    if (from < 0 || from >= m_actions.size() || to < 0 || to > m_actions.size() || to == from || to == from + 1)
        return;
    beginResetModel();
    moveAction(m_actions, from, to);
    endResetModel();
    emit actionsChanged();
}

int ActionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_actions.size());
}

int ActionListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActionListModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<Action> a = actionAt(index.row());
    if (!a)
        return {};
    // The kind is chosen by the class name; only a PhotoFrame has its own icon.
    const bool frame = a->className() == QLatin1String("PhotoFrame");
    switch (index.column()) {
    case SwitchColumn:
        if (role == Qt::CheckStateRole)
            return a->enabled() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Draw this action on the photos");
        break;
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return a->name().isEmpty() ? QStringLiteral("(no name)") : a->name();
        if (role == Qt::DecorationRole) {
            if (frame) {
                if (auto* f = dynamic_cast<PhotoFrame*>(a.get()))
                    return QPixmap::fromImage(f->icon());
            }
            // Also reached when the cast above fails: every other action shows the shared
            // watermark icon.
            return QPixmap::fromImage(WatermarkWrapper::icon());
        }
        break;
    case KindColumn:
        if (role == Qt::DisplayRole)
            return frame ? QStringLiteral("Photo Frame") : QStringLiteral("Watermark");
        break;
    default:
        break;
    }
    return {};
}

bool ActionListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const std::shared_ptr<Action> a = actionAt(index.row());
    if (!a || index.column() != SwitchColumn || role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked turns the action on; any other check state turns it off.
    a->setEnabled(value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit actionsChanged();
    return true;
}

QVariant ActionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SwitchColumn:
        return QStringLiteral("On");
    case NameColumn:
        return QStringLiteral("Name");
    case KindColumn:
        return QStringLiteral("Kind");
    default:
        return {};
    }
}

Qt::ItemFlags ActionListModel::flags(const QModelIndex& index) const
{
    // Only the invalid root index takes drops; rows do not, so drops land between rows rather than
    // onto one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == SwitchColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

Qt::DropActions ActionListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList ActionListModel::mimeTypes() const
{
    return {QLatin1String(kDragType)};
}

QMimeData* ActionListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& i : indexes) {
        // The view passes one index per selected cell, so a row appears once per column and is
        // counted once here.
        if (!rows.contains(i.row()))
            rows << i.row();
    }
    // Sorted so that the first row in the payload is the topmost dragged row.
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Which table the rows come from: drops are taken from this table only.
    out << quintptr(this) << rows;
    auto* data = new QMimeData;
    data->setData(QLatin1String(kDragType), bytes);
    return data;
}

// Qt passes -1 when the drop has no position between rows. With no parent either, the drop goes
// after the last row: with 3 rows the result is 3.
int ActionListModel::dropRow(int row, const QModelIndex& parent) const
{
    // Dropped on a row: just above it.
    if (row < 0)
        row = parent.isValid() ? parent.row() : int(m_actions.size());
    return row;
}

bool ActionListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) const
{
    Q_UNUSED(column);
    Q_UNUSED(row);
    Q_UNUSED(parent);
    // The position is not checked: any move carrying this table's format is accepted here, and the
    // source address then decides.
    if (!data || action != Qt::MoveAction || !data->hasFormat(QLatin1String(kDragType)))
        return false;
    QDataStream in(data->data(QLatin1String(kDragType)));
    quintptr source = 0;
    in >> source;
    return source == quintptr(this);
}

bool ActionListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    QDataStream in(data->data(QLatin1String(kDragType)));
    quintptr source = 0;
    QList<int> rows;
    in >> source >> rows;
    if (rows.isEmpty())
        return false;
    // Only the topmost dragged row is moved, to the row the drop resolves to.
    move(rows.first(), dropRow(row, parent));
    // The move is done here; the view must not remove the dragged rows.
    return false;
}

} // namespace qrv::app
