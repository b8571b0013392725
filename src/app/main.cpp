// qrv-image-converter: the desktop application of QRV Image Converter.
//   qrv-image-converter [PHOTO-OR-FOLDER...]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstring>

#include "app/ImageConverterAppDelegate.h"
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
    const int code = QApplication::exec();
    delegate.terminate();
    return code;
}
