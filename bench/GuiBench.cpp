// qrv-gui-bench: the desktop application's library browser under load, for
// bench/gui.sh. The application starts as the program starts it
// (ImageConverterAppDelegate: main window, library, browser) with one folder
// on its command line, and this measures from inside:
//   - the time from start to the import's first batch of photos reaching
//     the list and to the end of the import (the photos arrive in batches
//     while it runs), and the time from start to the first thumbnail painted
//     and to every visible cell painted with its thumbnail (also counted
//     from the first batch);
//   - the longest stall of the event loop (a 5 ms timer measuring its own
//     lateness, and the main thread's processor time in that gap) while the
//     import runs and the first thumbnails arrive, and while the view is
//     scrolled through the whole library a page every 16 ms (one frame),
//     then back to the top;
//   - the peak resident memory of the process.
// Preferences live in memory; thumbnails go to $XDG_CACHE_HOME/thumbnails,
// so a second run with the same cache measures a warm cache.
//   qrv-gui-bench FOLDER
// Prints one line of name=value pairs (times in ms, memory in MB).
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "app/ImageBrowserView.h"
#include "app/ImageConverterAppDelegate.h"
#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "convert/Settings.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "platform/AlertController.h"
#include "platform/PreferencesStore.h"

namespace {

// No prompt is expected; any that comes is answered with its default button.
class DefaultAnswers : public qrv::AlertController {
protected:
    qrv::AlertAnswer run(const qrv::AlertPrompt&, QObject*) override { return {kDefaultReturn, false}; }
};

qint64 threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qrv-gui-bench FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());

    QElapsedTimer clock;
    clock.start();
    qrv::app::ImageConverterAppDelegate delegate;
    delegate.start({folder}, std::make_shared<DefaultAnswers>(), false);
    qrv::app::MainWindow* window = delegate.mainWindow();
    qrv::app::LibraryController* library = delegate.library();
    qrv::app::ImageBrowserView* view = library->view();
    window->resize(1100, 720);

    // The event loop's stalls: how late a 5 ms timer fires.
    enum Phase { Importing, Scrolling, Done };
    Phase phase = Importing;
    qint64 longestStall[2] = {0, 0};
    // The same gaps counted in the main thread's own processor time: on a
    // busy machine a late timer may only mean the thread was not scheduled;
    // this says how long the loop itself was kept busy.
    qint64 longestBusy[2] = {0, 0};
    qint64 lastCpu = threadCpuMicroseconds();
    QElapsedTimer tick;
    tick.start();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 late = tick.restart() - heartbeat.interval();
        const qint64 cpu = threadCpuMicroseconds();
        const qint64 busy = (cpu - lastCpu) / 1000;
        lastCpu = cpu;
        if (phase != Done) {
            longestStall[phase] = std::max(longestStall[phase], late);
            longestBusy[phase] = std::max(longestBusy[phase], busy);
        }
    });
    heartbeat.start();

    qint64 firstThumbnail = -1;
    qint64 firstScreen = -1;
    qint64 firstBatch = -1;
    qint64 importDone = -1;
    int photos = 0;
    QTimer scroller;
    scroller.setInterval(16);
    bool scrolledDown = false;

    const auto startScrolling = [&] {
        if (phase != Importing || firstScreen < 0 || importDone < 0)
            return;
        phase = Scrolling;
        scroller.start();
    };
    QObject::connect(library->importer(), &qrv::LibraryImporter::batchApplied, [&] {
        if (firstBatch < 0)
            firstBatch = clock.elapsed();
    });
    QObject::connect(library->importer(), &qrv::LibraryImporter::importApplied, [&] {
        if (importDone >= 0)
            return;
        importDone = clock.elapsed();
        photos = library->model()->rowCount();
        startScrolling();
    });
    QObject::connect(view, &qrv::app::ImageBrowserView::thumbnailsPainted, [&](int withThumbnail, int visible) {
        if (withThumbnail > 0 && firstThumbnail < 0)
            firstThumbnail = clock.elapsed();
        if (visible > 0 && withThumbnail == visible && firstScreen < 0) {
            firstScreen = clock.elapsed();
            startScrolling();
        }
    });
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        QScrollBar* bar = view->verticalScrollBar();
        if (!scrolledDown) {
            bar->setValue(bar->value() + bar->pageStep());
            scrolledDown = bar->value() >= bar->maximum();
            return;
        }
        bar->setValue(bar->value() - 4 * bar->pageStep());
        if (bar->value() > 0)
            return;
        scroller.stop();
        phase = Done;
        QCoreApplication::exit(0);
    });
    // Give up after two minutes.
    QTimer::singleShot(120000, [&] {
        std::fprintf(stderr, "qrv-gui-bench: gave up after 120 s\n");
        QCoreApplication::exit(1);
    });

    const int code = QApplication::exec();
    // The list appears with the import's first batch; the thumbnails follow.
    std::printf("photos=%d first_batch_ms=%lld import_ms=%lld first_thumbnail_ms=%lld first_screen_ms=%lld "
                "(after the first batch: %lld, %lld) stall_import_ms=%lld (busy %lld) stall_scroll_ms=%lld (busy %lld) "
                "peak_rss_mb=%.0f\n",
                photos, firstBatch, importDone, firstThumbnail, firstScreen, firstThumbnail - firstBatch,
                firstScreen - firstBatch, longestStall[Importing], longestBusy[Importing], longestStall[Scrolling],
                longestBusy[Scrolling], peakResidentMegabytes());
    delegate.terminate();
    return code;
}
