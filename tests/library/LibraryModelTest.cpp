// The library list: reordering, the status line and its size bookkeeping,
// pixel sizes that arrive later, thumbnails from the application's source,
// and drags that reorder or import.
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "SignalLog.h"
#include "TestSupport.h"
#include "library/LibraryModel.h"
#include "platform/Trash.h"

using namespace qrv;

namespace {

// Items named by letters, sizes as given (no files needed).
void fill(LibraryModel& model, const QString& letters, const QList<quint64>& sizes = {})
{
    // Each letter becomes a photo at "/lib/<letter>", and it takes the size at the same position,
    // or 0 once the list runs out. For example, fill(model, "abc", {1024}) gives the sizes 1024, 0
    // and 0. All the photos go into one appendPhotos call.
    QList<std::shared_ptr<Photo>> photos;
    for (int i = 0; i < letters.size(); ++i)
        photos << std::make_shared<Photo>(QStringLiteral("/lib/") + letters.at(i), i < sizes.size() ? sizes.at(i) : 0);
    model.appendPhotos(photos);
}

// Reads the last character of each path in row order. Every path made by fill ends in its letter,
// so a model filled with "abcdef" reads back "abcdef".
QString letters(const LibraryModel& model)
{
    QString s;
    for (const QString& p : model.paths())
        s += p.back();
    return s;
}

} // namespace

TEST(LibraryModel, MovesItemsAsTheBrowserDoes)
{
    // Each case gives the rows to move, a destination counted in rows as they were before the
    // move, and the letters expected afterwards. For the first case, b and d (rows 1 and 3) go
    // before row 5 (f): a c e stay in order, then b d, then f, giving "acebdf".
    const struct {
        QList<int> rows;
        int to;
        const char* expected;
    } cases[] = {
        {{1, 3}, 5, "acebdf"}, // the example of the reorder rule
        {{1, 3}, 0, "bdacef"},        {{0}, 6, "bcdefa"},
        {{5}, 0, "fabcde"},           {{4, 1}, 3, "acbedf"}, // order of the given rows does not matter
        {{2}, 2, "abcdef"},           {{2}, 3, "abcdef"},    // before the next item: where it was
        {{0, 1, 2}, 99, "defabc"},                           // past the end: to the end
        {{1, 1, 7, -1}, 4, "acdbef"},                        // repeats and rows out of range are ignored
    };
    // A fresh model for each case, so one case's reordering cannot affect the next.
    for (const auto& c : cases) {
        LibraryModel model;
        fill(model, QStringLiteral("abcdef"));
        // moveItems reports true in every case here, including moves that leave the order
        // unchanged and row lists holding repeats or rows out of range. In the last case, only row
        // 1 (b) is valid, and it lands before e: "acdbef".
        EXPECT_TRUE(model.moveItems(c.rows, c.to));
        EXPECT_EQ(letters(model), QLatin1String(c.expected)) << c.to;
    }
}

TEST(LibraryModel, ViewsMayMoveRunsOfRows)
{
    LibraryModel model;
    fill(model, QStringLiteral("abcdef"));
    // Uses Qt's argument order: source parent, first row, count, destination parent, destination
    // row. The destination is counted before the move, so rows 1..2 (b, c) going before row 5 (f)
    // give "adebcf".
    EXPECT_TRUE(model.moveRows({}, 1, 2, {}, 5)); // b c before f
    EXPECT_EQ(letters(model), QStringLiteral("adebcf"));
    EXPECT_TRUE(model.moveRow({}, 5, {}, 0));
    EXPECT_EQ(letters(model), QStringLiteral("fadebc"));
    // Rows 4..6 are asked for, but only rows 0..5 exist, so the move is refused and the order
    // stays as it was.
    EXPECT_FALSE(model.moveRows({}, 4, 3, {}, 0)); // past the end
    EXPECT_EQ(letters(model), QStringLiteral("fadebc"));
}

// Persistent indexes must follow their items. After the move gives "acebdf", b and d sit at rows 3
// and 4. e was not moved but shifts from row 4 to row 2.
TEST(LibraryModel, AMoveKeepsTheSelectionOnTheMovedItems)
{
    LibraryModel model;
    fill(model, QStringLiteral("abcdef"));
    const QPersistentModelIndex b = model.index(1);
    const QPersistentModelIndex d = model.index(3);
    const QPersistentModelIndex e = model.index(4);
    model.moveItems({1, 3}, 5);
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(d.row(), 4);
    EXPECT_EQ(e.row(), 2);
    EXPECT_EQ(model.data(b, LibraryModel::PathRole).toString(), QStringLiteral("/lib/b"));
    // The lookup by path reports the new row, not the one b had before the move.
    EXPECT_EQ(model.rowOfPath(QStringLiteral("/lib/b")), 3);
}

TEST(LibraryModel, StatusLineCountsItemsAndTheirSize)
{
    LibraryModel model;
    qrvtest::SignalLog changed(&model, &LibraryModel::statusTextChanged);
    EXPECT_EQ(model.statusText(), QStringLiteral("0 photos - 0 on disk"));
    fill(model, QStringLiteral("abc"), {1024, 512, 512});
    // 1024 + 512 + 512 = 2048 bytes is shown as "2.00 KB", so a kilobyte counts 1024 bytes here.
    // An empty model shows a bare "0" with no unit.
    EXPECT_EQ(model.statusText(), QStringLiteral("3 photos - 2.00 KB on disk"));
    model.setSelectedCount(2);
    // With a selection count set, the line names the selected count out of the total.
    EXPECT_EQ(model.statusText(), QStringLiteral("2 of 3 photos selected - 2.00 KB on disk"));
    model.setSelectedCount(0);
    // Removing row 0 (a, 1024 bytes) leaves 512 + 512 = 1024 bytes, shown as "1.00 KB".
    model.removeItems({0});
    EXPECT_EQ(model.statusText(), QStringLiteral("2 photos - 1.00 KB on disk"));
    EXPECT_EQ(model.totalSize(), 1024u);
    // The emissions so far come from the fill, two selection counts and the removal. Only a lower
    // bound is checked, not the exact count.
    EXPECT_GE(changed.count(), 4);

    // Logging starts only here, so the single entry comes from clear, and its argument is true.
    qrvtest::SignalLog emptied(&model, &LibraryModel::emptyChanged);
    model.clear();
    EXPECT_EQ(model.statusText(), QStringLiteral("0 photos - 0 on disk"));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_EQ(emptied.count(), 1);
    EXPECT_TRUE(std::get<0>(emptied.at(0)));
}

TEST(LibraryModel, RemovalTakesEveryRemovedSizeOffInAnyOrder)
{
    // The sizes are powers of two, so the remaining total shows exactly which sizes were taken
    // off. Removing a, c, d and e (1 + 4 + 8 + 16 = 29) from 63 leaves 2 + 32 = 34. If row 4 were
    // counted twice because of the repeat, 18 would remain.
    LibraryModel model;
    fill(model, QStringLiteral("abcdef"), {1, 2, 4, 8, 16, 32});
    // Rows given unordered, with a run of neighbours and a repeat.
    model.removeItems({4, 0, 2, 3, 4});
    EXPECT_EQ(letters(model), QStringLiteral("bf"));
    EXPECT_EQ(model.totalSize(), 34u);
    EXPECT_EQ(model.statusText(), QStringLiteral("2 photos - 34 bytes on disk"));
}

TEST(LibraryModel, APathIsInTheLibraryOnce)
{
    LibraryModel model;
    fill(model, QStringLiteral("ab"), {10, 20});
    // The photo at /lib/b is already in the library and /lib/c is given twice, so only one c is
    // added: 10 + 20 + 30 = 60. The return value is false because the model already held a and b.
    const bool wasEmpty = model.appendPhotos({std::make_shared<Photo>(QStringLiteral("/lib/b"), 20),
                                              std::make_shared<Photo>(QStringLiteral("/lib/c"), 30),
                                              std::make_shared<Photo>(QStringLiteral("/lib/c"), 30)});
    EXPECT_FALSE(wasEmpty);
    EXPECT_EQ(letters(model), QStringLiteral("abc"));
    EXPECT_EQ(model.totalSize(), 60u);
}

TEST(LibraryModel, PixelSizeArrivesLaterThroughDataChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    // A real 30 x 20 PNG, so both the pixel size and the file size can be checked.
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(path));
    LibraryModel model;
    model.appendPhotos({Photo::photoAtPath(path)});
    // Logging starts after the append, so only the later announcement of the pixel size is
    // recorded.
    qrvtest::SignalLog changed(&model, &LibraryModel::dataChanged);

    const QModelIndex index = model.index(0);
    // The display text is the file name without its folder.
    EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), QStringLiteral("wide.png"));
    // Not read on the asking thread: empty for now, announced when known.
    EXPECT_EQ(model.data(index, LibraryModel::SubtitleRole).toString(), QString());
    EXPECT_FALSE(model.photoAt(0)->isLoaded());
    ASSERT_TRUE(changed.wait());
    // The entries hold dataChanged's arguments in order: the top-left index, the bottom-right
    // index, then the roles. Element 0 is the changed row and element 2 lists the roles.
    EXPECT_EQ(std::get<0>(changed.at(0)), index);
    EXPECT_TRUE(std::get<2>(changed.at(0)).contains(LibraryModel::SubtitleRole));
    EXPECT_EQ(model.data(index, LibraryModel::SubtitleRole).toString(), QStringLiteral("30 x 20"));
    // The preview title joins the file name and the pixel size.
    EXPECT_EQ(model.data(index, LibraryModel::PreviewTitleRole).toString(), QStringLiteral("wide.png (30 x 20)"));
    EXPECT_EQ(model.data(index, LibraryModel::FileSizeRole).toULongLong(), quint64(QFileInfo(path).size()));
}

TEST(LibraryModel, AnUnreadableFileHasAZeroPixelSize)
{
    LibraryModel model;
    model.appendPhotos({std::make_shared<Photo>(QStringLiteral("/nonexistent/x.jpg"), 0)});
    qrvtest::SignalLog changed(&model, &LibraryModel::dataChanged);
    // The result is thrown away; asking for the subtitle is what starts the read.
    model.data(model.index(0), LibraryModel::SubtitleRole);
    ASSERT_TRUE(changed.wait());
    // A file that cannot be read still announces a change, and its subtitle becomes "0 x 0"
    // instead of staying empty.
    EXPECT_EQ(model.data(model.index(0), LibraryModel::SubtitleRole).toString(), QStringLiteral("0 x 0"));
}

TEST(LibraryModel, ThumbnailsComeFromTheApplicationsSource)
{
    LibraryModel model;
    fill(model, QStringLiteral("abc"));
    EXPECT_FALSE(model.data(model.index(1), LibraryModel::ThumbnailRole).isValid());
    QSet<QString> ready;
    // The lambda holds ready by reference, so a path inserted later changes what the source
    // returns.
    model.setThumbnailSource(
        [&](const QString& path) { return ready.contains(path) ? QImage(4, 3, QImage::Format_RGB32) : QImage(); });
    EXPECT_FALSE(model.data(model.index(1), LibraryModel::ThumbnailRole).isValid());

    qrvtest::SignalLog changed(&model, &LibraryModel::dataChanged);
    ready.insert(QStringLiteral("/lib/b"));
    model.thumbnailArrived(QStringLiteral("/lib/b"));
    // Only a path in the library gives a dataChanged: one entry, for row 1, with DecorationRole
    // among the roles.
    model.thumbnailArrived(QStringLiteral("/elsewhere/z")); // not in the library: nothing
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(std::get<0>(changed.at(0)).row(), 1);
    EXPECT_TRUE(std::get<2>(changed.at(0)).contains(Qt::DecorationRole));
    EXPECT_EQ(model.data(model.index(1), Qt::DecorationRole).value<QImage>().size(), QSize(4, 3));
}

TEST(LibraryModel, DragsInsideReorderAndDropsFromElsewhereImport)
{
    LibraryModel model;
    fill(model, QStringLiteral("abcdef"));
    qrvtest::SignalLog imports(&model, &LibraryModel::importRequested);

    // The rows are given as 3 then 1, yet the URLs come back in row order, b then d.
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(3), model.index(1)}));
    ASSERT_TRUE(dragged);
    // The rows also travel as files, for other programs.
    EXPECT_EQ(dragged->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/lib/b")),
                                            QUrl::fromLocalFile(QStringLiteral("/lib/d"))}));
    EXPECT_TRUE(model.canDropMimeData(dragged.get(), Qt::MoveAction, 5, 0, {}));
    // A move dropped at row 5 under no parent reorders just as moveItems({1, 3}, 5) does.
    EXPECT_TRUE(model.dropMimeData(dragged.get(), Qt::MoveAction, 5, 0, {}));
    EXPECT_EQ(letters(model), QStringLiteral("acebdf"));
    // Dropped onto an item: before it.
    std::unique_ptr<QMimeData> again(model.mimeData({model.index(5)}));
    // Row and column -1 with a valid parent mean a drop onto item 0, and the moved item is placed
    // before it: f goes to the front of "acebdf".
    EXPECT_TRUE(model.dropMimeData(again.get(), Qt::MoveAction, -1, -1, model.index(0)));
    EXPECT_EQ(letters(model), QStringLiteral("facebd"));
    EXPECT_EQ(imports.count(), 0);

    // Rows of another library are files to import here.
    LibraryModel other;
    fill(other, QStringLiteral("xy"));
    // Rows dragged from another model do not move anything here. They are turned into an import
    // request for their paths.
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0)}));
    EXPECT_TRUE(model.dropMimeData(foreign.get(), Qt::CopyAction, 0, 0, {}));
    QMimeData files;
    // Only the local file URL ends up in the import request; the https URL is left out.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/new.jpg")), QUrl(QStringLiteral("https://x/y.jpg"))});
    EXPECT_TRUE(model.dropMimeData(&files, Qt::CopyAction, -1, -1, {}));
    ASSERT_EQ(imports.count(), 2);
    EXPECT_EQ(std::get<0>(imports.at(0)), QStringList{QStringLiteral("/lib/x")});
    EXPECT_EQ(std::get<0>(imports.at(1)), QStringList{QStringLiteral("/photos/new.jpg")});
    // Both import drops return true yet add no rows; all they do is emit importRequested.
    EXPECT_EQ(letters(model), QStringLiteral("facebd"));

    QMimeData nothing;
    nothing.setText(QStringLiteral("hello"));
    // Data with only text is refused.
    EXPECT_FALSE(model.canDropMimeData(&nothing, Qt::CopyAction, 0, 0, {}));
}

TEST(LibraryModel, MoveToTrashRemovesTheItemsWhoseFilesWent)
{
    const qrvtest::PrivateHome home; // the trash of a home folder of the test's own
    QTemporaryDir dir(home.path() + QStringLiteral("/photos-XXXXXX"));
    LibraryModel model;
    QList<std::shared_ptr<Photo>> photos;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const QString path = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(path));
        photos << Photo::photoAtPath(path);
    }
    // gone.png is never written, so its row names a missing file.
    photos << std::make_shared<Photo>(dir.filePath(QStringLiteral("gone.png")), 0);
    model.appendPhotos(photos);

    // The missing gone.png is not among the failures, and its row is removed along with a and c.
    const QStringList failed = model.moveItemsToTrash({0, 2, 3});
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(model.paths(), QStringList{dir.filePath(QStringLiteral("b.png"))});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.png"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b.png"))));
    EXPECT_TRUE(QFile::exists(homeTrashPath() + QStringLiteral("/files/a.png"))); // in the trash, nowhere else
    EXPECT_TRUE(QFile::exists(homeTrashPath() + QStringLiteral("/files/c.png")));
    // The total left equals b's file size, so the sizes of the trashed rows were taken off.
    EXPECT_EQ(model.totalSize(), quint64(QFileInfo(dir.filePath(QStringLiteral("b.png"))).size()));
}
