// qrv-image-converter: the desktop application of QRV Image Converter.
//   qrv-image-converter [PHOTO-OR-FOLDER...]
//
// For the start-up smoke test (tests/app/smoke.sh) the program can end by
// itself: with QRV_SMOKE_QUIT_AFTER_MS=N in the environment it quits with
// exit code 0 and prints "qrv-smoke: K thumbnails painted" as soon as every
// cell the browser shows has been painted with its thumbnail, or quits with
// exit code 1 and "qrv-smoke: no thumbnails painted" when that has not
// happened within N milliseconds.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/ImageBrowserView.h"
#include "app/ImageConverterAppDelegate.h"
#include "app/LibraryController.h"
#include "platform/AppPaths.h"
#include "ui/Icons.h"

namespace {

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(qrv::AppPaths::applicationName() +
                                     QStringLiteral(": resize, decorate and convert many photos at once."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("photos"), QStringLiteral("Photos and folders to add to the list."),
                                 QStringLiteral("[PHOTO-OR-FOLDER...]"));
}

// --help and --version answer on the terminal, without a display.
bool onlyAsksForText(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// QRV_SMOKE_QUIT_AFTER_MS (above).
void quitAfterFirstThumbnails(qrv::app::ImageConverterAppDelegate& delegate)
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("QRV_SMOKE_QUIT_AFTER_MS", &ok);
    if (!ok || limit <= 0 || !delegate.library() || !delegate.library()->view())
        return;
    QObject::connect(delegate.library()->view(), &qrv::app::ImageBrowserView::thumbnailsPainted, qApp,
                     [](int withThumbnail, int visible) {
                         if (visible == 0 || withThumbnail < visible)
                             return;
                         std::printf("qrv-smoke: %d thumbnails painted\n", withThumbnail);
                         std::fflush(stdout);
                         QCoreApplication::exit(0);
                     });
    QTimer::singleShot(limit, qApp, [] {
        std::printf("qrv-smoke: no thumbnails painted\n");
        std::fflush(stdout);
        QCoreApplication::exit(1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("qrv-image-converter"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QRV_VERSION_STRING));
        QCommandLineParser parser;
        describe(parser);
        parser.process(app); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qrv-image-converter"));
    QApplication::setApplicationVersion(QStringLiteral(QRV_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("io.github.qrv.ImageConverter"));
    QApplication::setWindowIcon(qrv::ui::appIcon(QStringLiteral("io.github.qrv.ImageConverter")));

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);

    qrv::app::ImageConverterAppDelegate delegate;
    delegate.start(
        qrv::app::ImageConverterAppDelegate::pathsFromArguments(parser.positionalArguments(), QDir::currentPath()));
    quitAfterFirstThumbnails(delegate);
    const int code = QApplication::exec();
    delegate.terminate();
    return code;
}
