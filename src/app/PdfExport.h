// PdfExport: the library written out as one PDF document, the way the main
// window starts it — the settings dialog (with its save dialog), a busy
// sheet on the window, the document built and saved on a worker thread with
// the library's files in library order, then on the main thread the busy
// sheet closed and the outcome told: "Success!" with "View" (opens the PDF in
// the user's PDF viewer) and "No", saying how many pages stayed empty, or
// "Failed to write PDF file!" with the reason. OnSettings shows the same
// dialog only to edit the settings.
//
// Threading: lives on the main thread; the worker sees only plain values
// (paths, settings, destination) and never a widget; it leaves its outcome
// under a mutex and queues deliver() by name. One export at a time.
// Destroying the object waits for a running worker.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QDialog;
class QWidget;

namespace qrv {
class PreferencesStore;
}

namespace qrv::app {

class PdfExport : public QObject {
    Q_OBJECT

public:
    // What one export came to, handed from the worker to the main thread.
    struct Outcome {
        bool result = false; // the file was written
        QString path;        // the output path
        QString error;       // why it was not
        int emptyPages = 0;  // pages whose file could not be read
    };

    PdfExport(PreferencesStore& store, QWidget* window, std::function<QStringList()> libraryPaths);
    ~PdfExport() override;

    // The export command: the settings dialog, then the export to its file.
    void OnExportPDF();
    // The settings dialog only to edit the settings.
    void OnSettings();
    // Writes the library to `dest` with the stored settings (what OnExportPDF
    // does once the dialogs are confirmed).
    void exportTo(const QString& dest);
    bool isRunning() const { return m_worker.joinable(); }

    // The informative text of "Success!" (with the empty pages counted).
    static QString successText(int emptyPages);

    // Seams: the save dialog's answer (an empty string cancels it) and how
    // "View" opens the file; by default the "Save to PDF File" dialog and the
    // desktop's default application.
    void setSaveFileChooser(std::function<QString(QWidget*)> chooser) { m_chooser = std::move(chooser); }
    void setFileOpener(std::function<void(const QString&)> opener) { m_opener = std::move(opener); }

    // The busy sheet while an export runs; null otherwise.
    QDialog* busySheet() const { return m_busy.data(); }

signals:
    // An export ended and its message was answered.
    void exportFinished(const qrv::app::PdfExport::Outcome& outcome);

private:
    void showBusySheet();
    // Takes the worker's outcome on the main thread (queued by name).
    Q_INVOKABLE void deliver();
    void finish(const Outcome& outcome);

    PreferencesStore& m_store;
    QPointer<QWidget> m_window;
    std::function<QStringList()> m_libraryPaths;
    std::function<QString(QWidget*)> m_chooser;
    std::function<void(const QString&)> m_opener;
    QPointer<QDialog> m_busy;
    std::thread m_worker;
    std::mutex m_mutex;
    std::optional<Outcome> m_outcome; // written by the worker, taken by deliver()
};

} // namespace qrv::app
