/*
 * Builds the preferences window: an exclusive toolbar pair switches a stack of two panes, the
 * library pane writing its keys straight into the store with a sync after each, the output pane
 * going through the Settings setters. Each control saves on change, so Close only closes. load
 * fills every control from the store and Settings with their signals blocked, then updateEnabled
 * decides which controls apply; the constructor calls it once and Restore Defaults calls it again
 * after resetting the settings.
 */
#include "app/PreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "convert/Settings.h"
#include "platform/AlertController.h"
#include "ui/Icons.h"
#include "ui/ValueTransformers.h"

namespace qrv::app {

namespace {

// Each entry keeps its int as item data, so entries are found by value with selectData and read
// back with currentData, never by position; the tip doubles as the accessible name.
QComboBox* makeCombo(QWidget* parent, const char* name, const QList<std::pair<QString, int>>& items, const QString& tip)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (const auto& [text, value] : items)
        c->addItem(text, value);
    c->setToolTip(tip);
    c->setAccessibleName(tip);
    return c;
}

// The library checks are named after the key they write.
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setToolTip(tip);
    return c;
}

// A value the combo does not list selects the first entry; e.g. a stored compression of 7 shows
// None. setCurrentIndex does not raise activated, so this choice is not written back.
void selectData(QComboBox* combo, int value)
{
    const int i = combo->findData(value);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

// m_store is the store settings.defaults() returns; the library keys are read from and written to
// it directly, while the output pane goes through m_settings.
PreferencesWindow::PreferencesWindow(Settings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_settings(settings), m_store(settings.defaults())
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(QStringLiteral("Preferences"));

    auto* toolbar = addToolBar(QStringLiteral("Panes"));
    toolbar->setObjectName(QStringLiteral("preferencesToolBar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_paneActions = new QActionGroup(this);
    m_paneActions->setExclusive(true);
    auto* library = toolbar->addAction(ui::appIcon(QStringLiteral("view-list-icons")), QStringLiteral("Library"));
    library->setToolTip(QStringLiteral("How photos are added to the list"));
    auto* output = toolbar->addAction(ui::appIcon(QStringLiteral("document-save-as")), QStringLiteral("Output"));
    output->setToolTip(QStringLiteral("What conversions write"));
    for (QAction* a : {library, output}) {
        a->setCheckable(true);
        m_paneActions->addAction(a);
    }
    // Each action's data is the index of its pane in m_panes, which is why the panes are added in
    // this order below; the triggered handler switches the stack by that number.
    library->setData(LibraryPane);
    output->setData(OutputPane);

    m_panes = new QStackedWidget(this);
    m_panes->addWidget(createLibraryPane());
    m_panes->addWidget(createOutputPane());
    connect(m_paneActions, &QActionGroup::triggered, this,
            [this](QAction* a) { m_panes->setCurrentIndex(a->data().toInt()); });

    m_restore = new QPushButton(QStringLiteral("Restore Defaults…"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    m_restore->setToolTip(QStringLiteral("Put the conversion settings back to their defaults"));
    connect(m_restore, &QPushButton::clicked, this, &PreferencesWindow::OnRestoreDefaults);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setToolTip(QStringLiteral("Close the preferences (every change is already saved)"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_panes, 1);
    layout->addLayout(buttons);
    setCentralWidget(central);

    // load runs once both panes exist because it fills controls on each; showPane then checks the
    // Library action to match the stack.
    load();
    showPane(LibraryPane);
    resize(560, 520);
}

QWidget* PreferencesWindow::createLibraryPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("libraryPane"));
    m_restoreLastSession =
        makeCheck(pane, kRestoreLastSessionKey, QStringLiteral("Reopen the list of the last session at start"),
                  QStringLiteral("The photos of the list are remembered when the program ends"));
    m_searchSubFolders = makeCheck(pane, kSearchSubFoldersKey, QStringLiteral("Search sub-folders of added folders"),
                                   QStringLiteral("Photos in folders inside an added folder are added too"));
    m_recursiveLevel = new QSpinBox(pane);
    m_recursiveLevel->setObjectName(QLatin1String(kRecursiveLevelKey));
    // A stored depth outside 1 to 99 is clamped when load sets it.
    m_recursiveLevel->setRange(1, 99);
    m_recursiveLevel->setToolTip(QStringLiteral("How many levels of folders below an added folder are searched"));
    m_recursiveLevel->setAccessibleName(QStringLiteral("Sub-folder depth"));
    m_fixPNGImages =
        makeCheck(pane, kFixPNGImagesKey, QStringLiteral("Repair iPhone-compressed PNG files without asking"),
                  QStringLiteral("Such files are rewritten as standard PNG, the original kept beside them"));

    // Each check writes its key through setBool, which syncs at once.
    connect(m_restoreLastSession, &QCheckBox::toggled, this, [this](bool on) { setBool(kRestoreLastSessionKey, on); });
    connect(m_searchSubFolders, &QCheckBox::toggled, this, [this](bool on) {
        setBool(kSearchSubFoldersKey, on);
        // The depth field applies only while sub-folders are searched, so its enabled state
        // follows this check.
        updateEnabled();
    });
    // Every step of the spin box, by arrow or by typing, is written and synced as it happens.
    connect(m_recursiveLevel, &QSpinBox::valueChanged, this, [this](int v) {
        m_store.setValue(QLatin1String(kRecursiveLevelKey), v);
        m_store.sync();
    });
    connect(m_fixPNGImages, &QCheckBox::toggled, this, [this](bool on) { setBool(kFixPNGImagesKey, on); });

    auto* session = new QGroupBox(QStringLiteral("Session"), pane);
    auto* sessionLayout = new QVBoxLayout(session);
    sessionLayout->addWidget(m_restoreLastSession);

    auto* folders = new QGroupBox(QStringLiteral("Adding folders"), pane);
    auto* depth = new QHBoxLayout;
    // The spacing indents the depth row under the sub-folder check it depends on.
    depth->addSpacing(24);
    depth->addWidget(new QLabel(QStringLiteral("Down to"), folders));
    depth->addWidget(m_recursiveLevel);
    depth->addWidget(new QLabel(QStringLiteral("folder levels below the one added"), folders));
    depth->addStretch(1);
    auto* foldersLayout = new QVBoxLayout(folders);
    foldersLayout->addWidget(m_searchSubFolders);
    foldersLayout->addLayout(depth);

    auto* png = new QGroupBox(QStringLiteral("Phone PNG files"), pane);
    auto* pngLayout = new QVBoxLayout(png);
    pngLayout->addWidget(m_fixPNGImages);

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(session);
    layout->addWidget(folders);
    layout->addWidget(png);
    layout->addStretch(1);
    return pane;
}

QWidget* PreferencesWindow::createOutputPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("outputPane"));

    QList<std::pair<QString, int>> formats;
    const QStringList names = m_settings.outputImageFormats();
    // The item data is the format's index in outputImageFormats, so setImageType and imageType
    // speak of that index; 1 is the value updateEnabled enables the TIFF fields for.
    for (int i = 0; i < names.size(); ++i)
        formats.append({names.at(i), i});
    m_format = makeCombo(pane, "imageFileType", formats, QStringLiteral("Format of the converted files"));
    // activated fires only on a user choice, not when load selects an entry; the new type changes
    // which format fields updateEnabled enables.
    connect(m_format, &QComboBox::activated, this, [this] {
        m_settings.setImageType(m_format->currentData().toInt());
        updateEnabled();
    });

    m_jpegQuality = new QSlider(Qt::Horizontal, pane);
    m_jpegQuality->setObjectName(QStringLiteral("JPEGQuality"));
    m_jpegQuality->setRange(0, 100);
    m_jpegQuality->setToolTip(QStringLiteral("Quality of JPEG files: higher is better and larger"));
    m_jpegQuality->setAccessibleName(QStringLiteral("JPEG quality"));
    m_jpegQualityText = new QLabel(pane);
    m_jpegQualityText->setMinimumWidth(40);
    // The label shows the value through ui::percentForward and the setting takes it as a float
    // percent; both follow each step of the slider.
    connect(m_jpegQuality, &QSlider::valueChanged, this, [this](int v) {
        m_jpegQualityText->setText(ui::percentForward(v).toString());
        m_settings.setJPEGQualityPercent(float(v));
    });

    // Each depth, compression and byte-order entry carries as data the value writeTIFFOptions
    // stores for it.
    m_tiffBits = makeCombo(pane, "tiffBits",
                           {{QStringLiteral("8 bits per sample"), 8},
                            {QStringLiteral("16 bits per sample"), 16},
                            {QStringLiteral("32-bit floating point"), 32}},
                           QStringLiteral("TIFF sample depth"));
    m_tiffCompression =
        makeCombo(pane, "tiffCompression",
                  {{QStringLiteral("None"), 1}, {QStringLiteral("LZW"), 5}, {QStringLiteral("PackBits"), 32773}},
                  QStringLiteral("TIFF compression"));
    m_tiffByteOrder = makeCombo(pane, "tiffByteOrder",
                                {{QStringLiteral("Default"), 0},
                                 {QStringLiteral("Little-endian"), 8192},
                                 {QStringLiteral("Big-endian"), 16384}},
                                QStringLiteral("TIFF byte order"));
    // A choice in any of the three writes all three together.
    for (QComboBox* c : {m_tiffBits, m_tiffCompression, m_tiffByteOrder})
        connect(c, &QComboBox::activated, this, &PreferencesWindow::writeTIFFOptions);

    m_width = new QSpinBox(pane);
    m_width->setObjectName(QStringLiteral("width"));
    m_height = new QSpinBox(pane);
    m_height->setObjectName(QStringLiteral("height"));
    for (QSpinBox* s : {m_width, m_height}) {
        // Both sides of the box run from 1 to 100000 pixels; a stored value outside is clamped
        // when load sets it.
        s->setRange(1, 100000);
        s->setSuffix(QStringLiteral(" px"));
        s->setToolTip(s == m_width ? QStringLiteral("Width of the box photos are fitted into")
                                   : QStringLiteral("Height of the box photos are fitted into"));
        s->setAccessibleName(s == m_width ? QStringLiteral("Width") : QStringLiteral("Height"));
    }
    connect(m_width, &QSpinBox::valueChanged, this, [this](int v) { m_settings.setWidth(v); });
    connect(m_height, &QSpinBox::valueChanged, this, [this](int v) { m_settings.setHeight(v); });
    m_keepAspect = makeCheck(pane, "keepAspect", QStringLiteral("Keep the proportions"),
                             QStringLiteral("Photos keep their aspect ratio inside the box"));
    m_skipSmaller = makeCheck(pane, "skipSmallerImages", QStringLiteral("Do not enlarge smaller photos"),
                              QStringLiteral("A photo smaller than the box keeps its size"));
    m_fixOrientation = makeCheck(pane, "fixOrientation", QStringLiteral("Turn photos upright"),
                                 QStringLiteral("Photos are turned as their camera orientation says"));
    connect(m_keepAspect, &QCheckBox::toggled, this, [this](bool on) { m_settings.setKeepAspect(on); });
    connect(m_skipSmaller, &QCheckBox::toggled, this, [this](bool on) { m_settings.setSkipSmallerImages(on); });
    connect(m_fixOrientation, &QCheckBox::toggled, this, [this](bool on) { m_settings.setFixOrientation(on); });

    m_outputPath = new QLineEdit(pane);
    m_outputPath->setObjectName(QStringLiteral("outputPath"));
    m_outputPath->setToolTip(QStringLiteral("Folder the converted files are written to"));
    m_outputPath->setAccessibleName(QStringLiteral("Output folder"));
    // textEdited fires for typing only, not for setText, so the Choose… button below sets the
    // field and the setting itself.
    connect(m_outputPath, &QLineEdit::textEdited, this, [this](const QString& t) { m_settings.setOutputPath(t); });
    auto* browse = new QPushButton(QStringLiteral("Choose…"), pane);
    browse->setToolTip(QStringLiteral("Choose the output folder"));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser opens at the current output folder; an empty answer is a cancelled dialog
        // and changes nothing.
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Output Folder"), m_settings.outputPath());
        if (folder.isEmpty())
            return;
        m_outputPath->setText(folder);
        m_settings.setOutputPath(folder);
    });

    QList<std::pair<QString, int>> rules;
    const QStringList ruleNames = m_settings.renameRules();
    // As with formats, the item data is the rule's index in renameRules.
    for (int i = 0; i < ruleNames.size(); ++i)
        rules.append({ruleNames.at(i), i});
    m_filenameRule = makeCombo(pane, "filenameRule", rules, QStringLiteral("How the converted files are named"));
    connect(m_filenameRule, &QComboBox::activated, this, [this] {
        m_settings.setFilenameRule(m_filenameRule->currentData().toInt());
        // A new rule can switch the template field on or off through Settings::enableTemplate.
        updateEnabled();
    });
    m_fileTemplate = new QLineEdit(pane);
    m_fileTemplate->setObjectName(QStringLiteral("fileTemplate"));
    m_fileTemplate->setToolTip(QStringLiteral("Name the numbered files begin with"));
    m_fileTemplate->setAccessibleName(QStringLiteral("Name template"));
    connect(m_fileTemplate, &QLineEdit::textEdited, this, [this](const QString& t) { m_settings.setFileTemplate(t); });

    auto* format = new QGroupBox(QStringLiteral("Format"), pane);
    auto* formatForm = new QFormLayout(format);
    formatForm->addRow(QStringLiteral("Format:"), m_format);
    auto* quality = new QHBoxLayout;
    quality->addWidget(m_jpegQuality, 1);
    quality->addWidget(m_jpegQualityText);
    formatForm->addRow(QStringLiteral("JPEG quality:"), quality);
    formatForm->addRow(QStringLiteral("TIFF depth:"), m_tiffBits);
    formatForm->addRow(QStringLiteral("TIFF compression:"), m_tiffCompression);
    formatForm->addRow(QStringLiteral("TIFF byte order:"), m_tiffByteOrder);

    auto* size = new QGroupBox(QStringLiteral("Size"), pane);
    auto* sizeForm = new QFormLayout(size);
    auto* box = new QHBoxLayout;
    box->addWidget(m_width);
    box->addWidget(new QLabel(QStringLiteral("×"), size));
    box->addWidget(m_height);
    box->addStretch(1);
    sizeForm->addRow(QStringLiteral("Fit into:"), box);
    sizeForm->addRow(QString(), m_keepAspect);
    sizeForm->addRow(QString(), m_skipSmaller);
    sizeForm->addRow(QString(), m_fixOrientation);

    auto* files = new QGroupBox(QStringLiteral("Files"), pane);
    auto* filesForm = new QFormLayout(files);
    auto* folder = new QHBoxLayout;
    folder->addWidget(m_outputPath, 1);
    folder->addWidget(browse);
    filesForm->addRow(QStringLiteral("Folder:"), folder);
    filesForm->addRow(QStringLiteral("Names:"), m_filenameRule);
    filesForm->addRow(QStringLiteral("Template:"), m_fileTemplate);

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(format);
    layout->addWidget(size);
    layout->addWidget(files);
    layout->addStretch(1);
    return pane;
}

void PreferencesWindow::showPane(Pane pane)
{
    // Checks the action whose data equals the pane and unchecks the other; setCurrentIndex alone
    // would leave the toolbar showing the old pane.
    for (QAction* a : m_paneActions->actions())
        a->setChecked(a->data().toInt() == pane);
    m_panes->setCurrentIndex(pane);
}

PreferencesWindow::Pane PreferencesWindow::currentPane() const
{
    // The stack index is the Pane value, matching the action data set in the constructor.
    return Pane(m_panes->currentIndex());
}

void PreferencesWindow::setBool(const char* key, bool value)
{
    // sync after each write puts the change into storage at once; the window has no OK to wait
    // for.
    m_store.setValue(QLatin1String(key), value);
    m_store.sync();
}

void PreferencesWindow::writeTIFFOptions()
{
    // Starts from the stored map so entries other than these three are kept; only the three keys
    // are replaced with the combos' item data.
    QVariantMap options = m_settings.TIFFOptions();
    options.insert(QLatin1String(kTIFFBitsKey), m_tiffBits->currentData().toInt());
    options.insert(QLatin1String(kTIFFCompressionKey), m_tiffCompression->currentData().toInt());
    options.insert(QLatin1String(kTIFFByteOrderKey), m_tiffByteOrder->currentData().toInt());
    m_settings.setTIFFOptions(options);
}

void PreferencesWindow::updateEnabled()
{
    // The depth follows the check's state rather than the stored key, so it is right even while
    // load's signals are blocked.
    m_recursiveLevel->setEnabled(m_searchSubFolders->isChecked());
    m_fileTemplate->setEnabled(m_settings.enableTemplate());
    // For example imageType 1 enables the slider and all three TIFF fields, 0 the slider only, and
    // any other type neither.
    const int type = m_settings.imageType();
    m_jpegQuality->setEnabled(type == 0 || type == 1); // the quality applies to JPEG and TIFF output
    for (QComboBox* c : {m_tiffBits, m_tiffCompression, m_tiffByteOrder})
        c->setEnabled(type == 1);
}

void PreferencesWindow::load()
{
    const QList<QWidget*> controls{
        m_restoreLastSession, m_searchSubFolders, m_recursiveLevel, m_fixPNGImages, m_format,      m_jpegQuality,
        m_tiffBits,           m_tiffCompression,  m_tiffByteOrder,  m_width,        m_height,      m_keepAspect,
        m_skipSmaller,        m_fixOrientation,   m_outputPath,     m_filenameRule, m_fileTemplate};
    // QSignalBlocker cannot be copied, so each is held by shared_ptr in a list, and all unblock
    // when the list goes out of scope at the end of load. While blocked, setting a control writes
    // nothing back to the store or Settings.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : controls)
        blockers << std::make_shared<QSignalBlocker>(w);

    // The library's keys read as the import reads them: a key not stored
    // takes its value from the defaults resource.
    m_restoreLastSession->setChecked(LibraryPreferences::restoreLastSession(m_store));
    m_searchSubFolders->setChecked(LibraryPreferences::searchSubFolders(m_store));
    m_recursiveLevel->setValue(LibraryPreferences::recursiveLevel(m_store));
    m_fixPNGImages->setChecked(LibraryPreferences::fixPNGImages(m_store));

    selectData(m_format, m_settings.imageType());
    // The quality is read from the store's JPEGQuality key, passed through ui::integerForward and
    // cut to int before it reaches the slider.
    const int quality = int(ui::integerForward(m_store.value(QStringLiteral("JPEGQuality")).toDouble()).toInt());
    m_jpegQuality->setValue(quality);
    // The slider's valueChanged is blocked here, so its label is set by hand.
    m_jpegQualityText->setText(ui::percentForward(quality).toString());
    const QVariantMap tiff = m_settings.TIFFOptions();
    selectData(m_tiffBits, tiff.value(QLatin1String(kTIFFBitsKey)).toInt());
    selectData(m_tiffCompression, tiff.value(QLatin1String(kTIFFCompressionKey)).toInt());
    selectData(m_tiffByteOrder, tiff.value(QLatin1String(kTIFFByteOrderKey)).toInt());
    m_width->setValue(m_settings.width());
    m_height->setValue(m_settings.height());
    m_keepAspect->setChecked(m_settings.keepAspect());
    m_skipSmaller->setChecked(m_settings.skipSmallerImages());
    m_fixOrientation->setChecked(m_settings.fixOrientation());
    m_outputPath->setText(m_settings.outputPath());
    selectData(m_filenameRule, m_settings.filenameRule());
    m_fileTemplate->setText(m_settings.fileTemplate());
    // Runs while the signals are still blocked; it reads check states and Settings, not signals.
    updateEnabled();
}

void PreferencesWindow::OnRestoreDefaults()
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Custom;
    p.message = QStringLiteral("Restore settings to default?");
    p.buttons = {QStringLiteral("Restore"), QStringLiteral("Cancel")};
    // Any answer other than kDefaultReturn leaves every setting as it is.
    if (AlertController::controller().modalAlert(p, this) != AlertController::kDefaultReturn)
        return;
    m_settings.resetDefaults();
    // load refreshes every control, the library pane's included, so the window shows the reset
    // values without calling any setter.
    load();
}

} // namespace qrv::app
