// The application's start and end. start() runs the start-up in its order:
// the prompts' controller and the settings, the main window (the remembered
// zoom and panel) with its library (LibraryController) and the saved
// library imported, then the conversion engine's
// definitions and the remembered action list, the window shown and the files
// named on the command line imported. terminate() runs at exit: the engine's
// clean-up, then the window's (the saved library).
//
// Threading: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace qrv {
class AlertController;
}

namespace qrv::app {

class LibraryController;
class MainWindow;

class ImageConverterAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit ImageConverterAppDelegate(QObject* parent = nullptr);
    ~ImageConverterAppDelegate() override;

    // `alerts` answers the prompts (the Qt dialogs when none is given).
    // `paths` are imported once the window shows. With `quitOnConfirm` the
    // application quits when the user confirms quitting.
    void start(const QStringList& paths, std::shared_ptr<AlertController> alerts = {}, bool quitOnConfirm = true);
    void terminate();

    MainWindow* mainWindow() const;
    LibraryController* library() const { return m_library.get(); }

    // The files and folders named by the command line's arguments (paths or
    // file:// URIs), absolute, relative ones taken from `currentFolder`.
    static QStringList pathsFromArguments(const QStringList& arguments, const QString& currentFolder);

private:
    QPointer<MainWindow> m_window;
    std::unique_ptr<LibraryController> m_library;
    bool m_terminated = false;
};

} // namespace qrv::app
