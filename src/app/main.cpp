// qrv-image-converter: the desktop application of QRV Image Converter.
//   qrv-image-converter [PHOTO-OR-FOLDER...]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include "app/ImageConverterAppDelegate.h"
#include "platform/AppPaths.h"
#include "ui/Icons.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qrv-image-converter"));
    QApplication::setApplicationVersion(QStringLiteral(QRV_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("io.github.qrv.ImageConverter"));
    QApplication::setWindowIcon(qrv::ui::appIcon(QStringLiteral("io.github.qrv.ImageConverter")));

    QCommandLineParser parser;
    parser.setApplicationDescription(qrv::AppPaths::applicationName() +
                                     QStringLiteral(": resize, decorate and convert many photos at once."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("photos"), QStringLiteral("Photos and folders to add to the list."),
                                 QStringLiteral("[PHOTO-OR-FOLDER...]"));
    parser.process(app);

    qrv::app::ImageConverterAppDelegate delegate;
    delegate.start(
        qrv::app::ImageConverterAppDelegate::pathsFromArguments(parser.positionalArguments(), QDir::currentPath()));
    const int code = QApplication::exec();
    delegate.terminate();
    return code;
}
