/*
 * Builds the wizard's output page and keeps it in step with the shared Settings. Each control
 * writes its choice straight into Settings, then refreshes what depends on it: the sample name,
 * the Options button, and the folder button and menu. The folder menu is rebuilt from Settings
 * when it opens and after each folder choice, so its entries reflect the stored path and recent
 * list of that moment. Showing the page measures one photo through OutputEstimator and starts a
 * dry run of the whole job on a thread of its own. A Settings change while the page is visible
 * does the same after a 200 ms pause. Both results come back to the main thread through queued
 * calls and emit estimateShown or planShown.
 */
#include "app/OutputView.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ConvertWizard.h"
#include "app/FormatOptionsSheets.h"
#include "app/OutputEstimator.h"
#include "app/WatermarkBorderView.h"
#include "convert/ConversionPlan.h"
#include "convert/Converter.h"
#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "convert/StringHelpers.h"

namespace qrv::app {

namespace {

// The user's folder of a kind as the desktop names it; the usual folder under
// the home folder when that does not exist.
QString userFolder(QStandardPaths::StandardLocation location, const QString& fallback)
{
    // An empty location and one that is not a folder on disk both fall back to the home-based
    // path. For example, with no Pictures folder present, choosePictures gets the home path plus
    // "/Pictures", and nothing here checks that this path exists either.
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

} // namespace

OutputView::OutputView(ConvertWizard* wizard) : WizardPage(QStringLiteral("Output"), QStringLiteral("Output"), wizard)
{
    Settings& s = wizard->settings();

    m_rule = new QComboBox(this);
    m_rule->setObjectName(QStringLiteral("renameRule"));
    m_rule->addItems(s.renameRules());
    m_rule->setAccessibleName(QStringLiteral("Naming rule"));
    m_rule->setToolTip(QStringLiteral("How the converted files are named"));
    m_template = new QLineEdit(this);
    m_template->setObjectName(QStringLiteral("fileTemplate"));
    m_template->setAccessibleName(QStringLiteral("Name template"));
    m_template->setToolTip(QStringLiteral("The start of every name; a number follows it"));
    m_sample = new QLabel(this);
    m_sample->setObjectName(QStringLiteral("sampleName"));
    m_sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sample->setToolTip(QStringLiteral("How a converted file will be named"));

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("imageType"));
    m_format->addItems(s.outputImageFormats());
    m_format->setAccessibleName(QStringLiteral("Format"));
    m_format->setToolTip(QStringLiteral("The file format of the converted photos"));
    m_options = new QPushButton(QStringLiteral("Options…"), this);
    m_options->setObjectName(QStringLiteral("formatOptions"));
    m_options->setToolTip(QStringLiteral("Quality of JPEG files; depth, compression and byte order of TIFF files"));

    m_folder = new QPushButton(this);
    m_folder->setObjectName(QStringLiteral("outputFolder"));
    m_folder->setAccessibleName(QStringLiteral("Output folder"));
    m_folder->setToolTip(QStringLiteral("Where the converted photos are written"));
    m_folder->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_folder->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
    m_folderMenu = new QMenu(m_folder);
    m_folder->setMenu(m_folderMenu);

    auto* names = new QGroupBox(QStringLiteral("Names"), this);
    auto* namesForm = new QFormLayout(names);
    namesForm->addRow(QStringLiteral("Rule:"), m_rule);
    namesForm->addRow(QStringLiteral("Template:"), m_template);
    namesForm->addRow(QStringLiteral("Example:"), m_sample);

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatRow = new QHBoxLayout(format);
    formatRow->addWidget(m_format, 1);
    formatRow->addWidget(m_options);

    auto* folder = new QGroupBox(QStringLiteral("Save to"), this);
    auto* folderRow = new QHBoxLayout(folder);
    folderRow->addWidget(m_folder, 1);

    m_estimate = new QLabel(this);
    m_estimate->setObjectName(QStringLiteral("estimate"));
    m_estimate->setWordWrap(true);
    m_estimate->setToolTip(QStringLiteral("Measured by converting the photo with these choices"));
    auto* estimate = new QGroupBox(QStringLiteral("Result"), this);
    auto* estimateRow = new QVBoxLayout(estimate);
    estimateRow->addWidget(m_estimate, 1);
    m_plan = new QLabel(this);
    m_plan->setObjectName(QStringLiteral("plan"));
    m_plan->setWordWrap(true);
    m_plan->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_plan->setToolTip(QStringLiteral("Where the files go and how many of their names are already taken"));
    estimateRow->addWidget(m_plan);
    m_estimator = new OutputEstimator(this);
    // An empty pixel size is the estimator's mark of a failed conversion. Otherwise the text gives
    // the pixels, the byte count through CapacityString and the upper-cased extension, e.g. "a.jpg
    // becomes 1200 × 800 px, … as JPG".
    connect(m_estimator, &OutputEstimator::estimated, this, [this](const OutputEstimate& e) {
        const QString name = QFileInfo(e.source).fileName();
        m_estimate->setText(e.pixelSize.isEmpty() ? QStringLiteral("%1 cannot be converted.").arg(name)
                                                  : QStringLiteral("%1 becomes %2 × %3 px, %4 as %5.")
                                                        .arg(name)
                                                        .arg(e.pixelSize.width())
                                                        .arg(e.pixelSize.height())
                                                        .arg(CapacityString(uint64_t(e.bytes)), e.format.toUpper()));
        emit estimateShown();
    });
    // Several settings change at once (a sheet's OK): measure once after them.
    m_estimateDelay = new QTimer(this);
    // start() on a running single-shot timer starts it over. So five changes 50 ms apart lead to
    // one updateEstimate, 200 ms after the last one. Changes while the page is hidden start
    // nothing; OnDisplay measures when the page is shown instead.
    m_estimateDelay->setSingleShot(true);
    m_estimateDelay->setInterval(200);
    connect(m_estimateDelay, &QTimer::timeout, this, &OutputView::updateEstimate);
    connect(&s, &Settings::changed, this, [this] {
        if (isVisible())
            m_estimateDelay->start();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(folder);
    layout->addWidget(names);
    layout->addWidget(format);
    layout->addWidget(estimate);
    layout->addStretch(1);
    setMinimumWidth(460);

    // Stored indices outside a combo's range fall back to row 1 for the rule and row 0 for the
    // format. For example, a stored rule of 9 with four rules listed selects row 1.
    m_rule->setCurrentIndex(s.filenameRule() >= 0 && s.filenameRule() < m_rule->count() ? s.filenameRule() : 1);
    m_template->setText(s.fileTemplate());
    m_format->setCurrentIndex(s.imageType() >= 0 && s.imageType() < m_format->count() ? s.imageType() : 0);
    // Runs before any signal is connected, so the template field, the sample name, the Options
    // button and the folder button show the stored values from the start.
    refreshRule();
    m_options->setEnabled(canConfig());
    rebuildFolderMenu();

    // activated fires only on user choices, not on the setCurrentIndex calls above, so loading the
    // stored rows writes nothing back into Settings.
    connect(m_rule, &QComboBox::activated, this, [this](int row) {
        this->wizard()->settings().setFilenameRule(row);
        refreshRule();
    });
    // textEdited, unlike textChanged, ignores the setText above, so only typing reaches Settings.
    connect(m_template, &QLineEdit::textEdited, this, [this](const QString& text) {
        this->wizard()->settings().setFileTemplate(text);
        refreshRule();
    });
    // refreshRule runs again so the sample name is recomputed from Settings. The Options button
    // and the canConfig property follow the new format.
    connect(m_format, &QComboBox::activated, this, [this](int row) {
        this->wizard()->settings().setImageType(row);
        refreshRule();
        m_options->setEnabled(canConfig());
        emit canConfigChanged();
    });
    connect(m_options, &QPushButton::clicked, this, &OutputView::OnOptions);
    // Built afresh each time, so the recent folders are those of the moment.
    connect(m_folderMenu, &QMenu::aboutToShow, this, &OutputView::rebuildFolderMenu);
}

// Format rows 0 and 1 are the two that OnOptions builds sheets for; any other row, e.g. 2, gives
// false.
bool OutputView::canConfig() const
{
    const int type = wizard()->settings().imageType();
    return type == 0 || type == 1;
}

// The field is editable only when Settings says the rule uses a template. The sample text comes
// from Settings, not from the field.
void OutputView::refreshRule()
{
    const Settings& s = wizard()->settings();
    m_template->setEnabled(s.enableTemplate());
    m_sample->setText(s.templateFilename());
}

void OutputView::rebuildFolderMenu()
{
    Settings& s = wizard()->settings();
    const QString current = s.outputPath();
    // A path under originalPathTemplate shows only what follows the template and its separator.
    // The path set by chooseOriginalFilePath, the template plus "/output", reads "Beside each
    // photo, in “output”". Any other path is shown with the platform's separators.
    m_folder->setText(
        current.startsWith(originalPathTemplate())
            ? QStringLiteral("Beside each photo, in “%1”").arg(current.mid(originalPathTemplate().size() + 1))
            : QDir::toNativeSeparators(current));

    // Clearing first removes the previous build's actions and their connections, so entries do not
    // pile up across openings.
    m_folderMenu->clear();
    // The computer item: the folder as it is (choosing it refreshes the sample name).
    QAction* here = m_folderMenu->addAction(
        QIcon::fromTheme(QStringLiteral("computer"), style()->standardIcon(QStyle::SP_ComputerIcon)), QString());
    here->setObjectName(QStringLiteral("currentFolder"));
    // The current-folder item changes no setting; it only refreshes the template field and the
    // sample name.
    connect(here, &QAction::triggered, this, &OutputView::refreshRule);
    connect(m_folderMenu->addAction(QStringLiteral("Original File Path")), &QAction::triggered, this,
            &OutputView::chooseOriginalFilePath);
    m_folderMenu->addSeparator();
    connect(m_folderMenu->addAction(QStringLiteral("Documents")), &QAction::triggered, this,
            &OutputView::chooseDocuments);
    connect(m_folderMenu->addAction(QStringLiteral("Pictures")), &QAction::triggered, this,
            &OutputView::choosePictures);
    connect(m_folderMenu->addAction(QStringLiteral("Custom...")), &QAction::triggered, this, &OutputView::chooseCustom);
    // Each recent action captures its own path by value. The recentFolder property marks these
    // actions apart from the fixed items above the separator.
    const QStringList recent = s.recentOutputPath();
    if (!recent.isEmpty()) {
        m_folderMenu->addSeparator();
        for (const QString& path : recent) {
            QAction* a = m_folderMenu->addAction(path);
            a->setProperty("recentFolder", true);
            connect(a, &QAction::triggered, this, [this, path] { chooseRecent(path); });
        }
    }
}

void OutputView::chooseOriginalFilePath()
{
    // chooseFolder keeps this template-based path out of the recent list.
    chooseFolder(originalPathTemplate() + QStringLiteral("/output"));
}

void OutputView::chooseDocuments()
{
    chooseFolder(userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents")));
}

void OutputView::choosePictures()
{
    chooseFolder(userFolder(QStandardPaths::PicturesLocation, QStringLiteral("Pictures")));
}

void OutputView::chooseCustom()
{
    // open() returns at once. The dialog deletes itself on close and reports through
    // filesSelected, where only the first folder is taken. It starts in the current output folder
    // only when that path is a real folder, which a template-based path is not.
    auto* chooser = new QFileDialog(this, QStringLiteral("Choose the output folder"));
    chooser->setObjectName(QStringLiteral("outputFolderChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    const QString current = wizard()->settings().outputPath();
    if (QFileInfo(current).isDir())
        chooser->setDirectory(current);
    connect(chooser, &QFileDialog::filesSelected, this, [this](const QStringList& folders) {
        if (!folders.isEmpty())
            chooseFolder(folders.first());
    });
    chooser->open();
}

void OutputView::chooseRecent(const QString& path)
{
    // A recent path becomes the output folder without being added to the recent list again.
    wizard()->settings().setOutputPath(path);
    rebuildFolderMenu();
}

void OutputView::chooseFolder(const QString& path)
{
    Settings& s = wizard()->settings();
    s.setOutputPath(path);
    // contains rather than startsWith: a path holding the template anywhere stays out of the
    // recent list.
    if (!path.contains(originalPathTemplate()))
        s.addPathToRecent(path);
    rebuildFolderMenu();
}

QDialog* OutputView::OnOptions()
{
    Settings& s = wizard()->settings();
    // m_sheet is a QPointer, so once an earlier sheet has closed and deleted itself, the pointer
    // is null and this delete does nothing. Formats outside rows 0 and 1 leave m_sheet null and
    // return nullptr.
    delete m_sheet;
    switch (s.imageType()) {
    case 0:
        m_sheet = new JPEGOptionsSheet(s, wizard());
        break;
    case 1:
        m_sheet = new TIFFOptionsController(s, wizard());
        break;
    default:
        return nullptr;
    }
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
    return m_sheet;
}

bool OutputView::OnNextToContinue()
{
    // The page answers Next with whatever the engine's PrepareConvertInWindow returns, with the
    // wizard as its window.
    return wizard()->converter().PrepareConvertInWindow(wizard());
}

OutputView::~OutputView()
{
    // The worker captures this and writes m_planLine, so the page waits here for a run still in
    // progress before its members go.
    if (m_planWorker.joinable())
        m_planWorker.join();
}

void OutputView::OnDisplay()
{
    // On every showing the Next button reads Convert, and measuring starts at once, without the
    // 200 ms delay.
    wizard()->nextButton()->setText(QStringLiteral("Convert"));
    updateEstimate();
}

void OutputView::updateEstimate()
{
    const Converter& engine = wizard()->converter();
    const QStringList& files = engine.allFilePaths();
    if (files.isEmpty()) {
        m_estimate->setText(QStringLiteral("No photo to convert."));
        return;
    }
    const WatermarkBorderView* actions = wizard()->actionPage();
    // The photo is the one the action page shows, clamped to the list. With 3 files, an index of 7
    // measures files[2] and -1 measures files[0]. Without an action page the first file is
    // measured.
    const int index = actions ? qBound(0, actions->currentIndex(), int(files.size()) - 1) : 0;
    // The resize form draws the action list too: the job always does.
    m_estimator->request(files.at(index), wizard()->settings(), wizard()->converter().actions(),
                         wizard()->converter().keepsSourceSize());
    // "Measuring…" appears only before the first result. Later requests leave the previous
    // estimate in view until the new one arrives.
    if (m_estimate->text().isEmpty())
        m_estimate->setText(QStringLiteral("Measuring…"));
    updatePlan();
}

void OutputView::updatePlan()
{
    // While a run is going, a new request is only remembered. planArrived starts one more run when
    // it sees m_planAgain, so at most one worker exists at a time.
    if (m_planRunning) {
        m_planAgain = true;
        return;
    }
    // The previous worker has at most its last queued call left to make, so this join is short and
    // frees the std::thread for reuse.
    if (m_planWorker.joinable())
        m_planWorker.join();
    // A copy of the list, captured by value below, so the worker's files stay fixed while the
    // engine's list changes.
    const QStringList files = wizard()->converter().allFilePaths();
    if (files.isEmpty()) {
        m_plan->clear();
        return;
    }
    m_planRunning = true;
    // The settings outlive the wizard and its pages; the store behind them
    // is safe to read from any thread.
    const Settings& settings = wizard()->settings();
    m_planWorker = std::thread([this, files, &settings] {
        // The window asks about taken names as the job meets them.
        QString line = planSummary(planConversion(files, settings, DuplicatePolicy::Ask));
        {
            std::lock_guard lock(m_planMutex);
            m_planLine = std::move(line);
        }
        // By name: nothing made on this thread travels in the event.
        QMetaObject::invokeMethod(this, "planArrived", Qt::QueuedConnection);
    });
}

void OutputView::planArrived()
{
    QString line;
    {
        std::lock_guard lock(m_planMutex);
        line = m_planLine;
    }
    // m_planRunning and m_planAgain are touched only on the main thread, so they need no lock.
    m_planRunning = false;
    // A change arrived during the run, so this line is out of date. It is dropped and a new run
    // starts; the label and planShown wait for a run that began after the last change.
    if (m_planAgain) {
        m_planAgain = false;
        updatePlan();
        return;
    }
    m_plan->setText(line);
    emit planShown();
}

} // namespace qrv::app
