#include "app/ImageConverterAppDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "platform/AlertController.h"
#include "platform/PreferencesStore.h"
#include "ui/QtAlertController.h"
#include "watermark/ActionLibrary.h"
#include "watermark/ActionList.h"
#include "watermark/WatermarkLibrary.h"

namespace qrv::app {

ImageConverterAppDelegate::ImageConverterAppDelegate(QObject* parent) : QObject(parent) {}

ImageConverterAppDelegate::~ImageConverterAppDelegate()
{
    // The library (its import, its thumbnail threads) before the window it lives in.
    m_library.reset();
    delete m_window.data();
}

MainWindow* ImageConverterAppDelegate::mainWindow() const
{
    return m_window.data();
}

QStringList ImageConverterAppDelegate::pathsFromArguments(const QStringList& arguments, const QString& currentFolder)
{
    QStringList paths;
    const QDir here(currentFolder);
    for (const QString& a : arguments) {
        if (a.isEmpty())
            continue;
        QString path = a;
        // URIs (a desktop file's %U): local files only.
        if (a.startsWith(QLatin1String("file:")) || a.contains(QLatin1String("://"))) {
            const QUrl url(a);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        paths << QDir::cleanPath(here.absoluteFilePath(path));
    }
    return paths;
}

void ImageConverterAppDelegate::start(const QStringList& paths, std::shared_ptr<AlertController> alerts,
                                      bool quitOnConfirm)
{
    // The value transformers are plain functions (ui/ValueTransformers): nothing to register.
    // Prompts first: the settings' first use may already need one.
    AlertController::setController(alerts ? std::move(alerts) : std::make_shared<ui::QtAlertController>());
    Settings& settings = Settings::settings();

    // The main window: zoom, information panel, empty library, saved library.
    m_window = new MainWindow(settings);
    if (quitOnConfirm) {
        connect(
            m_window, &MainWindow::quitConfirmed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ImageConverterAppDelegate::terminate);
    }
    // The library: the window's imports, the browser, the saved library.
    m_library = std::make_unique<LibraryController>(*m_window, PreferencesStore::shared());
    m_window->restoreLastSession();

    // Launching has finished: the user's watermark and frame definitions,
    // the action list of the last run.
    registerWatermarkLibrary();
    registerFrameLibrary();
    Converter::prepare();
    loadActionsPreferences(Converter::converter().actions(), settings);

    m_window->show();
    // Imported once the event loop runs, so that whatever listens to the
    // window's imports is connected by then.
    QTimer::singleShot(0, m_window, [window = m_window, paths] {
        if (window)
            window->addFiles(paths);
    });
}

void ImageConverterAppDelegate::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The code tables of the metadata outline are constant data: nothing to drop.
    Converter::cleanup();
    if (m_window)
        m_window->cleanup();
}

} // namespace qrv::app
