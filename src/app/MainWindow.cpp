/*
 * Builds the main window. Its parts are the actions with their shortcuts, the toolbar, the menus
 * and the item context menu; a stacked area that switches between the drop zone and the library
 * page; a splitter that holds the information panel; and a bottom bar with the status text, the
 * path bar and the zoom slider. Most commands leave the window as signals, such as import, remove,
 * open, trash and export, for the library controller and the PDF exporter to handle. The window
 * keeps three flags (controls enabled, working, has selection), and updateActions derives from
 * them which actions are enabled. The thumbnail zoom and the panel's visibility are kept in the
 * preferences store. Closing the window only asks for confirmation and then emits quitConfirmed.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/ConvertWizard.h"
#include "app/DefinitionEditors.h"
#include "app/InfoPanel.h"
#include "app/PdfExport.h"
#include "app/PreferencesWindow.h"
#include "app/QuickTipsWindow.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "convert/StringHelpers.h"
#include "imaging/FileTypes.h"
#include "platform/AlertController.h"
#include "platform/AppPaths.h"
#include "ui/DropZone.h"
#include "ui/Icons.h"
#include "ui/PathBar.h"

namespace qrv::app {

namespace {

// The window becomes the action's parent. An empty icon name leaves the action without an icon,
// and an empty key sequence leaves it without a shortcut. The tip serves as both the tooltip and
// the status-bar tip.
QAction* makeAction(QObject* parent, const QString& text, const QString& icon, const QString& tip,
                    const QKeySequence& keys = {})
{
    auto* a = new QAction(text, parent);
    if (!icon.isEmpty())
        a->setIcon(ui::appIcon(icon));
    a->setToolTip(tip);
    a->setStatusTip(tip);
    if (!keys.isEmpty())
        a->setShortcut(keys);
    return a;
}

// The desktop's keys for a standard command, or `fallback` on a platform
// that has none (UI.md's table holds every fallback).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    // The desktop's bindings come first, and the fallback is added only when it is absent. For
    // example, where Quit is already bound to Ctrl+Q, the list holds only that binding, with no
    // duplicate.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.contains(fallback))
        keys.append(fallback);
    return keys;
}

} // namespace

// m_store holds the settings' default preferences. Both definition editors start as editWatermark
// and editFrame until setDefinitionEditors replaces them.
MainWindow::MainWindow(Settings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_store(settings.defaults()), m_watermarkEditor(editWatermark),
      m_frameEditor(editFrame)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(AppPaths::applicationName());
    setWindowIcon(ui::appIcon(QStringLiteral("io.github.qrv.ImageConverter")));
    setAccessibleName(AppPaths::applicationName());

    // Runs first because the bottom bar's zoom buttons, the menus and updateActions all use the
    // filled action array.
    createActions();

    // The library area: the drop zone while the library is empty, else the library view.
    m_pages = new QStackedWidget(this);
    // The drop zone is the first page and the library page the second; showHome switches between
    // them.
    m_dropZone = new ui::DropZone(m_pages);
    m_dropZone->setObjectName(QStringLiteral("blank"));
    m_libraryPage = new QWidget(m_pages);
    m_libraryPage->setObjectName(QStringLiteral("images"));
    auto* libraryLayout = new QVBoxLayout(m_libraryPage);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_dropZone);
    m_pages->addWidget(m_libraryPage);
    connect(m_dropZone, &ui::DropZone::filesDropped, this, &MainWindow::addFiles);
    // A cancelled dialog returns an empty list, which addFiles ignores.
    connect(m_dropZone, &ui::DropZone::addPhotosClicked, this, [this] { addFiles(openFiles()); });
    connect(m_dropZone, &ui::DropZone::addFolderClicked, this, [this] {
        const QString folder = openFolder();
        if (!folder.isEmpty())
            addFiles({folder});
    });

    m_infoPanel = new InfoPanel(this);
    m_infoPanel->setFixedWidth(InfoPanel::kWidth);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitView"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_pages);
    // Extra width goes to the library pages; the panel keeps its width.
    m_splitter->addWidget(m_infoPanel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setHandleWidth(1);
    // The panel has a fixed width: its divider cannot be dragged.
    m_splitter->handle(1)->setEnabled(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(createBottomBar());
    setCentralWidget(central);

    // The animation's value is the panel's current width. Each step lays out the splitter. At the
    // end, the panel is hidden if it is meant to be hidden, and the splitter snaps to the final
    // width.
    m_panelAnimation = new QVariantAnimation(this);
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { layOutPanel(v.toInt()); });
    connect(m_panelAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_infoShown)
            m_infoPanel->hide();
        layOutPanel(m_infoShown ? InfoPanel::kWidth : 0);
    });

    createMenus();

    // The remembered zoom (0.4 written when absent or 0), then the empty library.
    // The zoom is a float in the library's preferences; here it is the
    // decimal it was stored as (0.7, not 0.699999988).
    setThumbnailZoom(QString::number(LibraryPreferences::thumbnailZoomRatio(m_store)).toDouble());
    // The exporter reads the library's paths through libraryPaths, which stays empty until the
    // controller sets a provider.
    m_pdfExport = new PdfExport(m_store, this, [this] { return libraryPaths(); });
    connect(this, &MainWindow::exportPDFRequested, m_pdfExport, &PdfExport::OnExportPDF);
    connect(this, &MainWindow::pdfSettingsRequested, m_pdfExport, &PdfExport::OnSettings);
    // Together, these two calls leave the controls disabled for the empty library. Because the
    // first call leaves the flag true, the second always emits enableControlsChanged(false).
    setEnableControls(true);
    showHome(true);
    // The panel shows unless it was hidden at the end of the last run.
    if (!getBool(kShowImageInfoPanelKey, true))
        showInfoPanel(false, false);
    // Whether or not the panel was hidden above, the check mark and the title must match
    // m_infoShown.
    m_actions[ShowInfoPanel]->setChecked(m_infoShown);
    m_actions[ShowInfoPanel]->setText(infoMenuTitle());

    resize(1100, 720);
}

MainWindow::~MainWindow() = default;

bool MainWindow::getBool(const char* key, bool fallback) const
{
    // An absent key yields the fallback; a stored value is converted to bool.
    const QVariant v = m_store.value(QLatin1String(key));
    return v.isValid() ? v.toBool() : fallback;
}

void MainWindow::createActions()
{
    auto& a = m_actions;
    // This single key is replaced below by standardKeys, which adds the desktop's bindings.
    a[AddImages] = makeAction(this, QStringLiteral("Add Photos…"), QStringLiteral("list-add"),
                              QStringLiteral("Add photos to the list"), QKeySequence::Open);
    a[AddImages]->setIconText(QStringLiteral("Add"));
    a[AddFolder] = makeAction(this, QStringLiteral("Add Folder…"), QStringLiteral("folder-open"),
                              QStringLiteral("Add the photos of a folder to the list"),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    a[Remove] = makeAction(this, QStringLiteral("Remove from List"), QStringLiteral("edit-delete"),
                           QStringLiteral("Remove the selected photos from the list"), QKeySequence::Delete);
    a[Remove]->setIconText(QStringLiteral("Remove"));
    a[MoveToTrash] =
        makeAction(this, QStringLiteral("Move to Trash"), QString(),
                   QStringLiteral("Move the selected files to the trash"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    a[Clear] =
        makeAction(this, QStringLiteral("Clear List"), QString(), QStringLiteral("Remove every photo from the list"));
    a[SelectAll] = makeAction(this, QStringLiteral("Select All"), QString(), QStringLiteral("Select every photo"),
                              QKeySequence::SelectAll);
    a[SelectInverse] =
        makeAction(this, QStringLiteral("Select Inverse"), QString(),
                   QStringLiteral("Select the photos that are not selected"), QKeySequence(Qt::CTRL | Qt::Key_I));
    a[Open] = makeAction(this, QStringLiteral("Open"), QString(),
                         QStringLiteral("Open the selected files in their default application"));
    a[RevealInFileManager] = makeAction(this, QStringLiteral("Show in File Manager"), QString(),
                                        QStringLiteral("Show the selected file in the file manager"));
    a[QuickLook] = makeAction(this, QStringLiteral("Quick Look"), QString(),
                              QStringLiteral("Preview the selected photos"), QKeySequence(Qt::Key_Space));
    a[Convert] = makeAction(this, QStringLiteral("Convert…"), QStringLiteral("document-save-as"),
                            QStringLiteral("Convert the photos of the list"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    a[Convert]->setIconText(QStringLiteral("Convert"));
    a[AddFrame] = makeAction(this, QStringLiteral("Decorate…"), QStringLiteral("insert-image"),
                             QStringLiteral("Add frames and watermarks to the photos of the list"));
    a[AddFrame]->setIconText(QStringLiteral("Decorate"));
    a[ExportPDF] = makeAction(this, QStringLiteral("Export PDF…"), QStringLiteral("document-export"),
                              QStringLiteral("Gather the photos of the list into a PDF document"),
                              QKeySequence(Qt::CTRL | Qt::Key_P));
    a[ExportPDF]->setIconText(QStringLiteral("Export PDF"));
    a[PDFSettings] = makeAction(this, QStringLiteral("PDF Settings…"), QString(),
                                QStringLiteral("Paper, margins and document details of PDF exports"));
    a[ShowInfoPanel] = makeAction(this, QStringLiteral("Hide Image Info"), QStringLiteral("dialog-information"),
                                  QStringLiteral("Show or hide the information panel"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    // The check state is set in showInfoPanel to follow m_infoShown, not the click itself.
    a[ShowInfoPanel]->setCheckable(true);
    a[ShowInfoPanel]->setIconText(QStringLiteral("Info"));
    a[SmallThumbnails] = makeAction(this, QStringLiteral("Small Thumbnails"), QStringLiteral("zoom-small"),
                                    QStringLiteral("Smallest thumbnails"));
    a[LargeThumbnails] = makeAction(this, QStringLiteral("Large Thumbnails"), QStringLiteral("zoom-large"),
                                    QStringLiteral("Largest thumbnails"));
    a[ZoomIn] = makeAction(this, QStringLiteral("Larger Thumbnails"), QString(), QStringLiteral("Larger thumbnails"),
                           QKeySequence::ZoomIn);
    a[ZoomOut] = makeAction(this, QStringLiteral("Smaller Thumbnails"), QString(), QStringLiteral("Smaller thumbnails"),
                            QKeySequence::ZoomOut);
    a[Options] = makeAction(this, QStringLiteral("Preferences…"), QStringLiteral("preferences-system"),
                            QStringLiteral("Library and output preferences"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The menu roles let platforms that have an application menu move Preferences, About and Quit
    // there.
    a[Options]->setMenuRole(QAction::PreferencesRole);
    a[QuickTips] = makeAction(this, QStringLiteral("Quick Tips"), QStringLiteral("help-contents"),
                              QStringLiteral("A short guide to the program"), QKeySequence(Qt::Key_F1));
    a[About] = makeAction(this, QStringLiteral("About %1").arg(AppPaths::applicationName()), QString(),
                          QStringLiteral("Version and licence"));
    a[About]->setMenuRole(QAction::AboutRole);
    a[Quit] = makeAction(this, QStringLiteral("Quit"), QString(), QStringLiteral("End the program"));
    a[Quit]->setShortcuts(standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    a[Quit]->setMenuRole(QAction::QuitRole);

    // The standard commands take every key the desktop binds to them too.
    a[AddImages]->setShortcuts(standardKeys(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    a[Remove]->setShortcuts(standardKeys(QKeySequence::Delete, QKeySequence(Qt::Key_Delete)));
    a[SelectAll]->setShortcuts(standardKeys(QKeySequence::SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)));
    a[ZoomIn]->setShortcuts(standardKeys(QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)));
    a[ZoomOut]->setShortcuts(standardKeys(QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)));

    for (QAction* action : m_actions)
        addAction(action); // shortcuts work wherever the focus is in the window

    // As with the drop zone, a cancelled dialog adds nothing.
    connect(a[AddImages], &QAction::triggered, this, [this] { addFiles(openFiles()); });
    connect(a[AddFolder], &QAction::triggered, this, [this] {
        const QString folder = openFolder();
        if (!folder.isEmpty())
            addFiles({folder});
    });
    // Most commands go out only as signals; the window itself does not act on the library.
    connect(a[Remove], &QAction::triggered, this, &MainWindow::removeRequested);
    connect(a[MoveToTrash], &QAction::triggered, this, &MainWindow::moveToTrashRequested);
    connect(a[Clear], &QAction::triggered, this, &MainWindow::clearRequested);
    connect(a[SelectAll], &QAction::triggered, this, &MainWindow::selectAllRequested);
    connect(a[SelectInverse], &QAction::triggered, this, &MainWindow::selectInverseRequested);
    connect(a[Open], &QAction::triggered, this, &MainWindow::openRequested);
    connect(a[RevealInFileManager], &QAction::triggered, this, &MainWindow::revealRequested);
    connect(a[QuickLook], &QAction::triggered, this, &MainWindow::quickLookRequested);
    connect(a[Convert], &QAction::triggered, this, &MainWindow::convertRequested);
    connect(a[AddFrame], &QAction::triggered, this, &MainWindow::addFrameRequested);
    // The window handles its own convert and decorate signals by opening the wizard, each with its
    // own form.
    connect(this, &MainWindow::convertRequested, this, [this] { openWizard(ConvertWizard::ResizeForm); });
    connect(this, &MainWindow::addFrameRequested, this, [this] { openWizard(ConvertWizard::DecorationForm); });
    connect(a[ExportPDF], &QAction::triggered, this, &MainWindow::exportPDFRequested);
    connect(a[PDFSettings], &QAction::triggered, this, &MainWindow::pdfSettingsRequested);
    connect(a[ShowInfoPanel], &QAction::triggered, this, &MainWindow::OnShowInfoPanel);
    connect(a[SmallThumbnails], &QAction::triggered, this, [this] { setThumbnailZoom(kMinZoomRatio); });
    connect(a[LargeThumbnails], &QAction::triggered, this, [this] { setThumbnailZoom(kMaxZoomRatio); });
    // Steps of 0.1 are clamped in setThumbnailZoom, so repeated Zoom In stops at kMaxZoomRatio.
    connect(a[ZoomIn], &QAction::triggered, this, [this] { setThumbnailZoom(m_zoom + 0.1); });
    connect(a[ZoomOut], &QAction::triggered, this, [this] { setThumbnailZoom(m_zoom - 0.1); });
    connect(a[Options], &QAction::triggered, this, [this] {
        // The window is created once and reused; raising and activating it brings it to the front
        // when it is already open.
        PreferencesWindow* w = preferencesWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(a[QuickTips], &QAction::triggered, this, [this] {
        QuickTipsWindow* w = quickTipsWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(a[About], &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("About %1").arg(AppPaths::applicationName()),
                           QStringLiteral("<b>%1</b> %2<p>Batch conversion of photos: resize, decorate with "
                                          "frames and watermarks, convert, and gather into PDF documents.</p>")
                               .arg(AppPaths::applicationName(), QStringLiteral(QRV_VERSION_STRING)));
    });
    // The program's own Quit asks nothing, even while working.
    connect(a[Quit], &QAction::triggered, this, &MainWindow::quitConfirmed);

    // The toolbar is fixed in place, and its context menu is suppressed so the toolbar cannot be
    // hidden.
    auto* toolbar = addToolBar(QStringLiteral("Main"));
    toolbar->setObjectName(QStringLiteral("mainToolBar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->addAction(a[AddImages]);
    toolbar->addAction(a[Remove]);
    toolbar->addSeparator();
    toolbar->addAction(a[Convert]);
    toolbar->addAction(a[AddFrame]);
    toolbar->addAction(a[ExportPDF]);
    // The expanding spacer pushes the info panel toggle to the far end of the toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addAction(a[ShowInfoPanel]);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
}

// The Open, Show in File Manager and Quick Look actions are the same objects in the Photo menu and
// the item context menu, so updateActions enables both at once.
void MainWindow::createMenus()
{
    auto& a = m_actions;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(a[AddImages]);
    file->addAction(a[AddFolder]);
    file->addSeparator();
    file->addAction(a[Convert]);
    file->addAction(a[AddFrame]);
    file->addSeparator();
    file->addAction(a[ExportPDF]);
    file->addAction(a[PDFSettings]);
    file->addSeparator();
    file->addAction(a[Quit]);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(a[SelectAll]);
    edit->addAction(a[SelectInverse]);
    edit->addSeparator();
    edit->addAction(a[Remove]);
    edit->addAction(a[MoveToTrash]);
    edit->addAction(a[Clear]);
    edit->addSeparator();
    edit->addAction(a[Options]);

    QMenu* image = menuBar()->addMenu(QStringLiteral("&Photo"));
    image->addAction(a[Open]);
    image->addAction(a[RevealInFileManager]);
    image->addAction(a[QuickLook]);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(a[ShowInfoPanel]);
    view->addSeparator();
    view->addAction(a[ZoomIn]);
    view->addAction(a[ZoomOut]);
    view->addAction(a[SmallThumbnails]);
    view->addAction(a[LargeThumbnails]);

    // The item context menu is not in the menu bar; the library controller hands it to the browser
    // view.
    m_itemMenu = new QMenu(this);
    m_itemMenu->setObjectName(QStringLiteral("itemContextMenu"));
    m_itemMenu->addAction(a[Open]);
    m_itemMenu->addAction(a[RevealInFileManager]);
    m_itemMenu->addAction(a[QuickLook]);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(a[Remove]);
    m_itemMenu->addAction(a[MoveToTrash]);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(a[SelectAll]);
    m_itemMenu->addAction(a[SelectInverse]);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(a[QuickTips]);
    help->addAction(a[About]);
}

QWidget* MainWindow::createBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    // The bar keeps kBottomBarHeight whatever the window's height.
    bar->setFixedHeight(kBottomBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);

    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setAccessibleName(QStringLiteral("Library status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Placeholder status for an empty library, until the model's status text arrives.
    m_status->setText(QStringLiteral("%1 photos - %2 on disk").arg(0).arg(CapacityString(0)));

    m_pathBar = new ui::PathBar(bar);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));

    // The buttons take their icon, tip and enabled state from the Small and Large Thumbnails
    // actions.
    auto makeZoomButton = [bar](QAction* action) {
        auto* b = new QToolButton(bar);
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    m_zoomSlider = new QSlider(Qt::Horizontal, bar);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    // The slider works in hundredths of the zoom ratio, rounded; for example, a ratio of 0.7
    // becomes position 70.
    m_zoomSlider->setRange(int(kMinZoomRatio * 100 + 0.5), int(kMaxZoomRatio * 100 + 0.5));
    m_zoomSlider->setFixedWidth(120);
    m_zoomSlider->setToolTip(QStringLiteral("Thumbnail size"));
    m_zoomSlider->setAccessibleName(QStringLiteral("Thumbnail size"));
    // Position 65 becomes a zoom of 0.65. setThumbnailZoom moves the slider under a signal
    // blocker, so this cannot loop.
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int v) { setThumbnailZoom(v / 100.0); });

    layout->addWidget(m_status);
    layout->addSpacing(12);
    layout->addWidget(m_pathBar, 1);
    layout->addWidget(makeZoomButton(m_actions[SmallThumbnails]));
    layout->addWidget(m_zoomSlider);
    layout->addWidget(makeZoomButton(m_actions[LargeThumbnails]));
    return bar;
}

void MainWindow::addFiles(const QStringList& paths)
{
    // An empty list, for example from a cancelled dialog, emits nothing.
    if (paths.isEmpty())
        return;
    emit importRequested(paths);
}

QStringList MainWindow::openFiles()
{
    QStringList patterns;
    // For extensions jpg and png, the filter reads "Images (*.jpg *.png);;All files (*)".
    for (const QString& ext : supportedTypes())
        patterns << QStringLiteral("*.") + ext;
    const QString filter = QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileDialog::getOpenFileNames(this, QStringLiteral("Add Photos"), start, filter);
}

QString MainWindow::openFolder()
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Add Folder"), start);
}

void MainWindow::showHome(bool home)
{
    // The cast gives both branches of the conditional the common type QWidget*.
    m_pages->setCurrentWidget(home ? static_cast<QWidget*>(m_dropZone) : m_libraryPage);
    // The drop zone disables the library controls; the library page enables them.
    setEnableControls(!home);
}

bool MainWindow::isHomeShown() const
{
    return m_pages->currentWidget() == m_dropZone;
}

void MainWindow::setLibraryView(QWidget* view)
{
    // The previous view is deleted later by the event loop, not while it may still be in use.
    if (m_libraryView)
        m_libraryView->deleteLater();
    m_libraryView = view;
    if (view)
        m_libraryPage->layout()->addWidget(view);
}

void MainWindow::setWorking(bool working)
{
    // Repeating the current state changes nothing and emits nothing.
    if (m_working == working)
        return;
    m_working = working;
    updateActions();
    emit isWorkingChanged(working);
}

void MainWindow::setEnableControls(bool enable)
{
    // Actions are always refreshed, but the signal is emitted only on a real change.
    const bool changed = m_enableControls != enable;
    m_enableControls = enable;
    updateActions();
    if (changed)
        emit enableControlsChanged(enable);
}

void MainWindow::setHasSelection(bool selection)
{
    if (m_hasSelection == selection)
        return;
    m_hasSelection = selection;
    updateActions();
    emit hasSelectionChanged(selection);
}

void MainWindow::updateActions()
{
    auto& a = m_actions;
    // Before createActions has filled the array there is nothing to update.
    if (!a[Remove])
        return;
    // Example: with controls enabled, not working and nothing selected, Clear and the zoom actions
    // are enabled but Remove and Open are not. While working, Add, Export and every library
    // command are disabled, and PDF Settings too.
    const bool library = m_enableControls && !m_working;
    const bool selection = library && m_hasSelection;
    for (Command c : {Remove, MoveToTrash, Open, RevealInFileManager, QuickLook})
        a[c]->setEnabled(selection);
    for (Command c : {Clear, SelectAll, SelectInverse, ZoomIn, ZoomOut, SmallThumbnails, LargeThumbnails})
        a[c]->setEnabled(library);
    // The slider follows only m_enableControls, so it stays usable while working, unlike the zoom
    // actions.
    m_zoomSlider->setEnabled(m_enableControls);
    a[AddImages]->setEnabled(!m_working);
    a[AddFolder]->setEnabled(!m_working);
    a[ExportPDF]->setEnabled(library);
    a[PDFSettings]->setEnabled(!m_working);
    // The wizard converts the library; while it is open (working) it is the only one.
    a[Convert]->setEnabled(library);
    a[AddFrame]->setEnabled(library);
}

void MainWindow::setStatusText(const QString& text)
{
    m_status->setText(text);
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

void MainWindow::setCurrentSelectedFile(const QString& path)
{
    m_pathBar->setPath(path);
}

QString MainWindow::infoMenuTitle() const
{
    return m_infoShown ? QStringLiteral("Hide Image Info") : QStringLiteral("Show Image Info");
}

void MainWindow::OnShowInfoPanel()
{
    const bool show = !m_infoShown;
    // The new state is written and synced at once, so the next launch sees it even if the program
    // ends abruptly.
    m_store.setValue(QLatin1String(kShowImageInfoPanelKey), show);
    m_store.sync();
    showInfoPanel(show);
}

void MainWindow::showInfoPanel(bool show, bool animated)
{
    // Nothing to animate; this only resyncs the check mark, which a click on the action may have
    // toggled.
    if (show == m_infoShown) {
        m_actions[ShowInfoPanel]->setChecked(show);
        return;
    }
    m_infoShown = show;
    m_actions[ShowInfoPanel]->setChecked(show);
    m_actions[ShowInfoPanel]->setText(infoMenuTitle());
    emit infoMenuTitleChanged(infoMenuTitle());

    m_panelAnimation->stop();
    // Starting from the panel's current width lets a reversal in the middle of an animation
    // continue from where it is.
    const int from = m_infoPanel->isVisible() ? m_splitter->sizes().value(1) : 0;
    const int to = show ? InfoPanel::kWidth : 0;
    if (show) {
        // The width limits are relaxed so the panel can be drawn narrower than kWidth while it
        // grows; layOutPanel fixes the width again once the full width is reached.
        m_infoPanel->setMinimumWidth(0);
        m_infoPanel->setMaximumWidth(InfoPanel::kWidth);
        m_infoPanel->show();
    }
    // Without animation, or before the window is shown (as in the constructor), the layout jumps
    // straight to the end state.
    if (!animated || !isVisible()) {
        if (!show)
            m_infoPanel->hide();
        layOutPanel(to);
        return;
    }
    m_infoPanel->setMinimumWidth(0);
    // Durations are in milliseconds; showing takes slightly longer than hiding.
    m_panelAnimation->setDuration(show ? 160 : 140);
    m_panelAnimation->setStartValue(from);
    m_panelAnimation->setEndValue(to);
    m_panelAnimation->start();
}

void MainWindow::layOutPanel(int panelWidth)
{
    // Example: a 1100-wide splitter and a panel width of 100 give sizes {1000, 100}. The library's
    // share never goes below 0. A hidden panel gets 0.
    const int total = m_splitter->width();
    if (m_infoPanel->isVisible()) {
        if (panelWidth == InfoPanel::kWidth)
            m_infoPanel->setFixedWidth(InfoPanel::kWidth);
        m_splitter->setSizes({std::max(0, total - panelWidth), panelWidth});
    } else {
        m_splitter->setSizes({total, 0});
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The panel keeps its width; the library takes the rest.
    if (m_infoShown && m_panelAnimation->state() != QAbstractAnimation::Running)
        layOutPanel(InfoPanel::kWidth);
}

void MainWindow::showInfoForFile(const QString& path)
{
    m_infoPanel->showInfoForFile(path);
}

void MainWindow::clearInfo()
{
    m_infoPanel->clearInfo();
}

void MainWindow::setThumbnailZoom(double zoom)
{
    // The zoom is clamped first, so the slider and the store never hold a value out of range.
    zoom = std::clamp(zoom, kMinZoomRatio, kMaxZoomRatio);
    const int position = int(zoom * 100 + 0.5);
    if (m_zoomSlider->value() != position) {
        // Blocking the slider stops its valueChanged from calling back into this method.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(position);
    }
    // Returns early only when the value is unchanged and already stored. That is how a missing key
    // gets written at startup even when the zoom does not change.
    if (std::abs(zoom - m_zoom) < 1e-6 && m_store.contains(QLatin1String(kThumbnailZoomRatioKey)))
        return;
    m_zoom = zoom;
    // The store keeps the zoom as a float; m_zoom keeps the clamped double.
    LibraryPreferences::setThumbnailZoomRatio(m_store, float(zoom));
    emit thumbnailZoomChanged(zoom);
}

void MainWindow::restoreLastSession()
{
    // The saved session goes through the same import path as Add; an empty session imports
    // nothing.
    addFiles(LibraryPreferences::sessionToRestore(m_store));
}

Converter& MainWindow::converter() const
{
    // A converter set on the window is used; otherwise the shared one is.
    return m_converter ? *m_converter : Converter::converter();
}

ConvertWizard* MainWindow::openWizard(int type)
{
    // Only one wizard exists at a time; a second request returns the open one, whatever type was
    // asked for.
    if (m_wizard)
        return m_wizard;
    // The job's files are the library's, in library order.
    Converter& engine = converter();
    // The job's files are rebuilt from the library each time a wizard opens.
    engine.clearFiles();
    for (const QString& path : libraryPaths())
        engine.addFile(path);
    auto* wizard = new ConvertWizard(engine, m_settings, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setWatermarkEditor(m_watermarkEditor);
    wizard->setFrameEditor(m_frameEditor);
    // Only DecorationForm uses setupViewsForType; every other type, ResizeForm included, uses
    // setupViews.
    if (type == ConvertWizard::DecorationForm)
        wizard->setupViewsForType(type);
    else
        wizard->setupViews();
    m_wizard = wizard;
    // The window counts as working while the wizard is open, which disables Convert and Decorate;
    // finishing the dialog clears the state.
    setWorking(true);
    connect(wizard, &QDialog::finished, this, [this] { setWorking(false); });
    // open() shows the wizard window-modal and returns at once.
    wizard->open();
    emit wizardOpened(wizard);
    return wizard;
}

void MainWindow::setDefinitionEditors(DefinitionEditor watermarkEditor, DefinitionEditor frameEditor)
{
    m_watermarkEditor = std::move(watermarkEditor);
    m_frameEditor = std::move(frameEditor);
}

QStringList MainWindow::libraryPaths() const
{
    // Empty before the controller sets a provider and after it clears one.
    return m_libraryPaths ? m_libraryPaths() : QStringList();
}

void MainWindow::cleanup()
{
    // Without a provider, the stored session is left as it is.
    if (!m_libraryPaths)
        return;
    // The session saved here is the one restoreLastSession imports on the next run.
    LibraryPreferences::saveSession(m_store, m_libraryPaths());
}

PreferencesWindow* MainWindow::preferencesWindow()
{
    // Created on first use and kept as a child of the window.
    if (!m_preferences)
        m_preferences = new PreferencesWindow(m_settings, this);
    return m_preferences;
}

QuickTipsWindow* MainWindow::quickTipsWindow()
{
    if (!m_quickTips)
        m_quickTips = new QuickTipsWindow(this);
    return m_quickTips;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close event never closes the window itself. Closing is confirmed by emitting
    // quitConfirmed, and whoever handles that signal ends the program.
    AlertController& alerts = AlertController::controller();
    if (m_working) {
        AlertPrompt p;
        p.kind = AlertPrompt::Kind::Custom;
        p.title = QStringLiteral("Confirm");
        p.message = QStringLiteral("Still working.\r\n\r\nDo you really want to quit?");
        p.buttons = {QStringLiteral("Quit"), QStringLiteral("Cancel")};
        // Any answer other than kDefaultReturn keeps the window open.
        if (alerts.modalAlert(p) != AlertController::kDefaultReturn) {
            event->ignore();
            return;
        }
        // While working, a confirmed quit accepts the event as well as emitting quitConfirmed.
        event->accept();
        emit quitConfirmed();
        return;
    }
    // Refused for now; the sheet decides.
    event->ignore();
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Custom;
    p.message = QStringLiteral("Do you want to quit %1?").arg(AppPaths::applicationName());
    p.buttons = {QStringLiteral("No"), QStringLiteral("Yes")};
    p.critical = true;
    // Only kAlternateReturn confirms the quit; any other answer leaves the program running.
    if (alerts.modalAlert(p, this) == AlertController::kAlternateReturn)
        emit quitConfirmed();
}

} // namespace qrv::app
