// The table model of the action page: the engine's action list itself (the
// same objects, so switching an action here switches it everywhere), one row
// per action with its switch, its icon and name, and its kind. Rows are
// reordered by dragging them within the table (the private type
// "DragToRearrange"); a drop lands the action just above the row it was
// dropped on.
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <memory>

#include "convert/Action.h"

namespace qrv::app {

// Moves the action at `from` so that it lands just above the row `to` had
// before the move (`to` may be the count: the end).
void moveAction(QList<std::shared_ptr<Action>>& actions, int from, int to);

class ActionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SwitchColumn, NameColumn, KindColumn, ColumnCount };
    static constexpr const char* kDragType = "application/x-qrv-DragToRearrange";

    explicit ActionListModel(QList<std::shared_ptr<Action>>& actions, QObject* parent = nullptr);

    QList<std::shared_ptr<Action>>& actions() const { return m_actions; }
    std::shared_ptr<Action> actionAt(int row) const;
    // The list changed from outside (a preset was loaded): show it again.
    void reload();
    void append(const std::shared_ptr<Action>& action);
    void removeAt(int row);
    void replaceAt(int row, const std::shared_ptr<Action>& action);
    // Drag reordering, also reachable without a drag.
    void move(int from, int to);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // The list, its order or an action's switch changed.
    void actionsChanged();

private:
    int dropRow(int row, const QModelIndex& parent) const;
    QList<std::shared_ptr<Action>>& m_actions;
};

} // namespace qrv::app
