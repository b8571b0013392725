// The main window: the toolbar and menus of the program's commands, the
// empty-library drop zone or the library view, the information panel on the
// right, and the bottom bar (status, path of the selected photo, thumbnail
// size). It asks before the window closes and keeps the shell's remembered
// state ("ShowImageInfoPanel", "thumbnailZoomRatio").
//
// The library itself plugs in from outside: files to import leave through
// importRequested (addFiles), the library's view is placed with
// setLibraryView, and the commands on the library's items are signals the
// library connects to. The window computes nothing the core knows.
//
// Threading: main thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "app/ConvertWizard.h"
#include "app/PreferenceKeys.h"

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace qrv {
class Converter;
class PreferencesStore;
class Settings;
namespace ui {
class DropZone;
class PathBar;
} // namespace ui
} // namespace qrv

namespace qrv::app {

class InfoPanel;
class PdfExport;
class PreferencesWindow;
class QuickTipsWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(bool isWorking READ isWorking WRITE setWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool enableControls READ enableControls WRITE setEnableControls NOTIFY enableControlsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection WRITE setHasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(QString infoMenuTitle READ infoMenuTitle NOTIFY infoMenuTitleChanged)
    Q_PROPERTY(double thumbnailZoom READ thumbnailZoom WRITE setThumbnailZoom NOTIFY thumbnailZoomChanged)

public:
    // The zoom of the small- and large-thumbnail buttons: the library's, as
    // the decimal doubles the slider and the stored value use.
    static constexpr double kMinZoomRatio = 0.4;
    static constexpr double kMaxZoomRatio = 0.98;
    static_assert(float(kMinZoomRatio) == LibraryPreferences::kMinZoomRatio);
    static_assert(float(kMaxZoomRatio) == LibraryPreferences::kMaxZoomRatio);
    static constexpr int kBottomBarHeight = 50;

    enum Command {
        AddImages,
        AddFolder,
        Remove,
        MoveToTrash,
        Clear,
        SelectAll,
        SelectInverse,
        Open,
        RevealInFileManager,
        QuickLook,
        Convert,
        AddFrame,
        ExportPDF,
        PDFSettings,
        ShowInfoPanel,
        SmallThumbnails,
        LargeThumbnails,
        ZoomIn,
        ZoomOut,
        Options,
        QuickTips,
        About,
        Quit,
        CommandCount
    };

    explicit MainWindow(Settings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    QAction* action(Command command) const { return m_actions[command]; }

    // Starts an import of files and folders (absolute paths); nothing for an
    // empty list. The library connects to importRequested.
    void addFiles(const QStringList& paths);
    // The open dialogs: several files, or one folder. Empty when cancelled.
    QStringList openFiles();
    QString openFolder();

    // YES: the empty-library drop zone (library commands off); NO: the library view.
    void showHome(bool home);
    bool isHomeShown() const;
    // The widget shown when the library holds photos (the browser).
    void setLibraryView(QWidget* view);

    bool isWorking() const { return m_working; }
    void setWorking(bool working);
    bool enableControls() const { return m_enableControls; }
    void setEnableControls(bool enable);
    bool hasSelection() const { return m_hasSelection; }
    void setHasSelection(bool selection);

    void setStatusText(const QString& text);
    QString statusText() const;
    // The file shown in the path bar; empty for none.
    void setCurrentSelectedFile(const QString& path);

    // The information panel: shown or hidden with the animation (or at once).
    void showInfoPanel(bool show, bool animated = true);
    bool isInfoPanelShown() const { return m_infoShown; }
    QString infoMenuTitle() const;
    void showInfoForFile(const QString& path);
    void clearInfo();

    double thumbnailZoom() const { return m_zoom; }
    void setThumbnailZoom(double zoom);

    // The saved library: at start the paths of "LastSessionFiles" are
    // imported when "RestoreLastSession" is on; at exit the library's paths
    // are stored (or an empty list when it is off). The provider gives the
    // library's paths in order; without one the stored list is left alone.
    void restoreLastSession();
    void setLibraryPathsProvider(std::function<QStringList()> provider) { m_libraryPaths = std::move(provider); }
    // The library's paths in order (empty without a provider).
    QStringList libraryPaths() const;
    void cleanup();

    // The conversion engine the wizard runs (the process-wide one unless set).
    void setConverter(Converter* converter) { m_converter = converter; }
    Converter& converter() const;
    // Opens the conversion wizard over the window with the library's files:
    // ConvertWizard::ResizeForm (Convert) or DecorationForm (Decorate). The
    // window is working while it is open. The open wizard, if any.
    ConvertWizard* openWizard(int type);
    ConvertWizard* wizard() const { return m_wizard; }
    // The watermark and frame editors the wizard's action page opens: the
    // definition editors of DefinitionEditors.h unless replaced here.
    void setDefinitionEditors(DefinitionEditor watermarkEditor, DefinitionEditor frameEditor);

    // The context menu of the library's items (the browser opens it on a
    // right click and on the Menu key): open, show in the file manager, quick
    // look, remove, move to the trash, select all and inverse.
    QMenu* itemContextMenu() const { return m_itemMenu; }

    PreferencesWindow* preferencesWindow();
    QuickTipsWindow* quickTipsWindow();

    InfoPanel* infoPanel() const { return m_infoPanel; }
    // The PDF export and its settings dialog (Export PDF, PDF Settings).
    PdfExport* pdfExport() const { return m_pdfExport; }
    ui::DropZone* dropZone() const { return m_dropZone; }
    ui::PathBar* pathBar() const { return m_pathBar; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QSplitter* splitter() const { return m_splitter; }

signals:
    void importRequested(const QStringList& paths);
    void removeRequested();
    void moveToTrashRequested();
    void clearRequested();
    void selectAllRequested();
    void selectInverseRequested();
    void openRequested();
    void revealRequested();
    void quickLookRequested();
    void convertRequested();
    void addFrameRequested();
    void exportPDFRequested();
    void pdfSettingsRequested();
    // The user chose to end the program (the application quits on it).
    void quitConfirmed();
    // The conversion wizard has opened (its pages are set up, not yet shown).
    void wizardOpened(qrv::app::ConvertWizard* wizard);

    void isWorkingChanged(bool working);
    void enableControlsChanged(bool enable);
    void hasSelectionChanged(bool selection);
    void infoMenuTitleChanged(const QString& title);
    void thumbnailZoomChanged(double zoom);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void createMenus();
    QWidget* createBottomBar();
    void updateActions();
    void OnShowInfoPanel();
    void layOutPanel(int panelWidth);
    bool getBool(const char* key, bool fallback) const;

    Settings& m_settings;
    PreferencesStore& m_store;
    QAction* m_actions[CommandCount] = {};
    QMenu* m_itemMenu = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_libraryPage = nullptr;
    QPointer<QWidget> m_libraryView;
    ui::DropZone* m_dropZone = nullptr;
    QSplitter* m_splitter = nullptr;
    InfoPanel* m_infoPanel = nullptr;
    QVariantAnimation* m_panelAnimation = nullptr;
    QLabel* m_status = nullptr;
    ui::PathBar* m_pathBar = nullptr;
    QSlider* m_zoomSlider = nullptr;
    PreferencesWindow* m_preferences = nullptr;
    QuickTipsWindow* m_quickTips = nullptr;
    PdfExport* m_pdfExport = nullptr;
    std::function<QStringList()> m_libraryPaths;
    Converter* m_converter = nullptr;
    QPointer<ConvertWizard> m_wizard;
    DefinitionEditor m_watermarkEditor;
    DefinitionEditor m_frameEditor;
    bool m_working = false;
    bool m_enableControls = true;
    bool m_hasSelection = false;
    bool m_infoShown = true;
    double m_zoom = kMinZoomRatio;
};

} // namespace qrv::app
