// The metadata outline of the information panel as a Qt item model: the
// groups of the outline ("General", "Exif", "Tiff") at the top level, their
// rows below, two columns ("title" and "value"). Group rows are bold on a
// subtle background with their value right-aligned. Every item is selectable
// so that values can be copied.
//
// Threading: main thread only; the outline is built elsewhere and handed over.
#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "library/MetaInfoObject.h"

namespace qrv::ui {

class MetaInfoModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { TitleColumn = 0, ValueColumn = 1 };

    explicit MetaInfoModel(QObject* parent = nullptr);

    // Replaces the shown groups; an empty list empties the outline.
    void setEntries(std::vector<MetaInfoObject> groups);
    const std::vector<MetaInfoObject>& entries() const { return m_groups; }

    // The selected rows as "title: value" lines, for the clipboard.
    QString textOf(const QModelIndexList& indexes) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const MetaInfoObject* nodeOf(const QModelIndex& index) const;
    std::vector<MetaInfoObject> m_groups;
};

} // namespace qrv::ui
