// Photographs every window of the desktop application into a folder, for
// docs/screenshots (scripts/screenshots.sh runs it under Xvfb). The windows
// run on a private, in-memory preferences store and a private home folder.
//   qrv-screenshots OUTPUT-FOLDER [CORPUS-FOLDER]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/ImageBrowserView.h"
#include "app/ImageConverterAppDelegate.h"
#include "app/InfoPanel.h"
#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "app/PDFSettingsController.h"
#include "app/PaperDefineController.h"
#include "app/PreferencesWindow.h"
#include "app/QuickTipsWindow.h"
#include "convert/Settings.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "library/Photo.h"
#include "pdf/PaperLists.h"
#include "platform/AlertController.h"
#include "ui/QtAlertController.h"

namespace {

// Lets the event loop run until `done` or a few seconds have passed.
template <typename F> void waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& folder, const QString& name)
{
    w->show();
    w->raise();
    pause(250);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x24, 0x24, 0x26));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2f));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x58));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qrv-screenshots OUTPUT-FOLDER [CORPUS-FOLDER]\n");
        return 2;
    }
    const QString out = QDir(args.at(1)).absolutePath();
    QDir().mkpath(out);
    const QString corpus = args.size() > 2 ? args.at(2) : QString();

    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());

    qrv::app::ImageConverterAppDelegate delegate;
    delegate.start({}, std::make_shared<qrv::ui::QtAlertController>(), false);
    // A folder as a user's would read, not the private home's.
    qrv::Settings::settings().setOutputPath(QStringLiteral("/home/user/Pictures/Converted"));
    qrv::app::MainWindow* w = delegate.mainWindow();
    w->resize(1100, 720);
    bool ok = true;

    // The empty library with the information panel hidden.
    w->showInfoPanel(false, false);
    ok &= save(w, out, QStringLiteral("main-window-empty"));

    // The information panel of a corpus photo.
    w->showInfoPanel(true, false);
    const QString photo = corpus + QStringLiteral("/exif/cameras/exif-org/canon-ixus.jpg");
    if (!corpus.isEmpty() && QFileInfo::exists(photo)) {
        bool shown = false;
        QObject::connect(w->infoPanel(), &qrv::app::InfoPanel::infoShown, [&] { shown = true; });
        w->setCurrentSelectedFile(photo);
        w->showInfoForFile(photo);
        waitFor([&] { return shown; });
    }
    ok &= save(w, out, QStringLiteral("main-window-info"));

    // The same in a dark palette: the histogram and group rows stay legible.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    ok &= save(w, out, QStringLiteral("main-window-info-dark"));
    QApplication::setPalette(light);

    // The library of corpus photos: thumbnails painted, two photos selected
    // (the first one in the information panel).
    if (!corpus.isEmpty() && QFileInfo::exists(photo)) {
        qrv::app::LibraryController* library = delegate.library();
        const QDir cameras(corpus + QStringLiteral("/exif/cameras/exif-org"));
        QStringList files;
        for (const QString& name : cameras.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            files << cameras.filePath(name);
        library->addFiles(files);
        waitFor([&] { return library->model()->rowCount() == files.size() && !library->importer()->isBusy(); });
        qrv::app::ImageBrowserView* view = library->view();
        const auto allPainted = [&] {
            const QList<int> rows = view->visibleRows();
            for (int row : rows)
                if (library->model()
                        ->data(library->model()->index(row), qrv::LibraryModel::ThumbnailRole)
                        .value<QImage>()
                        .isNull())
                    return false;
            return !rows.isEmpty();
        };
        waitFor(allPainted);
        view->selectRow(1);
        view->selectionModel()->select(library->model()->index(4), QItemSelectionModel::Select);
        const QString first = library->model()->photoAt(1)->path();
        waitFor([&] { return w->infoPanel()->shownPath() == first; });
        ok &= save(w, out, QStringLiteral("main-window-library"));
        library->OnClear();
    }

    qrv::app::PreferencesWindow* prefs = w->preferencesWindow();
    prefs->showPane(qrv::app::PreferencesWindow::LibraryPane);
    ok &= save(prefs, out, QStringLiteral("preferences-library"));
    prefs->showPane(qrv::app::PreferencesWindow::OutputPane);
    ok &= save(prefs, out, QStringLiteral("preferences-output"));
    prefs->hide();

    qrv::app::QuickTipsWindow* tips = w->quickTipsWindow();
    tips->showTip(0);
    ok &= save(tips, out, QStringLiteral("quick-tips"));
    tips->showTip(1);
    ok &= save(tips, out, QStringLiteral("quick-tips-info"));
    tips->hide();

    // The quit question and a message with a list of files.
    qrv::AlertPrompt quit;
    quit.message = QStringLiteral("Do you want to quit QRV Image Converter?");
    quit.buttons = {QStringLiteral("No"), QStringLiteral("Yes")};
    quit.critical = true;
    auto quitBox = qrv::ui::QtAlertController::makeMessageBox(quit, nullptr);
    ok &= save(quitBox.get(), out, QStringLiteral("quit-question"));
    quitBox->hide();
    qrv::AlertPrompt files;
    files.kind = qrv::AlertPrompt::Kind::MessageWithFiles;
    files.title = qrv::LibraryImporter::errorFilesTitle();
    files.message = qrv::LibraryImporter::errorFilesMessage();
    files.files = {QStringLiteral("/home/user/Pictures/notes.txt"), QStringLiteral("/home/user/Pictures/scan.pdf"),
                   QStringLiteral("/home/user/Pictures/broken.jpg")};
    files.buttons = {QStringLiteral("Okay")};
    auto filesBox = qrv::ui::QtAlertController::makeMessageBox(files, nullptr);
    ok &= save(filesBox.get(), out, QStringLiteral("message-files"));
    filesBox->hide();

    // The PDF settings dialog, both tabs, with two papers of the user's own
    // in the menu; then the editor of those papers.
    qrv::PreferencesStore& store = qrv::Settings::settings().defaults();
    qrv::PrintPaper postcard;
    postcard.name = QStringLiteral("Postcard");
    postcard.width = 4;
    postcard.height = 6;
    qrv::PrintPaper square = postcard;
    square.uid = qrv::PrintPaper().uid;
    square.name = QStringLiteral("Square 8 in");
    square.width = square.height = 8;
    qrv::setUserDefinedPapers(store, {postcard, square});
    {
        qrv::app::PDFSettingsController pdf(store, w);
        pdf.tabs()->setCurrentIndex(0);
        ok &= save(&pdf, out, QStringLiteral("pdf-settings-page"));
        pdf.tabs()->setCurrentIndex(1);
        ok &= save(&pdf, out, QStringLiteral("pdf-settings-meta"));
        pdf.hide();
        qrv::app::PaperDefineController papers(store, w);
        ok &= save(&papers, out, QStringLiteral("paper-editor"));
        papers.hide();
    }
    return ok ? 0 : 1;
}
