// LibraryModel: the library — the ordered list of Photo items the user works
// on, what the conversion job and the PDF export take as input — as a list
// model for the thumbnail browser. It keeps the total size on disk of its
// items and the status line under the thumbnails, reorders, removes and
// clears items, and settles drags and drops: rows dragged inside the browser
// are moved, files dropped from elsewhere are handed on as an import request.
//
// The pixel size of an item (its subtitle) is read on first request on a
// thread of the model's own, never on the main thread; until it arrives the
// subtitle is empty, and dataChanged announces it. Thumbnails come from a
// source the application sets (the browser's thumbnail loader); a null image
// means "not ready", and thumbnailArrived() announces one that is.
//
// Paths are unique in the library: appending a path already present adds
// nothing. removeRows() is deliberately not provided: a view that finishes a
// move-drop by removing the dragged rows leaves them where the model put them.
//
// Threading: a main-thread object; every signal is emitted there.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

#include "library/Photo.h"

namespace qrv {

class LibraryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(int selectedCount READ selectedCount WRITE setSelectedCount NOTIFY statusTextChanged)
    Q_PROPERTY(quint64 totalSize READ totalSize NOTIFY statusTextChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1, // QString: the absolute path
        TitleRole,                   // QString: the file name (also Qt::DisplayRole)
        SubtitleRole,                // QString: "W x H"; empty until the pixel size is known
        ThumbnailRole,               // QImage from the thumbnail source (also Qt::DecorationRole); none until ready
        PreviewTitleRole,            // QString: "name (W x H)", the name alone until the pixel size is known
        FileSizeRole,                // quint64: bytes on disk
    };
    Q_ENUM(Role)

    // The MIME type of rows dragged inside the browser.
    static const QString kRowsMimeType;

    explicit LibraryModel(QObject* parent = nullptr);
    ~LibraryModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The same as moveItems() for a run of rows (views that move rows
    // themselves ask for this).
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

    // Drag and drop: items drag out as file URLs (and, inside, as rows).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Rows of this model are moved before `row` (or before `parent`'s row, or
    // to the end); local files from elsewhere are asked for through
    // importRequested().
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    const QList<std::shared_ptr<Photo>>& sourceImages() const { return m_photos; }
    std::shared_ptr<Photo> photoAt(int row) const;
    // The paths in library order.
    QStringList paths() const;
    int rowOfPath(const QString& path) const; // -1 when absent
    bool contains(const QString& path) const { return rowOfPath(path) >= 0; }
    bool isEmpty() const { return m_photos.isEmpty(); }
    quint64 totalSize() const { return m_totalSize; }

    // Appends the items in order, leaving out paths already present; true
    // when the library was empty before.
    bool appendPhotos(const QList<std::shared_ptr<Photo>>& photos);
    // Moves the items at `rows` to `toIndex` (an index of the list as it is
    // before the move), keeping their relative order: moving 1 and 3 of
    // a b c d e f to 5 gives a c e b d f. Rows out of range are ignored.
    bool moveItems(const QList<int>& rows, int toIndex);
    // Removes the items at `rows`; their sizes leave the total.
    void removeItems(const QList<int>& rows);
    void clear();
    // Moves the files of the items at `rows` to the desktop's trash and
    // removes their items (also those whose file is already gone). An item
    // whose file could not be moved stays in the library; its path is
    // returned, for the caller to tell the user.
    QStringList moveItemsToTrash(const QList<int>& rows);

    // "%d of %d photos selected - %@ on disk" with a selection, otherwise
    // "%d photos - %@ on disk"; the size as CapacityString writes it.
    QString statusText(int selectedCount) const;
    QString statusText() const { return statusText(m_selectedCount); }
    int selectedCount() const { return m_selectedCount; }
    void setSelectedCount(int count);

    // Where thumbnails come from: called on the main thread with a path,
    // answers the thumbnail or a null image while it is not ready.
    void setThumbnailSource(std::function<QImage(const QString& path)> source);

public slots:
    // The thumbnail of `path` is ready: its row's thumbnail is asked again.
    void thumbnailArrived(const QString& path);

signals:
    void statusTextChanged();
    void emptyChanged(bool empty);
    // Files and folders dropped from elsewhere, to be imported.
    void importRequested(const QStringList& paths);

private:
    class DimensionReader;
    void requestDimension(const std::shared_ptr<Photo>& photo) const;
    Q_INVOKABLE void applyDimensions();
    void structureChanged();

    QList<std::shared_ptr<Photo>> m_photos;
    quint64 m_totalSize = 0;
    int m_selectedCount = 0;
    std::function<QImage(const QString&)> m_thumbnailSource;
    mutable QHash<QString, int> m_rows; // path → row, rebuilt after changes
    mutable bool m_rowsValid = true;
    mutable QSet<QString> m_dimensionRequested;
    std::unique_ptr<DimensionReader> m_reader;
};

} // namespace qrv
