// Photographs every window of the desktop application into a folder, for
// docs/screenshots (scripts/screenshots.sh runs it under Xvfb). The windows
// run on a private, in-memory preferences store and a private home folder.
//   qrv-screenshots OUTPUT-FOLDER [CORPUS-FOLDER]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/BasicConfigView.h"
#include "app/ConvertView.h"
#include "app/ConvertWizard.h"
#include "app/FormatOptionsSheets.h"
#include "app/FrameEditor.h"
#include "app/ImageBrowserView.h"
#include "app/ImageConverterAppDelegate.h"
#include "app/InfoPanel.h"
#include "app/ItemCommands.h"
#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "app/OutputView.h"
#include "app/PDFSettingsController.h"
#include "app/PaperDefineController.h"
#include "app/PreferencesWindow.h"
#include "app/QuickLookWindow.h"
#include "app/QuickTipsWindow.h"
#include "app/WatermarkBorderView.h"
#include "app/WatermarkEditor.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "library/Photo.h"
#include "pdf/PaperLists.h"
#include "platform/AlertController.h"
#include "ui/PreviewRenderer.h"
#include "ui/QtAlertController.h"
#include "watermark/Watermark.h"

namespace {

// Lets the event loop run until `done` or a few seconds have passed.
template <typename F> void waitFor(F done)
{
    // The condition is checked before each 50 ms slice of events, so a condition that is already
    // true returns at once; reaching the 10000 ms cap is not reported, and the caller carries on
    // with whatever is on screen.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs events for at least `ms` milliseconds, with no condition, so layout and painting can settle
// before a shot.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows and raises the widget, then waits 250 ms so it is laid out and painted. grab() renders the
// widget itself rather than the screen, so windows above it never appear in the shot. The result
// is written to folder/name.png, a "wrote" or "FAILED" line is printed, and success is returned so
// main can fold it into its result.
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

// What the screen shows inside `w`'s frame, other windows on top included
// (a context menu and its submenu are windows of their own).
bool saveScreenArea(QWidget* w, const QString& folder, const QString& name)
{
    // Unlike save, this does not show the widget; it waits 400 ms so that popups can appear, then
    // copies the screen's pixels over the frame rectangle, window decorations included. A null
    // capture counts as a failure.
    pause(400);
    const QRect area = w->frameGeometry();
    const QPixmap shot = w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Two applications for photos in the private data folder, so the Open With
// submenu shows what a desktop would: the default, a separator, the others.
void installSampleApplications(const QString& dataHome)
{
    // Each sample gets a .desktop file and an icon in the private applications folder, which the
    // path is created for first.
    const QString apps = dataHome + QStringLiteral("/applications");
    QDir().mkpath(apps);
    const struct {
        const char* file;
        const char* name;
        QColor color;
    } samples[] = {{"sample-viewer.desktop", "Image Viewer", QColor(0x35, 0x84, 0xe4)},
                   {"sample-editor.desktop", "Photo Editor", QColor(0xe6, 0x61, 0x00)}};
    for (const auto& app : samples) {
        // The icon is a 32x32 rounded square in the sample's colour on a transparent background;
        // end() finishes painting before the image is saved.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(app.color);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(3, 3, 26, 26), 6, 6);
        p.end();
        // The icon file is named after the desktop file with ".png" appended, for example
        // sample-viewer.desktop.png. Exec runs the `true` command, which exits without opening
        // anything.
        const QString iconPath = apps + QLatin1Char('/') + QLatin1String(app.file) + QStringLiteral(".png");
        icon.save(iconPath);
        QFile f(apps + QLatin1Char('/') + QLatin1String(app.file));
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %F\nIcon=%2\n"
                                   "MimeType=image/jpeg;image/png;\n")
                        .arg(QLatin1String(app.name), iconPath)
                        .toUtf8());
    }
    // The index of applications by type that installing them makes
    // (update-desktop-database); GIO lists no application without it.
    QFile index(apps + QStringLiteral("/mimeinfo.cache"));
    if (index.open(QIODevice::WriteOnly))
        index.write("[MIME Cache]\nimage/jpeg=sample-viewer.desktop;sample-editor.desktop;\n"
                    "image/png=sample-viewer.desktop;sample-editor.desktop;\n");
    // Makes the viewer the default for JPEG and PNG. The file goes under XDG_CONFIG_HOME, so main
    // must set that variable before this call, as it does.
    QFile list(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/mimeapps.list"));
    QDir().mkpath(QFileInfo(list).path());
    if (list.open(QIODevice::WriteOnly))
        list.write("[Default Applications]\nimage/jpeg=sample-viewer.desktop\nimage/png=sample-viewer.desktop\n");
}

// Only the listed roles are set, and the others keep QPalette's defaults; the three Disabled text
// roles are grey so that disabled controls stay distinguishable.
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
    // With the Fusion style, the shots do not depend on the desktop's theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList args = QApplication::arguments();
    // The output folder is required, and a missing one exits with code 2; with no corpus, the
    // shots that need corpus photos are skipped or taken empty.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qrv-screenshots OUTPUT-FOLDER [CORPUS-FOLDER]\n");
        return 2;
    }
    const QString out = QDir(args.at(1)).absolutePath();
    QDir().mkpath(out);
    const QString corpus = args.size() > 2 ? args.at(2) : QString();

    // HOME and the XDG folders point into a temporary folder, which is deleted when `home` leaves
    // scope at the end of main. The in-memory store is installed before the delegate starts, so no
    // setting touches a real file.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());
    installSampleApplications(home.path() + QStringLiteral("/.local/share"));

    qrv::app::ImageConverterAppDelegate delegate;
    // Started only after the environment, the store and the sample applications are in place.
    delegate.start({}, std::make_shared<qrv::ui::QtAlertController>(), false);
    // A folder as a user's would read, not the private home's.
    qrv::Settings::settings().setOutputPath(QStringLiteral("/home/user/Pictures/Converted"));
    qrv::app::MainWindow* w = delegate.mainWindow();
    w->resize(1100, 720);
    bool ok = true;

    // The empty library with the information panel hidden.
    w->showInfoPanel(false, false);
    // Each result is ANDed into `ok`, so one failure makes the exit code 1 while the remaining
    // shots are still taken.
    ok &= save(w, out, QStringLiteral("main-window-empty"));

    // The information panel of a corpus photo.
    w->showInfoPanel(true, false);
    // Without the corpus photo the shot is still saved, showing the panel with no photo in it.
    const QString photo = corpus + QStringLiteral("/exif/cameras/exif-org/canon-ixus.jpg");
    if (!corpus.isEmpty() && QFileInfo::exists(photo)) {
        bool shown = false;
        // Connected before the photo is requested so that infoShown cannot be missed; the wait
        // ends when it fires or at the timeout.
        QObject::connect(w->infoPanel(), &qrv::app::InfoPanel::infoShown, [&] { shown = true; });
        w->setCurrentSelectedFile(photo);
        w->showInfoForFile(photo);
        waitFor([&] { return shown; });
    }
    ok &= save(w, out, QStringLiteral("main-window-info"));

    // The same in a dark palette: the histogram and group rows stay legible.
    const QPalette light = QApplication::palette();
    // The dark palette is applied to the whole application for this one shot, then the saved one
    // is restored.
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
        // Waits until every file has become a row and the importer is idle.
        waitFor([&] { return library->model()->rowCount() == files.size() && !library->importer()->isBusy(); });
        qrv::app::ImageBrowserView* view = library->view();
        // True only when at least one row is visible and every visible row has a thumbnail; an
        // empty visible list counts as not painted, so the wait continues until rows appear.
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
        // Row 1 becomes the current selection, and row 4 is added with Select rather than
        // replacing it; the panel follows row 1, so the wait is for its path.
        view->selectRow(1);
        view->selectionModel()->select(library->model()->index(4), QItemSelectionModel::Select);
        const QString first = library->model()->photoAt(1)->path();
        waitFor([&] { return w->infoPanel()->shownPath() == first; });
        ok &= save(w, out, QStringLiteral("main-window-library"));

        // The commands on the selected photos: the item context menu with
        // its Open With submenu (the sample applications), and the quick look.
        qrv::app::ItemCommands* commands = library->commands();
        // Raising and activating the main window keeps the popup on top of it, where the screen
        // capture looks.
        w->raise();
        w->activateWindow();
        QMenu* menu = w->itemContextMenu();
        // The menu opens at the centre of row 1's cell, mapped from viewport to global
        // coordinates.
        menu->popup(view->viewport()->mapToGlobal(view->visualRect(library->model()->index(1)).center()));
        pause(200);
        // Making the submenu's action active opens the Open With submenu; the wait is for it to
        // become visible.
        menu->setActiveAction(commands->openWithMenu()->menuAction());
        waitFor([&] { return commands->openWithMenu()->isVisible(); });
        ok &= saveScreenArea(w, out, QStringLiteral("context-menu-open-with"));
        // The submenu is hidden before its parent menu, so neither is left open for later shots.
        commands->openWithMenu()->hide();
        menu->hide();

        qrv::app::QuickLookWindow* look = commands->quickLookWindow();
        look->resize(860, 640);
        // Three photos are passed with index 1, so the window opens on the second of them; the
        // wait lasts until it has loaded.
        look->showItems({library->model()->photoAt(0)->path(), library->model()->photoAt(1)->path(),
                         library->model()->photoAt(2)->path()},
                        1);
        waitFor([&] { return !look->isLoading(); });
        ok &= save(look, out, QStringLiteral("quick-look"));
        look->close();
        // Empties the library again, so the later windows start from an empty library.
        library->OnClear();
    }

    qrv::app::PreferencesWindow* prefs = w->preferencesWindow();
    prefs->showPane(qrv::app::PreferencesWindow::LibraryPane);
    ok &= save(prefs, out, QStringLiteral("preferences-library"));
    prefs->showPane(qrv::app::PreferencesWindow::OutputPane);
    ok &= save(prefs, out, QStringLiteral("preferences-output"));
    prefs->hide();

    qrv::app::QuickTipsWindow* tips = w->quickTipsWindow();
    // Tip 0 and tip 1 are shot in turn, and the window is hidden after.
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
    // makeMessageBox builds the box without running it, so save can show it, capture it and hide
    // it without waiting for an answer.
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
    // The square starts as a copy of the postcard, then takes the uid of a freshly made
    // PrintPaper, so the two count as distinct papers.
    qrv::PrintPaper square = postcard;
    square.uid = qrv::PrintPaper().uid;
    square.name = QStringLiteral("Square 8 in");
    square.width = square.height = 8;
    // The papers go into the defaults store that both the PDF dialog and the paper editor read.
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

    // The conversion wizard over a library of corpus photos: each page.
    QStringList photos;
    // Only files that exist are kept; with no corpus the list is empty and the wizard runs over no
    // photos.
    for (const char* name :
         {"canon-ixus.jpg", "nikon-e950.jpg", "kodak-dc210.jpg", "sony-d700.jpg", "olympus-c960.jpg"}) {
        const QString p = corpus + QStringLiteral("/exif/cameras/exif-org/") + QLatin1String(name);
        if (!corpus.isEmpty() && QFileInfo::exists(p))
            photos << p;
    }
    // The list is captured by value, so the provider keeps working after this scope.
    w->setLibraryPathsProvider([photos] { return photos; });
    w->showHome(false);
    qrv::Settings& settings = qrv::Settings::settings();
    // The recent output paths are set before the wizard opens, so its pages show them.
    settings.setRecentOutputPath(
        {QStringLiteral("/home/user/Pictures/Converted"), QStringLiteral("/home/user/Pictures/Web")});
    {
        qrv::app::ConvertWizard* wizard = w->openWizard(qrv::app::ConvertWizard::ResizeForm);
        // Without the cross-fade a page switch is immediate, and the grab shows the new page
        // rather than a blend.
        wizard->setCrossFade(false);
        pause(100);
        ok &= save(wizard, out, QStringLiteral("wizard-size"));
        bool measured = false;
        // Connected before OnNext so that the estimate signal cannot be missed; with no photos the
        // wait returns at once.
        QObject::connect(wizard->outputPage(), &qrv::app::OutputView::estimateShown, [&] { measured = true; });
        wizard->OnNext();
        waitFor([&] { return measured || photos.isEmpty(); });
        ok &= save(wizard, out, QStringLiteral("wizard-output"));
        // The image type is set before each OnOptions call: type 1 gives the sheet saved as the
        // TIFF options, type 0 the one saved as the JPEG options, and reject closes each.
        settings.setImageType(1);
        QDialog* tiff = wizard->outputPage()->OnOptions();
        ok &= save(tiff, out, QStringLiteral("wizard-tiff-options"));
        tiff->reject();
        settings.setImageType(0);
        QDialog* jpeg = wizard->outputPage()->OnOptions();
        ok &= save(jpeg, out, QStringLiteral("wizard-jpeg-options"));
        jpeg->reject();
        // A finished job into a private folder.
        QTemporaryDir converted;
        settings.setOutputPath(converted.path());
        wizard->OnNext();
        qrv::app::ConvertView* progress = wizard->convertPage();
        waitFor([&] { return !progress->isConverting(); });
        ok &= save(wizard, out, QStringLiteral("wizard-convert"));
        // The wizard is cancelled and given 100 ms to close before the next one opens.
        wizard->OnCancel();
        pause(100);
        settings.setOutputPath(QStringLiteral("/home/user/Pictures/Converted"));
    }
    {
        qrv::app::ConvertWizard* wizard = w->openWizard(qrv::app::ConvertWizard::DecorationForm);
        wizard->setCrossFade(false);
        qrv::app::WatermarkBorderView* actions = wizard->actionPage();
        // Loads the named preset; the wait is for the operation creator to finish and the sample
        // image to be ready.
        actions->OnLoadDefPresents(QStringLiteral("Gallery Print.acp"));
        waitFor([&] { return !actions->opCreator() && !actions->sampleImage().isNull(); });
        ok &= save(wizard, out, QStringLiteral("wizard-actions"));
        wizard->OnCancel();
    }
    {
        // The definition editors over a sample photo: a text watermark with tags
        // and a shadow, and a frame of two layers.
        QImageReader reader(QStringLiteral("resources/samples/lake-evening.jpg"));
        reader.setAutoTransform(true);
        const QImage samplePhoto = reader.read();
        {
            auto mark = qrv::app::WatermarkEditor::newWatermark();
            mark->setName(QStringLiteral("Photographer"));
            const auto& text = mark->textMark();
            // The angle-bracket tags are part of the watermark text as typed.
            text->text = QStringLiteral("© <Maker> <Model> · ISO <ISO>");
            text->font = QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
            text->color = QColor(Qt::white);
            text->position = qrv::PositionBottomRight;
            text->xoffset = 30;
            text->yoffset = 30;
            text->shadow = qrv::FrameShadow::shadowWithAngle(315, 4, 70, Qt::black);
            // The shadow's size is set after shadowWithAngle, so 3 replaces whatever size that
            // call gave.
            text->shadow.size = 3;
            // The image part is disabled, so only the text mark is drawn.
            mark->imageMark()->enable = false;
            qrv::app::WatermarkEditor editor(mark, samplePhoto, w);
            waitFor([&] { return !editor.previewRenderer()->isPending(); });
            ok &= save(&editor, out, QStringLiteral("watermark-editor"));
            editor.hide();
        }
        {
            auto frame = qrv::app::FrameEditor::newFrame();
            frame->setName(QStringLiteral("Gallery White"));
            // The outer layer has a 40 margin and a 2-wide grey stroke on every edge over a warm
            // fill; the inner layer, not expanded, has a 12 margin on every edge, a translucent
            // black fill and no shadow. The layers are stored in the order outer, inner.
            qrv::SingleFrame outer = qrv::SingleFrame::newSingleFrame();
            for (qrv::FrameEdge* edge : {&outer.left, &outer.top, &outer.right, &outer.bottom}) {
                edge->margin = 40;
                edge->strokeWidth = 2;
                edge->strokeColor = QColor(0x90, 0x90, 0x90);
            }
            outer.fill.color = QColor(0xf4, 0xf1, 0xea);
            qrv::SingleFrame inner = qrv::SingleFrame::newSingleFrame();
            inner.isExpand = false;
            for (qrv::FrameEdge* edge : {&inner.left, &inner.top, &inner.right, &inner.bottom})
                edge->margin = 12;
            inner.fill.color = QColor(0, 0, 0, 90);
            inner.shadow.opacity = 0;
            frame->subFrames = {outer, inner};
            qrv::app::FrameEditor editor(frame, samplePhoto, w);
            // Both editors are saved only once their preview renderer has no pending render.
            waitFor([&] { return !editor.previewRenderer()->isPending(); });
            ok &= save(&editor, out, QStringLiteral("frame-editor"));
            editor.hide();
        }
    }
    // The exit code is 0 only when every shot was written.
    return ok ? 0 : 1;
}
