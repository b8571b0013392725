/*
 * Runs one PDF export from the window: OnExportPDF gets a destination through the settings dialog,
 * exportTo reads the library paths and the stored settings on the main thread, shows the busy
 * sheet and starts a worker that builds and saves the document. The worker stores an Outcome under
 * m_mutex and queues deliver, which takes it and calls finish; finish joins the worker, removes
 * the sheet, shows the success or failure alert and emits exportFinished. m_worker stays joinable
 * from start to finish, which isRunning reports and which refuses a second export.
 */
#include "app/PdfExport.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/PDFSettingsController.h"
#include "pdf/ImageDocument.h"
#include "pdf/PdfSettings.h"
#include "platform/AlertController.h"

namespace qrv::app {

namespace {

// The busy sheet holds the window while the worker writes: the user can
// neither close it nor reach the window behind it.
class BusySheet : public QDialog {
public:
    // CustomizeWindowHint with only the title hint leaves the sheet's title bar without a button
    // to close it.
    explicit BusySheet(QWidget* parent) : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("BusyIndicator"));
        setWindowTitle(QStringLiteral("Export PDF"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Writing the PDF file…"), this);
        layout->addWidget(label);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0); // busy: no known end
        bar->setTextVisible(false);
        bar->setMinimumWidth(260);
        bar->setAccessibleName(QStringLiteral("Writing the PDF file"));
        layout->addWidget(bar);
        setWindowModality(Qt::WindowModal);
    }

protected:
    void reject() override {} // Escape does not end the export
};

} // namespace

// Parented to the window, so it is destroyed with it, and the destructor then waits for a running
// worker.
PdfExport::PdfExport(PreferencesStore& store, QWidget* window, std::function<QStringList()> libraryPaths)
    : QObject(window), m_store(store), m_window(window), m_libraryPaths(std::move(libraryPaths))
{
}

PdfExport::~PdfExport()
{
    if (m_worker.joinable())
        m_worker.join();
}

void PdfExport::OnExportPDF()
{
    if (isRunning())
        return;
    QString dest;
    {
        PDFSettingsController dialog(m_store, m_window, PDFSettingsController::Purpose::Export);
        if (m_chooser)
            dialog.setSaveFileChooser(m_chooser);
        if (!dialog.showModal())
            return;
        dest = dialog.file();
    }
    exportTo(dest);
}

void PdfExport::OnSettings()
{
    PDFSettingsController dialog(m_store, m_window, PDFSettingsController::Purpose::EditSettings);
    // Its answer is not needed: the dialog's controls already wrote their keys.
    dialog.showModal();
}

void PdfExport::exportTo(const QString& dest)
{
    if (isRunning())
        return;
    showBusySheet();
    // Every image of the library, in library order; the settings as stored now.
    const QStringList paths = m_libraryPaths ? m_libraryPaths() : QStringList();
    const PdfSettings settings = PdfSettings::fromPreferences(m_store);
    // The lambda copies paths, settings and dest, so the worker reads no widget or store; it
    // touches only m_outcome, under the mutex, then queues deliver on this object's thread.
    m_worker = std::thread([this, paths, settings, dest] {
        ImageDocument document(paths, dest, settings);
        Outcome outcome;
        outcome.path = dest;
        outcome.result = document.save();
        outcome.error = document.errorString();
        outcome.emptyPages = int(document.emptyPages().size());
        {
            std::lock_guard lock(m_mutex);
            m_outcome = std::move(outcome);
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    });
}

void PdfExport::deliver()
{
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(m_mutex);
        // std::exchange takes the outcome and leaves the slot empty, so a call that finds nothing
        // does nothing.
        outcome = std::exchange(m_outcome, std::nullopt);
    }
    if (outcome)
        finish(*outcome);
}

void PdfExport::showBusySheet()
{
    if (m_busy)
        m_busy->deleteLater();
    m_busy = new BusySheet(m_window);
    m_busy->show();
}

QString PdfExport::successText(int emptyPages)
{
    QString text = QStringLiteral("The PDF file has been successfully created, would you like to view it now?");
    // For example 0 adds nothing, 1 adds the singular line and 3 adds "3 pages are empty…".
    if (emptyPages == 1)
        text += QStringLiteral("\n\n1 page is empty: its file could not be read as an image.");
    else if (emptyPages > 1)
        text += QStringLiteral("\n\n%1 pages are empty: their files could not be read as images.").arg(emptyPages);
    return text;
}

void PdfExport::finish(const Outcome& outcome)
{
    // Joining first makes isRunning false before the alert runs its own event loop.
    if (m_worker.joinable())
        m_worker.join(); // it ends right after handing over its outcome
    if (m_busy) {
        m_busy->hide();
        m_busy->deleteLater();
        m_busy = nullptr;
    }
    AlertController& alerts = AlertController::controller();
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Custom;
    if (outcome.result) {
        p.title = QStringLiteral("Success!");
        p.message = successText(outcome.emptyPages);
        p.buttons = {QStringLiteral("View"), QStringLiteral("No")};
        // Only kDefaultReturn opens the file, through m_opener when set, otherwise with the
        // desktop's default application for the local file.
        if (alerts.modalAlert(p, m_window) == AlertController::kDefaultReturn) {
            if (m_opener)
                m_opener(outcome.path);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(outcome.path));
        }
    } else {
        // The reason below the Part's message, so the user knows what to change.
        p.title = QStringLiteral("Failed to write PDF file!");
        p.message = outcome.error;
        p.buttons = {QStringLiteral("OK")};
        p.critical = true;
        alerts.modalAlert(p, m_window);
    }
    // Emitted on both paths, only after the alert is answered.
    emit exportFinished(outcome);
}

} // namespace qrv::app
