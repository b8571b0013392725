// The preferences window: a toolbar switching two panes. "Library": restore
// the last session, search sub-folders and how deep, repair phone PNG files
// without asking. "Output": the conversion defaults of Settings (format, JPEG
// quality, TIFF options, size, orientation, output folder and naming). Every
// control writes its key at once; "Restore Defaults…" asks "Restore settings
// to default?" and runs the settings' reset.
//
// Threading: main thread only.
#pragma once

#include <QMainWindow>

#include "app/PreferenceKeys.h"

class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace qrv {
class PreferencesStore;
class Settings;
} // namespace qrv

namespace qrv::app {

class PreferencesWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Pane { LibraryPane = 0, OutputPane = 1 };

    explicit PreferencesWindow(Settings& settings, QWidget* parent = nullptr);

    void showPane(Pane pane);
    Pane currentPane() const;
    // Reads every control's value from the store again.
    void load();
    // Asks "Restore settings to default?"; on "Restore" resets the settings.
    void OnRestoreDefaults();

private:
    QWidget* createLibraryPane();
    QWidget* createOutputPane();
    void writeTIFFOptions();
    void updateEnabled();
    void setBool(const char* key, bool value);

    Settings& m_settings;
    PreferencesStore& m_store;
    QActionGroup* m_paneActions = nullptr;
    QStackedWidget* m_panes = nullptr;

    QCheckBox* m_restoreLastSession = nullptr;
    QCheckBox* m_searchSubFolders = nullptr;
    QSpinBox* m_recursiveLevel = nullptr;
    QCheckBox* m_fixPNGImages = nullptr;

    QComboBox* m_format = nullptr;
    QSlider* m_jpegQuality = nullptr;
    QLabel* m_jpegQualityText = nullptr;
    QComboBox* m_tiffBits = nullptr;
    QComboBox* m_tiffCompression = nullptr;
    QComboBox* m_tiffByteOrder = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QCheckBox* m_keepAspect = nullptr;
    QCheckBox* m_skipSmaller = nullptr;
    QCheckBox* m_fixOrientation = nullptr;
    QLineEdit* m_outputPath = nullptr;
    QComboBox* m_filenameRule = nullptr;
    QLineEdit* m_fileTemplate = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace qrv::app
