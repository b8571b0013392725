// qrv-thumbnail-bench: drives ThumbnailLoader as the library browser does,
// for bench/thumbnails.sh. Asks for the thumbnail of every file named in a
// list (one path a line) in one go, takes each one when it is reported, as
// the view does on a repaint, and prints the seconds since the program
// started to the first N thumbnails and to the last one.
//
//   qrv-thumbnail-bench LIST [--first N] [--threads N] [--cache-limit MB]
//
// The thumbnails go to the user's cache ($XDG_CACHE_HOME/thumbnails): the
// script points XDG_CACHE_HOME at a folder of its own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "library/ThumbnailLoader.h"

using namespace qrv;

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString listPath;
    int first = 50;
    int threads = 0;
    qint64 cacheLimitMb = -1;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--first") && hasValue)
            first = args.at(++i).toInt();
        else if (a == QLatin1String("--threads") && hasValue)
            threads = args.at(++i).toInt();
        else if (a == QLatin1String("--cache-limit") && hasValue)
            cacheLimitMb = args.at(++i).toLongLong();
        else if (listPath.isEmpty() && !a.startsWith(QLatin1String("--")))
            listPath = a;
        else {
            std::fprintf(stderr, "usage: qrv-thumbnail-bench LIST [--first N] [--threads N] [--cache-limit MB]\n");
            return 2;
        }
    }
    QFile list(listPath);
    if (listPath.isEmpty() || !list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read the list of files '%s'\n", qPrintable(listPath));
        return 2;
    }
    QStringList paths;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (!line.isEmpty())
            paths.append(line);
    }
    if (paths.isEmpty())
        return 2;

    ThumbnailLoader loader(ThumbnailLoader::cacheSource(), threads);
    if (cacheLimitMb >= 0)
        loader.setCacheLimit(cacheLimitMb * 1024 * 1024);
    int delivered = 0;
    int failed = 0;
    double firstSeconds = -1;
    QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, &app, [&](const QString& path) {
        if (loader.thumbnail(path).isNull())
            ++failed;
        if (++delivered == std::min<int>(first, int(paths.size())))
            firstSeconds = clock.nsecsElapsed() / 1e9;
        if (delivered == paths.size())
            app.quit();
    });
    // Asked from the event loop, as a view asks while it paints.
    QTimer::singleShot(0, &app, [&] {
        for (const QString& path : paths)
            loader.thumbnail(path);
    });
    app.exec();
    const double allSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("files %d first %d %.3f all %.3f failed %d threads %d\n", int(paths.size()), first, firstSeconds,
                allSeconds, failed, loader.threadCount());
    return failed == 0 ? 0 : 1;
}
