/*
 * Holds the library's photos as a flat Qt list model. It serves titles, paths, subtitles, file
 * sizes and thumbnails per row, takes drags of its own rows as moves and drops of local files as
 * import requests, and keeps a byte total and a selected count for the status line. Pixel sizes
 * are read lazily: asking for the subtitle or preview title of an unloaded photo queues it on a
 * DimensionReader thread, whose results come back through a queued applyDimensions call on the
 * main thread. Every change of row count or order goes through structureChanged, which drops the
 * path-to-row cache that rowOfPath rebuilds on its next use.
 */
#include "library/LibraryModel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "convert/StringHelpers.h"
#include "platform/Trash.h"

namespace qrv {

// Payload type that names dragged rows; mimeData sets it next to plain file URLs, so a drop
// outside the browser still sees the files.
const QString LibraryModel::kRowsMimeType = QStringLiteral("application/x-qrv-library-rows");

// Reads pixel sizes on a thread of its own, one file at a time in the order
// asked, and hands them to the model on the main thread. Requests and results
// pass under the reader's lock; the queued call that wakes the model carries
// no data. Items removed before their turn are not read.
class LibraryModel::DimensionReader {
public:
    // The model pointer is raw; the model's destructor resets the reader first, so this thread has
    // ended before the model goes.
    explicit DimensionReader(LibraryModel* model) : m_model(model) {}
    // A read in progress runs without the lock, so the thread finishes that one file, sees m_stop
    // at its next wait and returns before the join completes.
    ~DimensionReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void request(const std::shared_ptr<Photo>& photo)
    {
        {
            std::lock_guard lock(m_mutex);
            // The queue holds weak pointers: a photo removed from the model before its turn
            // expires and is skipped instead of being read.
            m_queue.push_back(photo);
            // The thread starts on the first request only, and under the lock, so at most one
            // reader thread ever runs.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { work(); });
        }
        m_wake.notify_one();
    }

    std::vector<std::pair<std::shared_ptr<Photo>, QSizeF>> takeResults()
    {
        std::lock_guard lock(m_mutex);
        // Swapping the list out hands each result to the main thread once and leaves the worker an
        // empty list to fill.
        return std::exchange(m_results, {});
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Sleeps until there is work or the reader is stopping; stopping wins even when
            // requests remain queued.
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            // lock() gives null once the model and every other owner have dropped the photo.
            std::shared_ptr<Photo> photo = m_queue.front().lock();
            m_queue.pop_front();
            if (!photo)
                continue;
            const QString path = photo->path();
            // The lock is released during the slow file read, so request() and takeResults() on
            // the main thread are never held up by it.
            lock.unlock();
            const QSizeF size = Photo::readDimension(path);
            lock.lock();
            // Only a result landing in an empty list posts a wake-up; later ones join that list
            // until applyDimensions takes it. Three reads finished before the main thread runs
            // give one queued call that applies all three.
            const bool first = m_results.empty();
            m_results.emplace_back(std::move(photo), size);
            if (first && !m_stop) {
                // By name: the queued call carries nothing made on this thread.
                QMetaObject::invokeMethod(m_model, "applyDimensions", Qt::QueuedConnection);
            }
        }
    }

    LibraryModel* const m_model;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::weak_ptr<Photo>> m_queue;
    std::vector<std::pair<std::shared_ptr<Photo>, QSizeF>> m_results;
    bool m_stop = false;
    std::thread m_thread;
};

LibraryModel::LibraryModel(QObject* parent)
    : QAbstractListModel(parent), m_reader(std::make_unique<DimensionReader>(this))
{
}

LibraryModel::~LibraryModel()
{
    // The reader's thread ends before anything it may call back goes.
    m_reader.reset();
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_photos.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end and any column but 0 give an empty value.
    if (!index.isValid() || index.row() >= m_photos.size() || index.column() != 0)
        return {};
    const std::shared_ptr<Photo>& photo = m_photos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return photo->title();
    case PathRole:
    case Qt::ToolTipRole:
        return photo->path();
    case SubtitleRole:
        // An unloaded photo shows an empty subtitle and queues its size read; applyDimensions
        // later emits dataChanged for this role, so views ask again and get the full text.
        if (photo->isLoaded())
            return photo->subtitle();
        requestDimension(photo);
        return QString();
    case PreviewTitleRole:
        if (photo->isLoaded())
            return photo->previewTitle();
        // Until its size is known the preview falls back to the plain title.
        requestDimension(photo);
        return photo->title();
    case FileSizeRole:
        return QVariant::fromValue(photo->size());
    case Qt::DecorationRole:
    case ThumbnailRole: {
        if (!m_thumbnailSource)
            return {};
        // The source is called on every request for this role; a null image yields an empty value,
        // so views draw no decoration.
        const QImage image = m_thumbnailSource(photo->path());
        return image.isNull() ? QVariant() : QVariant(image);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    names.insert(TitleRole, "title");
    names.insert(SubtitleRole, "subtitle");
    names.insert(ThumbnailRole, "thumbnail");
    names.insert(PreviewTitleRole, "previewTitle");
    names.insert(FileSizeRole, "fileSize");
    return names;
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const
{
    // An invalid index is the free area of the view; dropping there is allowed so files can be
    // dropped onto an empty or short list.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

// ---- drag and drop ----

namespace {

// Rows dragged inside the browser name their model, so that a drag from
// another window or process is taken for the files it carries instead.
QByteArray encodeRows(const LibraryModel* model, const QList<int>& rows)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The process id plus the model's address identify this exact model; a drag from another
    // process or model gives a different pair, which decodeRows rejects.
    out << qint64(::getpid()) << quint64(reinterpret_cast<quintptr>(model)) << rows;
    return bytes;
}

std::optional<QList<int>> decodeRows(const LibraryModel* model, const QMimeData* data)
{
    if (!data || !data->hasFormat(LibraryModel::kRowsMimeType))
        return std::nullopt;
    QDataStream in(data->data(LibraryModel::kRowsMimeType));
    qint64 pid = 0;
    quint64 id = 0;
    QList<int> rows;
    in >> pid >> id >> rows;
    // A truncated stream, another process or another model all make the drop fall back to its file
    // URLs.
    if (in.status() != QDataStream::Ok || pid != qint64(::getpid()) || id != quint64(reinterpret_cast<quintptr>(model)))
        return std::nullopt;
    return rows;
}

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // Non-local URLs and URLs with an empty local path are skipped.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

} // namespace

QStringList LibraryModel::mimeTypes() const
{
    return {kRowsMimeType, QStringLiteral("text/uri-list")};
}

QMimeData* LibraryModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.model() == this && index.row() < m_photos.size())
            rows << index.row();
    // Sorting and removing repeats puts the URLs in row order, once each, whatever order the
    // indexes came in: rows 5, 2, 5 give 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // A null result means there is nothing to drag.
    if (rows.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (int row : rows)
        urls << QUrl::fromLocalFile(m_photos.at(row)->path());
    data->setUrls(urls);
    data->setData(kRowsMimeType, encodeRows(this, rows));
    return data;
}

Qt::DropActions LibraryModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions LibraryModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

bool LibraryModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const
{
    if (action != Qt::MoveAction && action != Qt::CopyAction)
        return false;
    return decodeRows(this, data).has_value() || !localFiles(data).isEmpty();
}

bool LibraryModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (const std::optional<QList<int>> rows = decodeRows(this, data)) {
        // The target is the row given, else the row of the item dropped on, else the end of the
        // list.
        const int to = row >= 0 ? row : (parent.isValid() ? parent.row() : int(m_photos.size()));
        return moveItems(*rows, to);
    }
    // Dropped files are passed on for import and the drop reports success, though the import
    // itself runs later.
    emit importRequested(localFiles(data));
    return true;
}

// ---- the list ----

std::shared_ptr<Photo> LibraryModel::photoAt(int row) const
{
    // Out-of-range rows, negative ones included, give null.
    return row >= 0 && row < m_photos.size() ? m_photos.at(row) : nullptr;
}

QStringList LibraryModel::paths() const
{
    QStringList list;
    list.reserve(m_photos.size());
    for (const std::shared_ptr<Photo>& photo : m_photos)
        list << photo->path();
    return list;
}

int LibraryModel::rowOfPath(const QString& path) const
{
    // Built lazily on the first lookup after a change; appendPhotos keeps paths unique, so each
    // path maps to exactly one row.
    if (!m_rowsValid) {
        m_rows.clear();
        m_rows.reserve(m_photos.size());
        for (int i = 0; i < m_photos.size(); ++i)
            m_rows.insert(m_photos.at(i)->path(), i);
        m_rowsValid = true;
    }
    return m_rows.value(path, -1);
}

void LibraryModel::structureChanged()
{
    m_rowsValid = false;
    m_rows.clear();
}

bool LibraryModel::appendPhotos(const QList<std::shared_ptr<Photo>>& photos)
{
    const bool wasEmpty = m_photos.isEmpty();
    QList<std::shared_ptr<Photo>> added;
    QSet<QString> adding;
    for (const std::shared_ptr<Photo>& photo : photos) {
        // Skips null entries, paths contains() reports, and repeats of a path within this batch.
        if (!photo || contains(photo->path()) || adding.contains(photo->path()))
            continue;
        adding.insert(photo->path());
        added << photo;
    }
    // Even when nothing is added, the emptiness before the call is returned, so the caller can
    // still record it.
    if (added.isEmpty())
        return wasEmpty;
    const int first = int(m_photos.size());
    beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
    for (const std::shared_ptr<Photo>& photo : added) {
        m_photos << photo;
        m_totalSize += photo->size();
    }
    // The cache is dropped before endInsertRows, so a view reacting to the insertion and calling
    // rowOfPath sees the new rows.
    structureChanged();
    endInsertRows();
    emit statusTextChanged();
    if (wasEmpty)
        emit emptyChanged(false);
    return wasEmpty;
}

bool LibraryModel::moveItems(const QList<int>& rows, int toIndex)
{
    const int count = int(m_photos.size());
    QList<int> moving;
    for (int row : rows)
        if (row >= 0 && row < count)
            moving << row;
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    if (moving.isEmpty())
        return false;

    // From the highest index down: the destination moves up by one for each
    // item taken out above it; the items are then put back there in their
    // former order.
    int destination = std::clamp(toIndex, 0, count);
    // order[i] is the old row that ends up at new position i. Example: 5 rows, moving {1, 3} to 4:
    // taking 3 gives destination 3, taking 1 gives 2, leaving [0, 2, 4]; inserting [1, 3] at 2
    // gives [0, 2, 1, 3, 4].
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    QList<int> taken;
    for (auto it = moving.crbegin(); it != moving.crend(); ++it) {
        if (*it < destination)
            --destination;
        // Removing from the highest index down keeps the lower indexes of order equal to their
        // values, so removing by position removes the right row.
        order.removeAt(*it);
        taken.prepend(*it);
    }
    for (int i = 0; i < taken.size(); ++i)
        order.insert(destination + i, taken.at(i));
    // A move that leaves every row in place reports success without any layout signals.
    bool unchanged = true;
    for (int i = 0; i < count && unchanged; ++i)
        unchanged = order.at(i) == i;
    if (unchanged)
        return true;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newRowOf(count);
    QList<std::shared_ptr<Photo>> reordered;
    reordered.reserve(count);
    for (int i = 0; i < count; ++i) {
        // newRowOf maps each old row to its new one, for remapping the persistent indexes below.
        newRowOf[order.at(i)] = i;
        reordered << m_photos.at(order.at(i));
    }
    m_photos = std::move(reordered);
    structureChanged();
    // Persistent indexes such as the selection and the current item are moved along with their
    // photos.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << (index.row() < count ? this->index(newRowOf.at(index.row()), index.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

bool LibraryModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                            const QModelIndex& destinationParent, int destinationChild)
{
    // Only top-level rows in range are taken; the block goes to moveItems, which reads
    // destinationChild as a position in the old numbering.
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > m_photos.size())
        return false;
    QList<int> rows;
    for (int i = 0; i < count; ++i)
        rows << sourceRow + i;
    return moveItems(rows, destinationChild);
}

void LibraryModel::removeItems(const QList<int>& rows)
{
    QList<int> removing;
    for (int row : rows)
        if (row >= 0 && row < m_photos.size())
            removing << row;
    std::sort(removing.begin(), removing.end());
    removing.erase(std::unique(removing.begin(), removing.end()), removing.end());
    if (removing.isEmpty())
        return;
    // From the highest index down, a run of neighbours at a time.
    int i = int(removing.size()) - 1;
    while (i >= 0) {
        const int last = removing.at(i);
        int first = last;
        while (i > 0 && removing.at(i - 1) == first - 1)
            first = removing.at(--i);
        --i;
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = last; r >= first; --r) {
            // Taking the smaller of the two keeps the total from going below zero.
            m_totalSize -= std::min(m_totalSize, m_photos.at(r)->size());
            m_photos.removeAt(r);
        }
        structureChanged();
        endRemoveRows();
    }
    // The selected count can never exceed the rows that are left.
    m_selectedCount = std::min(m_selectedCount, int(m_photos.size()));
    emit statusTextChanged();
    if (m_photos.isEmpty())
        emit emptyChanged(true);
}

void LibraryModel::clear()
{
    if (m_photos.isEmpty())
        return;
    beginResetModel();
    m_photos.clear();
    m_totalSize = 0;
    m_selectedCount = 0;
    structureChanged();
    endResetModel();
    emit statusTextChanged();
    emit emptyChanged(true);
}

QStringList LibraryModel::moveItemsToTrash(const QList<int>& rows)
{
    QList<int> gone;
    QStringList failed;
    for (int row : rows) {
        const std::shared_ptr<Photo> photo = photoAt(row);
        if (!photo)
            continue;
        // A row counts as gone when trashing works or when no file remains at its path; only those
        // rows are removed, and the other paths are returned as failures.
        if (moveToTrash(photo->path()) || !itemExistsAtPath(photo->path()))
            gone << row;
        else
            failed << photo->path();
    }
    removeItems(gone);
    return failed;
}

QString LibraryModel::statusText(int selectedCount) const
{
    const QString size = CapacityString(m_totalSize);
    const QString count = QString::number(m_photos.size());
    if (selectedCount > 0)
        return QStringLiteral("%1 of %2 photos selected - %3 on disk").arg(QString::number(selectedCount), count, size);
    return QStringLiteral("%1 photos - %2 on disk").arg(count, size);
}

void LibraryModel::setSelectedCount(int count)
{
    // Clamped to 0 through the row count, so the status line never claims more selected than
    // listed.
    count = std::clamp(count, 0, int(m_photos.size()));
    if (count == m_selectedCount)
        return;
    m_selectedCount = count;
    emit statusTextChanged();
}

void LibraryModel::setThumbnailSource(std::function<QImage(const QString&)> source)
{
    m_thumbnailSource = std::move(source);
    // A new source can change every thumbnail, so all rows are refreshed.
    if (!m_photos.isEmpty())
        emit dataChanged(index(0), index(int(m_photos.size()) - 1), {ThumbnailRole, Qt::DecorationRole});
}

void LibraryModel::thumbnailArrived(const QString& path)
{
    const int row = rowOfPath(path);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {ThumbnailRole, Qt::DecorationRole});
}

// ---- pixel sizes ----

void LibraryModel::requestDimension(const std::shared_ptr<Photo>& photo) const
{
    // A path is queued only once while its read is pending; applyDimensions clears the entry when
    // the result arrives.
    if (m_dimensionRequested.contains(photo->path()))
        return;
    m_dimensionRequested.insert(photo->path());
    m_reader->request(photo);
}

void LibraryModel::applyDimensions()
{
    for (auto& [photo, size] : m_reader->takeResults()) {
        m_dimensionRequested.remove(photo->path());
        photo->setDimension(size);
        const int row = rowOfPath(photo->path());
        // The row must still hold this very photo: the photo may have been removed, or a new photo
        // with the same path appended, while its size was read.
        if (row >= 0 && m_photos.at(row) == photo)
            emit dataChanged(index(row), index(row), {SubtitleRole, PreviewTitleRole});
    }
}

} // namespace qrv
