// The browser's thumbnail loader: it plugs into the library's model, serves
// the newest requests first and each file once, keeps its memory cache within
// the limit, does not retry failures, reports on its own thread only, drops
// stale work and ends safely while loads run.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "library/ThumbnailLoader.h"

using namespace qrv;
using Size = ThumbnailProvider::Size;

namespace {

// A source that records its calls. Paths starting with "hold" wait until the
// gate opens; paths starting with "bad" give no image, those starting with
// "throw" throw; the others give an
// image as wide as the size asks and half as high.
class FakeSource {
public:
    QImage make(const QString& path, Size size)
    {
        {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({path, size});
            m_changed.notify_all();
            if (path.startsWith(QLatin1String("hold")))
                m_changed.wait(lock, [this] { return m_open; });
        }
        if (path.startsWith(QLatin1String("bad")))
            return {};
        if (path.startsWith(QLatin1String("throw")))
            throw std::runtime_error("cannot read");
        const int side = ThumbnailProvider::pixels(size);
        QImage image(side, side / 2, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until `count` calls have been made.
    void waitForCalls(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return int(m_calls.size()) >= count; });
    }
    QStringList paths() const
    {
        std::lock_guard lock(m_mutex);
        QStringList list;
        for (const auto& call : m_calls)
            list.append(call.first);
        return list;
    }
    QList<std::pair<QString, Size>> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int callsFor(const QString& path) const { return int(paths().count(path)); }

    static ThumbnailLoader::Source sourceOf(const std::shared_ptr<FakeSource>& fake)
    {
        return [fake](const QString& path, Size size) { return fake->make(path, size); };
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<std::pair<QString, Size>> m_calls;
    bool m_open = false;
};

// Runs the event loop until `done` holds (a guard against hanging, not a
// measure of speed).
template <class Predicate> bool processUntil(Predicate done)
{
    QDeadlineTimer guard(60000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class ThumbnailLoaderTest : public ::testing::Test {
protected:
    std::unique_ptr<ThumbnailLoader> makeLoader(int threads)
    {
        auto loader = std::make_unique<ThumbnailLoader>(FakeSource::sourceOf(fake), threads);
        QObject::connect(loader.get(), &ThumbnailLoader::thumbnailReady, loader.get(),
                         [this](const QString& path) { ready.append(path); });
        return loader;
    }
    // Asks for each path and waits until all of them are reported.
    void load(ThumbnailLoader& loader, const QStringList& paths)
    {
        const qsizetype before = ready.size();
        for (const QString& path : paths)
            EXPECT_TRUE(loader.thumbnail(path).isNull()) << path.toStdString();
        ASSERT_TRUE(processUntil([&] { return ready.size() >= before + paths.size(); }));
    }

    std::shared_ptr<FakeSource> fake = std::make_shared<FakeSource>();
    QStringList ready;
};

TEST_F(ThumbnailLoaderTest, ServesTheNewestBatchFirstAndEachFileOnce)
{
    auto loader = makeLoader(1);
    // The only thread is busy while the requests queue up.
    EXPECT_TRUE(loader->thumbnail(QStringLiteral("hold")).isNull());
    fake->waitForCalls(1);

    // One paint of the view: asked in this order, some more than once.
    for (const char* path : {"a1", "a2", "a1", "a3"})
        loader->thumbnail(QString::fromLatin1(path));
    QCoreApplication::processEvents(); // the batch ends with the turn of the event loop
    // The next paint, after scrolling: a2 is still visible, b1 asked twice.
    for (const char* path : {"b1", "b2", "b1", "a2"})
        loader->thumbnail(QString::fromLatin1(path));
    EXPECT_EQ(loader->pendingCount(), 5);

    fake->open();
    ASSERT_TRUE(processUntil([&] { return ready.size() == 6; }));
    const QStringList expected{"hold", "b1", "b2", "a2", "a1", "a3"};
    EXPECT_EQ(fake->paths(), expected);
    EXPECT_EQ(ready, expected);
    for (const QString& path : expected)
        EXPECT_FALSE(loader->thumbnail(path).isNull()) << path.toStdString();
    EXPECT_EQ(fake->paths().size(), 6); // nothing was loaded twice
}

// What the library's model holds: a thumbnail source and a slot for the path
// of a thumbnail that arrived, where it takes the image in (as its view's
// repaint would).
struct StandInModel : QObject {
    std::function<QImage(const QString&)> source;
    QList<std::pair<QString, QSize>> arrived;
    QList<QThread*> threads;
    void thumbnailArrived(const QString& path)
    {
        threads.append(QThread::currentThread());
        arrived.append({path, source(path).size()});
    }
};

TEST_F(ThumbnailLoaderTest, PlugsIntoTheModelAndDeliversOnItsOwnThreadOnly)
{
    auto loader = makeLoader(3);
    StandInModel model;
    model.source = [&loader](const QString& path) { return loader->thumbnail(path); };
    QObject::connect(loader.get(), &ThumbnailLoader::thumbnailReady, &model, &StandInModel::thumbnailArrived);

    QStringList paths;
    for (int i = 0; i < 24; ++i)
        paths.append(QStringLiteral("picture %1.jpg").arg(i));
    for (const QString& path : paths) {
        EXPECT_TRUE(model.source(path).isNull());
        EXPECT_TRUE(model.arrived.isEmpty()); // reported later, never from thumbnail()
    }
    ASSERT_TRUE(processUntil([&] { return model.arrived.size() == paths.size(); }));
    for (QThread* thread : model.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    for (const auto& [path, size] : model.arrived) {
        EXPECT_EQ(size, QSize(256, 128)) << path.toStdString();
        EXPECT_EQ(fake->callsFor(path), 1);
    }
    EXPECT_EQ(loader->threadCount(), 3);
}

TEST_F(ThumbnailLoaderTest, KeepsTheMostRecentlyUsedWithinTheLimit)
{
    auto loader = makeLoader(2);
    const qint64 each = 256 * 128 * 4;
    loader->setCacheLimit(2 * each + each / 2); // room for two
    load(*loader, {QStringLiteral("p1"), QStringLiteral("p2")});
    EXPECT_EQ(loader->cacheBytes(), 2 * each);

    EXPECT_FALSE(loader->thumbnail(QStringLiteral("p1")).isNull()); // p2 is now the least recently used
    load(*loader, {QStringLiteral("p3")});
    EXPECT_EQ(loader->cachedCount(), 2);
    EXPECT_LE(loader->cacheBytes(), loader->cacheLimit());
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("p1")).isNull());
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("p3")).isNull());

    // The evicted one is loaded again when asked for.
    load(*loader, {QStringLiteral("p2")});
    EXPECT_EQ(fake->callsFor(QStringLiteral("p2")), 2);
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("p2")).isNull());
    EXPECT_TRUE(loader->thumbnail(QStringLiteral("p1")).isNull()); // least recently used by then

    // A lower limit evicts at once, down to the one used last.
    loader->setCacheLimit(0);
    EXPECT_EQ(loader->cachedCount(), 1);
    EXPECT_EQ(loader->cacheBytes(), each);
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("p2")).isNull());
}

TEST_F(ThumbnailLoaderTest, TriesAFailedFileOnceUntilForgotten)
{
    auto loader = makeLoader(2);
    for (const char* name : {"bad.jpg", "throws.jpg"}) {
        const QString bad = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        ready.clear();
        load(*loader, {bad});
        EXPECT_TRUE(loader->hasFailed(bad));
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(loader->thumbnail(bad).isNull());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(loader->pendingCount(), 0);
        EXPECT_EQ(fake->callsFor(bad), 1);
        EXPECT_EQ(ready, QStringList{bad}); // reported once

        loader->forget(bad);
        EXPECT_FALSE(loader->hasFailed(bad));
        load(*loader, {bad});
        EXPECT_EQ(fake->callsFor(bad), 2);
    }
    // The threads outlived the exceptions.
    load(*loader, {QStringLiteral("fine.jpg")});
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("fine.jpg")).isNull());
}

TEST_F(ThumbnailLoaderTest, CancelledRequestsAreNotLoadedUntilAskedAgain)
{
    auto loader = makeLoader(1);
    loader->thumbnail(QStringLiteral("hold"));
    fake->waitForCalls(1);
    for (int i = 0; i < 5; ++i)
        loader->thumbnail(QStringLiteral("scrolled away %1").arg(i));
    EXPECT_EQ(loader->pendingCount(), 5);
    loader->cancelPending();
    EXPECT_EQ(loader->pendingCount(), 0);

    fake->open();
    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(ready, QStringList{QStringLiteral("hold")}); // what was running is delivered
    EXPECT_FALSE(loader->thumbnail(QStringLiteral("hold")).isNull());

    load(*loader, {QStringLiteral("scrolled away 3")});
    EXPECT_EQ(fake->paths(), (QStringList{QStringLiteral("hold"), QStringLiteral("scrolled away 3")}));
}

TEST_F(ThumbnailLoaderTest, ANewSizeDropsWhatWasMadeAtTheOldOne)
{
    auto loader = makeLoader(1);
    EXPECT_EQ(loader->thumbnailSize(), Size::Large);
    load(*loader, {QStringLiteral("kept")});
    loader->thumbnail(QStringLiteral("hold"));
    fake->waitForCalls(2);
    loader->thumbnail(QStringLiteral("waiting"));

    loader->setThumbnailSize(Size::XLarge);
    EXPECT_EQ(loader->cachedCount(), 0);
    EXPECT_EQ(loader->pendingCount(), 0);
    // Asked again at the new size while the old load still runs.
    loader->thumbnail(QStringLiteral("hold"));
    fake->open();
    ASSERT_TRUE(processUntil([&] { return ready.contains(QStringLiteral("hold")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(loader->thumbnail(QStringLiteral("hold")).size(), QSize(512, 256));
    const QList<std::pair<QString, Size>> expected{{QStringLiteral("kept"), Size::Large},
                                                   {QStringLiteral("hold"), Size::Large},
                                                   {QStringLiteral("hold"), Size::XLarge}};
    EXPECT_EQ(fake->calls(), expected);
    EXPECT_EQ(ready.count(QStringLiteral("hold")), 1); // the old size's result was dropped
}

TEST_F(ThumbnailLoaderTest, EndsSafelyWhileLoadsRunAndWait)
{
    auto loader = makeLoader(2);
    for (int i = 0; i < 10; ++i)
        loader->thumbnail(QStringLiteral("hold %1").arg(i));
    fake->waitForCalls(2); // both threads are busy, eight requests wait
    EXPECT_EQ(loader->pendingCount(), 8);

    // The running loads are let go only once the destructor has dropped the
    // waiting requests, so none of those can have started.
    ThumbnailLoader* ending = loader.get();
    std::thread release([&] {
        while (ending->pendingCount() != 0)
            std::this_thread::yield();
        fake->open();
    });
    loader.reset();
    release.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->paths().size(), 2);
    EXPECT_TRUE(ready.isEmpty());
}

TEST_F(ThumbnailLoaderTest, LoadsFromTheThumbnailCacheOnDisk)
{
    QTemporaryDir files;
    QTemporaryDir cache;
    ASSERT_TRUE(files.isValid() && cache.isValid());
    struct Case {
        const char* name;
        QSize image;
        QSize thumbnail; // empty: no thumbnail
        QImage::Format format = QImage::Format_RGB32;
    };
    const Case cases[] = {
        {"wide.jpg", {1200, 600}, {256, 128}},
        {"tall.png", {300, 900}, {85, 256}},
        {"small.png", {40, 30}, {40, 30}},
        {"half clear.png", {600, 600}, {256, 256}, QImage::Format_ARGB32_Premultiplied},
        {"broken.jpg", {}, {}},
    };
    ThumbnailLoader loader(ThumbnailLoader::cacheSource(cache.path()), 2);
    QStringList reported;
    QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, &loader,
                     [&](const QString& path) { reported.append(path); });
    for (const Case& c : cases) {
        const QString path = files.filePath(QString::fromLatin1(c.name));
        if (c.image.isValid()) {
            QImage image(c.image, c.format == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
            image.fill(QColor(255, 0, 0, c.format == QImage::Format_RGB32 ? 255 : 128));
            ASSERT_TRUE(image.save(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\xff\xd8\xff\xe0 no picture here");
        }
        EXPECT_TRUE(loader.thumbnail(path).isNull());
    }
    ASSERT_TRUE(processUntil([&] { return reported.size() == int(std::size(cases)); }));

    const ThumbnailProvider provider(cache.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.filePath(QString::fromLatin1(c.name));
        const QImage thumb = loader.thumbnail(path);
        EXPECT_EQ(loader.hasFailed(path), c.thumbnail.isEmpty());
        if (c.thumbnail.isEmpty()) {
            EXPECT_TRUE(thumb.isNull());
            EXPECT_TRUE(QFileInfo::exists(provider.failurePath(path)));
            continue;
        }
        EXPECT_LE(std::abs(thumb.width() - c.thumbnail.width()), 1);
        EXPECT_LE(std::abs(thumb.height() - c.thumbnail.height()), 1);
        EXPECT_EQ(thumb.format(), c.format); // ready to draw
        const QColor middle = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        EXPECT_GE(middle.red(), 240);
        EXPECT_NEAR(middle.alpha(), c.format == QImage::Format_RGB32 ? 255 : 128, 2);
        EXPECT_TRUE(QFileInfo::exists(provider.thumbnailPath(path, Size::Large)));
    }
}

} // namespace
