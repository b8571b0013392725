// The conversion wizard driven as a user would: the page lists of both
// forms, the size page's percentages and proportions, the output page's
// folder menu, recent folders and option sheets, the progress page's
// headings through a real job and its cancellation, and the whole decoration
// form from the main window's Decorate command to the files on disk.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/ActionListModel.h"
#include "app/BasicConfigView.h"
#include "app/ConvertView.h"
#include "app/ConvertWizard.h"
#include "app/FormatOptionsSheets.h"
#include "app/MainWindow.h"
#include "app/OutputEstimator.h"
#include "app/OutputView.h"
#include "app/PreviewWindowController.h"
#include "app/WatermarkBorderView.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "ui/StatusIcons.h"
#include "watermark/ActionLibrary.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

using namespace qrv;
using app::ConvertWizard;

namespace {

// Lets the event loop run until `done` (or a generous limit, which fails the caller's check).
template <typename F> bool waitUntil(F done, int limitMs = 120000)
{
    // Events are processed in 20 ms slices. The final call to done() means a condition that turns
    // true just as the limit runs out still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QStringList menuTitles(const QMenu* menu)
{
    // Separators appear as "-" so that expected menu layouts can be written as plain string lists.
    QStringList titles;
    for (const QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return titles;
}

QAction* menuItem(const QMenu* menu, const QString& title)
{
    // Returns the first action whose text matches exactly, or nullptr when there is none.
    for (QAction* a : menu->actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

QStringList cameraPhotos()
{
    // The order is fixed: index 0 is canon-ixus, and index 2 (nikon-e950) is the 800 × 600 photo
    // used for size checks.
    QStringList photos;
    for (const char* name :
         {"canon-ixus.jpg", "kodak-dc210.jpg", "nikon-e950.jpg", "sony-d700.jpg", "olympus-c960.jpg"})
        photos << qrvtest::corpusFile(QStringLiteral("exif/cameras/exif-org/") + QLatin1String(name));
    return photos;
}

QStringList names(const QList<std::shared_ptr<Action>>& actions)
{
    QStringList list;
    for (const auto& a : actions)
        list << a->name();
    return list;
}

QSize uprightSize(const QString& path)
{
    QImageReader reader(path);
    // Applying the EXIF orientation gives the width and height as displayed, which is the basis
    // for every expected output size below.
    reader.setAutoTransform(true);
    return reader.read().size();
}

// Each test gets a fresh store kept in memory, settings on it, a scripted alert controller
// installed process-wide and a converter set to one job, writing into dir/out.
class ConvertWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferencesStore>();
        settings = std::make_unique<Settings>(store);
        alerts = std::make_shared<qrvtest::ScriptedAlertController>(store.get());
        AlertController::setController(alerts);
        converter = std::make_unique<Converter>(*settings);
        converter->setJobs(1);
        settings->setOutputPath(dir.filePath(QStringLiteral("out")));
        QDir().mkpath(settings->outputPath());
    }
    // A job still running is cancelled and waited for first. Then the wizard, which was built on
    // the converter, goes before the converter itself.
    void TearDown() override
    {
        if (wizard && wizard->convertPage() && wizard->convertPage()->isConverting()) {
            converter->setCancel(true);
            waitUntil([&] { return !wizard->convertPage()->isConverting(); });
        }
        wizard.reset();
        converter.reset();
        AlertController::setController(nullptr);
    }
    // The cross-fade is turned off so page changes happen at once. The resize form uses
    // setupViews; any other type goes through setupViewsForType.
    ConvertWizard& open(int type)
    {
        wizard = std::make_unique<ConvertWizard>(*converter, *settings);
        wizard->setCrossFade(false);
        if (type == ConvertWizard::ResizeForm)
            wizard->setupViews();
        else
            wizard->setupViewsForType(type);
        wizard->show();
        return *wizard;
    }
    void close()
    {
        // OnCancel runs the wizard's own closing path before the object is destroyed.
        wizard->OnCancel();
        wizard.reset();
    }

    // Declared first, so the folder exists when SetUp builds the output path inside it.
    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts;
    std::unique_ptr<Converter> converter;
    std::unique_ptr<ConvertWizard> wizard;
};

} // namespace

// Both forms are checked against the same expectations. The 30 % and 60 % stored before opening
// must be replaced by 100 % each time.
TEST_F(ConvertWizardTest, EachFormHasItsPagesAndTheButtonsFollowThePosition)
{
    const struct {
        int type;
        QStringList labels;
    } table[] = {
        {ConvertWizard::ResizeForm, {"Config", "Output", "Convert"}},
        {ConvertWizard::DecorationForm, {"Watermark", "Output", "Convert"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.type);
        settings->setPercentWidth(30);
        settings->setPercentHeight(60);
        ConvertWizard& w = open(row.type);
        EXPECT_EQ(w.pageLabels(), row.labels);
        EXPECT_EQ(w.currentViewIndex(), 0);
        EXPECT_EQ(w.currentPage()->label(), row.labels.first());
        EXPECT_FALSE(w.backButton()->isEnabled());
        EXPECT_TRUE(w.nextButton()->isEnabled());
        // Both forms start from the photos' own size within a run.
        EXPECT_EQ(settings->percentWidth(), 100.0f);
        EXPECT_EQ(settings->percentHeight(), 100.0f);

        // On the page before the last, Next reads "Convert"; Back restores "Next" and disables
        // itself again on the first page.
        w.OnNext();
        EXPECT_EQ(w.currentPage()->label(), QStringLiteral("Output"));
        EXPECT_TRUE(w.backButton()->isEnabled());
        EXPECT_EQ(w.nextButton()->text(), QStringLiteral("Convert"));
        w.OnBack();
        EXPECT_EQ(w.currentViewIndex(), 0);
        EXPECT_FALSE(w.backButton()->isEnabled());
        EXPECT_EQ(w.nextButton()->text(), QStringLiteral("Next"));
        close();
    }
}

// With the fade on, the current page switches at once, but pageShown waits for the animation to
// end.
TEST_F(ConvertWizardTest, TheFadeEndsBeforeTheNewPageIsTold)
{
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.setCrossFade(true);
    QSignalSpy shown(&w, &ConvertWizard::pageShown);
    w.OnNext();
    // The output page is in place, but is told only when the fade has ended.
    EXPECT_EQ(w.currentPage()->label(), QStringLiteral("Output"));
    EXPECT_TRUE(w.isAnimating());
    EXPECT_EQ(shown.count(), 0);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_FALSE(w.isAnimating());
    // The argument is the index of the page that was shown; index 1 is the output page.
    EXPECT_EQ(shown.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(w.nextButton()->text(), QStringLiteral("Convert"));
    // After the fade, the wizard settles at its size hint, grown where needed to its minimum size
    // hint.
    EXPECT_EQ(w.size(), w.sizeHint().expandedTo(w.minimumSizeHint()));
}

// Traces the remembered percentages. The 30/70 stored before opening are shown as 100. The 50/50
// confirmed with Next survive a later write of 80. The 20 typed without Next is forgotten.
TEST_F(ConvertWizardTest, PercentagesStartAt100AndAreKeptWithinTheRun)
{
    settings->setResizeMethod(1);
    settings->setPercentWidth(30);
    settings->setPercentHeight(70);
    settings->setKeepAspect(false);
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    app::BasicConfigView* size = w.sizePage();
    EXPECT_EQ(size->widthField()->value(), 100.0);
    EXPECT_EQ(size->heightField()->value(), 100.0);
    EXPECT_EQ(size->widthUnit()->text(), QStringLiteral("%"));
    size->widthField()->setValue(50);
    size->heightField()->setValue(50);
    w.OnNext();
    close();

    // Changed elsewhere meanwhile: the wizard shows what it confirmed.
    settings->setPercentWidth(80);
    ConvertWizard& again = open(ConvertWizard::ResizeForm);
    EXPECT_EQ(again.sizePage()->widthField()->value(), 50.0);
    EXPECT_EQ(again.sizePage()->heightField()->value(), 50.0);
    // Opening also writes the confirmed value back into the settings, over the 80.
    EXPECT_EQ(settings->percentWidth(), 50.0f);
    close();

    // Percentages left without Next are not remembered.
    ConvertWizard& third = open(ConvertWizard::ResizeForm);
    third.sizePage()->widthField()->setValue(20);
    close();
    EXPECT_EQ(open(ConvertWizard::ResizeForm).sizePage()->widthField()->value(), 50.0);
}

// Percentage fields with proportions kept copy an edit into the other field. Turning keeping on
// takes the larger value: 30/60 becomes 60/60, and 75/20 becomes 75/75. Pixel fields never follow
// each other.
TEST_F(ConvertWizardTest, SizeFieldsFollowTheMethodAndTheProportions)
{
    enum Step { EditWidth, EditHeight, TurnKeepOn };
    const struct {
        const char* name;
        int method;
        bool keep;
        double w, h;
        Step step;
        double value;
        double wantW, wantH;
    } table[] = {
        {"percent, kept: width drives height", 1, true, 30, 30, EditWidth, 40, 40, 40},
        {"percent, kept: height drives width", 1, true, 30, 30, EditHeight, 25, 25, 25},
        {"percent, free: width alone", 1, false, 30, 60, EditWidth, 40, 40, 60},
        {"percent: keeping takes the larger (height)", 1, false, 30, 60, TurnKeepOn, 0, 60, 60},
        {"percent: keeping takes the larger (width)", 1, false, 75, 20, TurnKeepOn, 0, 75, 75},
        {"pixels, kept: fields stay independent", 0, true, 800, 600, EditWidth, 1024, 1024, 600},
        {"pixels: keeping changes no field", 0, false, 800, 600, TurnKeepOn, 0, 800, 600},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        settings->setResizeMethod(row.method);
        settings->setKeepAspect(row.keep);
        settings->setWidth(int(row.w));
        settings->setHeight(int(row.h));
        // The percentage fields open with the values given through setPercentWidth2 and
        // setPercentHeight2, so these set each row's starting state.
        settings->setPercentWidth2(float(row.w));
        settings->setPercentHeight2(float(row.h));
        app::BasicConfigView* size = open(ConvertWizard::ResizeForm).sizePage();
        // The unit follows the method, and the skip-smaller box is shown only for pixels (method
        // 0).
        EXPECT_EQ(size->widthUnit()->text(), row.method ? QStringLiteral("%") : QStringLiteral("px"));
        EXPECT_EQ(size->showSkipSmallerImages(), row.method == 0);
        EXPECT_EQ(size->skipSmallerBox()->isVisible(), row.method == 0);
        switch (row.step) {
        case EditWidth:
            size->widthField()->setValue(row.value);
            break;
        case EditHeight:
            size->heightField()->setValue(row.value);
            break;
        case TurnKeepOn:
            size->keepAspectBox()->setChecked(true);
            break;
        }
        EXPECT_EQ(size->widthField()->value(), row.wantW);
        EXPECT_EQ(size->heightField()->value(), row.wantH);
        // Edits go straight into the settings: the percentage values for method 1, the pixel
        // values for method 0.
        if (row.method) {
            EXPECT_EQ(settings->percentWidth(), float(row.wantW));
            EXPECT_EQ(settings->percentHeight(), float(row.wantH));
        } else {
            EXPECT_EQ(settings->width(), int(row.wantW));
            EXPECT_EQ(settings->height(), int(row.wantH));
        }
        close();
    }
}

// Switching to percent fills in 100 instead of the stored 640. Switching back to pixels restores
// the stored 480.
TEST_F(ConvertWizardTest, ChoosingTheMethodRefillsTheFields)
{
    settings->setResizeMethod(0);
    settings->setWidth(640);
    settings->setHeight(480);
    app::BasicConfigView* size = open(ConvertWizard::ResizeForm).sizePage();
    EXPECT_TRUE(size->pixelsRow()->isChecked());
    EXPECT_EQ(size->widthField()->value(), 640.0);
    size->percentRow()->click();
    EXPECT_EQ(settings->resizeMethod(), 1);
    EXPECT_EQ(size->widthField()->value(), 100.0);
    EXPECT_EQ(size->widthUnit()->text(), QStringLiteral("%"));
    EXPECT_FALSE(size->skipSmallerBox()->isVisible());
    size->pixelsRow()->click();
    EXPECT_EQ(settings->resizeMethod(), 0);
    EXPECT_EQ(size->heightField()->value(), 480.0);
}

// The rows run in order and each starts from the previous row's state. The recent list is newest
// first and holds at most five. A folder already listed keeps its place when chosen again:
// folders[2] leaves the order 5 4 3 2 1.
TEST_F(ConvertWizardTest, TheFolderMenuListsItsChoicesAndAtMostFiveRecentFolders)
{
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.OnNext();
    app::OutputView* output = w.outputPage();
    QStringList folders;
    // Six folders, one more than the list holds, so the oldest can be seen dropping off.
    for (int i = 0; i < 6; ++i)
        folders << dir.filePath(QStringLiteral("f%1").arg(i));

    const struct {
        const char* name;
        std::function<void()> choose;
        QStringList wantRecent;
        QString wantPath;
    } table[] = {
        {"first folder", [&] { output->chooseFolder(folders[0]); }, {folders[0]}, folders[0]},
        {"the top one again is not duplicated", [&] { output->chooseFolder(folders[0]); }, {folders[0]}, folders[0]},
        {"five in all, newest first",
         [&] {
             for (int i = 1; i < 5; ++i)
                 output->chooseFolder(folders[i]);
         },
         {folders[4], folders[3], folders[2], folders[1], folders[0]},
         folders[4]},
        {"a sixth drops the oldest",
         [&] { output->chooseFolder(folders[5]); },
         {folders[5], folders[4], folders[3], folders[2], folders[1]},
         folders[5]},
        {"a listed folder chosen again is not duplicated",
         [&] { output->chooseFolder(folders[2]); },
         {folders[5], folders[4], folders[3], folders[2], folders[1]},
         folders[2]},
        {"a recent item sets the folder, the list stays",
         [&] { menuItem(output->folderMenu(), folders[3])->trigger(); },
         {folders[5], folders[4], folders[3], folders[2], folders[1]},
         folders[3]},
        {"Original File Path is not added",
         [&] { menuItem(output->folderMenu(), QStringLiteral("Original File Path"))->trigger(); },
         {folders[5], folders[4], folders[3], folders[2], folders[1]},
         QStringLiteral("<SourceFilePath>/output")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        row.choose();
        EXPECT_EQ(settings->recentOutputPath(), row.wantRecent);
        EXPECT_EQ(settings->outputPath(), row.wantPath);
        // The menu starts with an untitled item, then the fixed choices between separators, then
        // the recent folders.
        QStringList want{QString(),
                         QStringLiteral("Original File Path"),
                         QStringLiteral("-"),
                         QStringLiteral("Documents"),
                         QStringLiteral("Pictures"),
                         QStringLiteral("Custom..."),
                         QStringLiteral("-")};
        want << row.wantRecent;
        EXPECT_EQ(menuTitles(output->folderMenu()), want);
    }
}

// The private home makes QStandardPaths answer with test-mode locations. When such a folder does
// not exist, the expected path is the home folder plus the item's name.
TEST_F(ConvertWizardTest, DocumentsAndPicturesAreTheDesktopsFolders)
{
    qrvtest::PrivateHome home;
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.OnNext();
    app::OutputView* output = w.outputPage();
    const struct {
        const char* item;
        QStandardPaths::StandardLocation location;
        const char* fallback;
    } table[] = {{"Documents", QStandardPaths::DocumentsLocation, "Documents"},
                 {"Pictures", QStandardPaths::PicturesLocation, "Pictures"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.item);
        const QString folder = QStandardPaths::writableLocation(row.location);
        const QString want = QFileInfo(folder).isDir() ? folder : home.path() + QLatin1Char('/') + row.fallback;
        menuItem(output->folderMenu(), QLatin1String(row.item))->trigger();
        EXPECT_EQ(settings->outputPath(), want);
        // A folder picked from these items also goes to the front of the recent list.
        EXPECT_EQ(settings->recentOutputPath().first(), want);
    }
}

// With PNG chosen, the sample shows each rule. Rule 0 uses the source's name, rule 1 keeps the old
// extension before the new one ("Sample.bmp.png"), and rule 2 is the template plus a counter
// ("Trip-001.png"). Only rule 2 enables the template field.
TEST_F(ConvertWizardTest, NamingRuleFormatAndOptionSheets)
{
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.OnNext();
    app::OutputView* output = w.outputPage();
    settings->setFileTemplate(QStringLiteral("Trip-"));
    const struct {
        int rule;
        bool templateOn;
        const char* sample;
    } rules[] = {{0, false, "Sample.png"}, {1, false, "Sample.bmp.png"}, {2, true, "Trip-001.png"}};
    // The test emits activated itself, as a user's pick in the list would.
    emit output->formatChoice()->activated(2);
    for (const auto& row : rules) {
        SCOPED_TRACE(row.rule);
        output->renameRuleChoice()->setCurrentIndex(row.rule);
        emit output->renameRuleChoice()->activated(row.rule);
        EXPECT_EQ(settings->filenameRule(), row.rule);
        EXPECT_EQ(output->templateField()->isEnabled(), row.templateOn);
        EXPECT_EQ(output->sampleName()->text(), QLatin1String(row.sample));
    }

    const struct {
        int type;
        bool options;
    } formats[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
    for (const auto& row : formats) {
        SCOPED_TRACE(row.type);
        QSignalSpy announced(output, &app::OutputView::canConfigChanged);
        emit output->formatChoice()->activated(row.type);
        EXPECT_EQ(settings->imageType(), row.type);
        EXPECT_EQ(announced.count(), 1);
        EXPECT_EQ(output->canConfig(), row.options);
        EXPECT_EQ(output->optionsButton()->isEnabled(), row.options);
        // OnOptions returns the sheet it opened, window-modal on the wizard, or nullptr when the
        // format has no options.
        QDialog* sheet = output->OnOptions();
        EXPECT_EQ(sheet != nullptr, row.options);
        if (sheet) {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet->parentWidget(), wizard.get());
            sheet->reject();
        }
    }
}

// Each row gives stored values and the list rows they must select. Bits 8, 16 and 32 map to rows 0
// to 2, and byte order 0 maps to row 2.
TEST_F(ConvertWizardTest, TheTIFFSheetShowsAndStoresTheOptions)
{
    const struct {
        int bits, compression, byteOrder;
        int bitsRow, compressionRow, orderRow;
    } table[] = {
        {8, 1, 8192, 0, 0, 0},
        {16, 5, 16384, 1, 1, 1},
        {32, 32773, 16384, 2, 2, 1},
        // The writer's own order stays so when the sheet is confirmed.
        {8, 5, 0, 0, 1, 2},
    };
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    for (const auto& row : table) {
        SCOPED_TRACE(row.bits);
        settings->setTIFFOptions({{"bits", row.bits}, {"Compression", row.compression}, {"byteOrder", row.byteOrder}});
        // A new sheet is read from the current settings each time. OnOK writes the choices back,
        // so the round trip must return every stored value unchanged, 0 included.
        app::TIFFOptionsController sheet(*settings, &w);
        EXPECT_EQ(sheet.bitsChoice()->currentIndex(), row.bitsRow);
        EXPECT_EQ(sheet.compressionChoice()->currentIndex(), row.compressionRow);
        EXPECT_EQ(sheet.byteOrderChoice()->currentIndex(), row.orderRow);
        // Confirming unchanged choices gives the same options back.
        sheet.OnOK();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        const QVariantMap stored = settings->TIFFOptions();
        EXPECT_EQ(stored.value("bits").toInt(), row.bits);
        EXPECT_EQ(stored.value("Compression").toInt(), row.compression);
        EXPECT_EQ(stored.value("byteOrder").toInt(), row.byteOrder);
    }
    // Cancel changes nothing.
    settings->setTIFFOptions({{"bits", 8}, {"Compression", 5}, {"byteOrder", 8192}});
    // Row 1 is chosen but the sheet is rejected, so the stored 8 bits stay.
    app::TIFFOptionsController sheet(*settings, &w);
    sheet.bitsChoice()->setCurrentIndex(1);
    sheet.reject();
    EXPECT_EQ(settings->TIFFOptions().value("bits").toInt(), 8);
}

// At 50 % of 800 × 600, the estimate must read 400 × 300 px. The same estimate run directly must
// match, byte for byte, the file the real job then writes.
TEST_F(ConvertWizardTest, TheOutputPageMeasuresWhatThePhotoWillBecome)
{
    QRV_REQUIRE_CORPUS();
    const QString photo = cameraPhotos()[2]; // 800 × 600
    converter->addFile(photo);
    settings->setResizeMethod(1);
    settings->setImageType(0);
    settings->setFilenameRule(0);
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.sizePage()->widthField()->setValue(50);
    w.sizePage()->heightField()->setValue(50);
    QSignalSpy shown(w.outputPage(), &app::OutputView::estimateShown);
    w.OnNext();
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_TRUE(w.outputPage()->estimateLabel()->text().contains(QStringLiteral("400 × 300 px")))
        << w.outputPage()->estimateLabel()->text().toStdString();
    EXPECT_TRUE(w.outputPage()->estimateLabel()->text().contains(QStringLiteral("JPG")));

    // The same bytes as the job writes.
    const app::OutputEstimate e = app::OutputEstimator::estimate(photo, app::OutputEstimator::parametersFrom(*settings),
                                                                 {}, dir.filePath(QStringLiteral("scratch.jpg")));
    // The estimator measures through a scratch file and leaves nothing behind at that path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("scratch.jpg"))));
    w.OnNext();
    ASSERT_TRUE(waitUntil([&] { return !w.convertPage()->isConverting(); }));
    // Rule 0 with JPEG keeps the photo's base name: nikon-e950.jpg.
    const QFileInfo written(settings->outputPath() + QStringLiteral("/nikon-e950.jpg"));
    ASSERT_TRUE(written.exists());
    EXPECT_EQ(e.bytes, written.size());
    EXPECT_EQ(e.pixelSize, QSize(400, 300));

    // A change of format measures again.
    w.OnBack();
    // Choosing PNG on return to the output page triggers a new estimate, whose label then names
    // PNG with the same pixel size.
    emit w.outputPage()->formatChoice()->activated(2);
    EXPECT_TRUE(waitUntil([&] { return w.outputPage()->estimateLabel()->text().contains(QStringLiteral("PNG")); }));
    EXPECT_TRUE(w.outputPage()->estimateLabel()->text().contains(QStringLiteral("400 × 300 px")));
}

TEST_F(ConvertWizardTest, TheOutputPageSaysWhereTheFilesGoAndHowManyNamesAreTaken)
{
    QRV_REQUIRE_CORPUS();
    const QStringList photos = cameraPhotos();
    ASSERT_GE(photos.size(), 3);
    for (int i = 0; i < 3; ++i)
        converter->addFile(photos[i]);
    QTemporaryDir out;
    settings->setOutputPath(out.path());
    settings->setImageType(0);
    settings->setFilenameRule(0);
    // One of the three names is already taken in the folder.
    const QString taken = out.filePath(QFileInfo(photos[1]).completeBaseName() + QStringLiteral(".jpg"));
    // A file of the user's already holds the second photo's JPEG name, so exactly one of the three
    // names is taken.
    QFile existing(taken);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's file");
    existing.close();

    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    QSignalSpy shown(w.outputPage(), &app::OutputView::planShown);
    w.OnNext();
    ASSERT_TRUE(shown.wait(60000));
    // The plan counts every queued file and the names that already exist in the target folder.
    EXPECT_EQ(w.outputPage()->planLabel()->text(), QStringLiteral("3 files -> %1; 1 already exists").arg(out.path()));
    // Nothing was written by working it out.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QFileInfo(taken).fileName()});

    // Another format frees the name: the line follows the settings.
    emit w.outputPage()->formatChoice()->activated(2);
    EXPECT_TRUE(waitUntil([&] {
        return w.outputPage()->planLabel()->text() == QStringLiteral("3 files -> %1").arg(out.path());
    })) << w.outputPage()->planLabel()->text().toStdString();
}

// Next on a folder that does not exist asks once, on the wizard. The answer "No" keeps the output
// page open and creates nothing.
TEST_F(ConvertWizardTest, AMissingFolderIsOfferedAndRefusingStaysOnTheOutputPage)
{
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.OnNext();
    w.outputPage()->chooseFolder(dir.filePath(QStringLiteral("new/folder")));
    alerts->answer(AlertController::kAlternateReturn); // "No"
    w.OnNext();
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->windows().first(), &w);
    EXPECT_EQ(w.currentPage()->label(), QStringLiteral("Output"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new/folder"))));
}

// A fixed folder enables the reveal button after the job; writing beside each photo leaves it
// disabled. Copies keep the corpus folder from being written to.
TEST_F(ConvertWizardTest, AJobEndsDoneAndTheRevealButtonFollowsTheFolder)
{
    QRV_REQUIRE_CORPUS();
    const QStringList photos = cameraPhotos().mid(0, 2);
    for (const QString& p : photos)
        converter->addFile(p);
    settings->setImageType(2);
    const struct {
        const char* name;
        bool original;
    } table[] = {{"a fixed folder", false}, {"beside each photo", true}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ConvertWizard& w = open(ConvertWizard::ResizeForm);
        w.OnNext();
        app::OutputView* output = w.outputPage();
        if (row.original) {
            // Written into a copy of the photos' folder.
            QDir().mkpath(dir.filePath(QStringLiteral("src")));
            // The corpus paths are replaced by the copies, so the output/ subfolder is made under
            // dir/src.
            converter->clearFiles();
            for (const QString& p : photos) {
                const QString copy = dir.filePath(QStringLiteral("src/") + QFileInfo(p).fileName());
                QFile::copy(p, copy);
                converter->addFile(copy);
            }
            output->chooseOriginalFilePath();
        } else {
            output->chooseFolder(dir.filePath(QStringLiteral("out")));
        }
        // The user watches the job: no desktop notification.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        int notices = 0;
        // The wizard is the active window, so the job must finish without a single notice.
        w.convertPage()->setNotifier([&](const QString&, const QString&) { ++notices; }, 0);
        w.OnNext();
        app::ConvertView* progress = w.convertPage();
        ASSERT_EQ(w.currentPage(), progress);
        EXPECT_TRUE(progress->isConverting());
        EXPECT_EQ(progress->boxTitle(), QStringLiteral("Processing"));
        // While the job runs, Next reads Close, and both Back and reveal are disabled.
        EXPECT_EQ(w.nextButton()->text(), QStringLiteral("Close"));
        EXPECT_FALSE(w.backButton()->isEnabled());
        EXPECT_FALSE(progress->revealButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !progress->isConverting(); }));
        EXPECT_EQ(progress->boxTitle(), QStringLiteral("Done."));
        // "2 / 2" means both queued files were handled; each must end as converted.
        EXPECT_EQ(progress->currentFileString(), QStringLiteral("2 / 2"));
        ASSERT_EQ(progress->allFiles().size(), 2);
        for (const app::ConvertObject& o : progress->allFiles())
            EXPECT_EQ(o.done, FileStatusConverted) << o.path.toStdString();
        EXPECT_EQ(progress->progressList()->count(), 2);
        EXPECT_TRUE(w.backButton()->isEnabled());
        EXPECT_TRUE(w.nextButton()->isEnabled());
        EXPECT_EQ(progress->showInFinder(), !row.original);
        EXPECT_EQ(progress->revealButton()->isEnabled(), !row.original);
        EXPECT_EQ(notices, 0);
        if (row.original) {
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("src/output/canon-ixus.png"))));
        }
        // Close ends the wizard.
        w.OnNext();
        EXPECT_FALSE(w.isVisible());
        // Dropped here so the next row opens a fresh wizard on the same converter.
        wizard.reset();
    }
    // Only the fixed folder was recorded; writing beside the photos leaves the recent list alone.
    EXPECT_EQ(settings->recentOutputPath(), QStringList{dir.filePath(QStringLiteral("out"))});
}

// Cancel during a job keeps the wizard open while the file in progress finishes. The heading goes
// from "Canceling..." to "Canceled", and not all five photos are handled.
TEST_F(ConvertWizardTest, CancelDuringAJobWaitsForTheFileThenShowsCanceled)
{
    QRV_REQUIRE_CORPUS();
    for (const QString& p : cameraPhotos())
        converter->addFile(p);
    ConvertWizard& w = open(ConvertWizard::ResizeForm);
    w.OnNext();
    app::ConvertView* progress = w.convertPage();
    QStringList headings;
    QObject::connect(progress, &app::ConvertView::boxTitleChanged, [&] { headings << progress->boxTitle(); });
    // Cancel as soon as the first file has started.
    bool cancelled = false;
    QObject::connect(converter.get(), &Converter::currentFileStatusChanged, [&] {
        if (!cancelled) {
            // The flag limits cancelling to the first status change; later changes during the
            // wind-down do nothing.
            cancelled = true;
            w.OnCancel();
            EXPECT_TRUE(w.isVisible());
            // Right after cancelling, the current-file field is already empty.
            EXPECT_TRUE(progress->currentFileField()->text().isEmpty());
        }
    });
    w.OnNext();
    ASSERT_TRUE(waitUntil([&] { return !progress->isConverting(); }));
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Canceling..."), QStringLiteral("Canceled")}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_LT(progress->allFiles().size(), 5);
    // Now Cancel closes.
    w.OnCancel();
    EXPECT_FALSE(w.isVisible());
}

// Convert is disabled while the home screen shows. Each command fills the converter from the
// library provider, opens a window-modal wizard on the window and marks the window busy until the
// wizard is cancelled.
TEST_F(ConvertWizardTest, TheMainWindowOpensTheWizardWithTheLibrary)
{
    app::MainWindow window(*settings);
    window.setConverter(converter.get());
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")};
    window.setLibraryPathsProvider([&] { return paths; });
    window.show();
    window.showHome(true);
    EXPECT_FALSE(window.action(app::MainWindow::Convert)->isEnabled());
    window.showHome(false);
    const struct {
        app::MainWindow::Command command;
        const char* firstPage;
    } table[] = {{app::MainWindow::Convert, "Config"}, {app::MainWindow::AddFrame, "Watermark"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.firstPage);
        // A stale file is queued before each command, so equality with the provider's paths shows
        // the command replaces the list rather than adding to it.
        converter->addFile(QStringLiteral("/elsewhere/old.jpg"));
        QAction* command = window.action(row.command);
        EXPECT_TRUE(command->isEnabled());
        EXPECT_FALSE(command->toolTip().contains(QLatin1String("not available")));
        command->trigger();
        ConvertWizard* w = window.wizard();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowModality(), Qt::WindowModal);
        EXPECT_EQ(w->parentWidget(), &window);
        EXPECT_EQ(w->currentPage()->label(), QLatin1String(row.firstPage));
        EXPECT_EQ(converter->allFilePaths(), paths);
        EXPECT_TRUE(window.isWorking());
        EXPECT_FALSE(command->isEnabled());
        w->OnCancel();
        EXPECT_FALSE(window.isWorking());
        // The wizard is deleted after closing, not at once, so its disappearance is polled for up
        // to 5 s.
        EXPECT_TRUE(waitUntil([&] { return window.wizard() == nullptr; }, 5000)); // deleted once closed
    }
}

// ---- the decoration form, end to end ----

TEST(WizardEndToEnd, DecoratingTheLibraryWithABundledPreset)
{
    // The whole decoration form runs on five corpus photos: the bundled preset is applied, the
    // list is remembered, the job runs with a duplicate prompt answered, files land on disk and
    // the desktop is notified.
    QRV_REQUIRE_CORPUS();
    // The bundled definitions are installed into this private home, not the user's own.
    qrvtest::PrivateHome home;
    QTemporaryDir dir;
    auto store = std::make_shared<MemoryPreferencesStore>();
    Settings settings(store);
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>(store.get());
    AlertController::setController(alerts);
    Converter converter(settings);
    // A new installation receives the bundled definitions and presets; the
    // library of definitions is read as at the next start.
    loadActionsPreferences(converter.actions(), settings);
    ASSERT_TRUE(QFileInfo::exists(Converter::MyAppSupportDirectory() + QStringLiteral("/Gallery Print.acp")));
    // The loaders are registered before prepare so the watermark and frame folders are read into
    // the libraries.
    registerWatermarkLibrary();
    registerFrameLibrary();
    Converter::prepare();
    // The stored size settings are a pixel box: the decoration form still
    // keeps the photos at their own size.
    settings.setResizeMethod(0);
    settings.setWidth(320);
    settings.setHeight(240);

    const QStringList photos = cameraPhotos();
    app::MainWindow window(settings);
    window.setConverter(&converter);
    window.setLibraryPathsProvider([&] { return photos; });
    window.show();
    window.showHome(false);
    window.action(app::MainWindow::AddFrame)->trigger();
    ConvertWizard* w = window.wizard();
    ASSERT_NE(w, nullptr);
    w->setCrossFade(false);
    app::WatermarkBorderView* page = w->actionPage();
    ASSERT_NE(page, nullptr);
    // The navigator counts the five photos from the provider.
    EXPECT_EQ(page->navigatorText(), QStringLiteral("1 of 5"));

    // The bundled preset from the presets menu: the frame, then the caption.
    std::unique_ptr<QMenu> presets(page->presetsMenu(nullptr));
    QAction* gallery = menuItem(presets.get(), QStringLiteral("Gallery Print"));
    ASSERT_NE(gallery, nullptr);
    // The preset replaces the action list with its two definitions, frame first.
    gallery->trigger();
    ASSERT_EQ(converter.actions().size(), 2);
    EXPECT_EQ(converter.actions()[0]->className(), QStringLiteral("PhotoFrame"));
    EXPECT_EQ(converter.actions()[1]->className(), QStringLiteral("WatermarkWrapper"));

    // Gallery Mat: its widest layer, a 48 px mat, on every side of the photo.
    const QSize room(2 * 48, 2 * 48);
    // The preview is the first photo through the same pipeline, frame included.
    ASSERT_TRUE(waitUntil([&] { return !page->opCreator() && !page->sampleImage().isNull(); }));
    // The preview adds 96 pixels to each dimension: a 640 × 480 upright photo would give 736 ×
    // 576.
    EXPECT_EQ(page->sampleImage().size(), uprightSize(photos[0]) + room);

    // Next remembers the list for the next run (and for the command line):
    // the preset's definitions are the library's files.
    w->OnNext();
    // Next stores the list under "LastUsedActions" as maps of class name and file path, and the
    // paths point into the library folders.
    const QVariantList remembered = store->value(QStringLiteral("LastUsedActions")).toList();
    ASSERT_EQ(remembered.size(), 2);
    EXPECT_EQ(remembered[0].toMap().value(QStringLiteral("className")).toString(), QStringLiteral("PhotoFrame"));
    EXPECT_EQ(remembered[0].toMap().value(QStringLiteral("path")).toString(),
              Converter::FramesDirectory() + QStringLiteral("/Gallery Mat.frm"));
    EXPECT_EQ(remembered[1].toMap().value(QStringLiteral("path")).toString(),
              Converter::WatermarksDirectory() + QStringLiteral("/Caption.wrk"));
    QList<std::shared_ptr<Action>> nextRun;
    // Loading that entry into an empty list gives the same names in the same order.
    ASSERT_TRUE(loadActionsPreferences(nextRun, settings));
    EXPECT_EQ(names(nextRun), names(converter.actions()));

    // JPEG files named after the photos, into a folder that already holds one of those names.
    app::OutputView* output = w->outputPage();
    // Rule 0 keeps each photo's name; format 0 writes JPEG files.
    output->renameRuleChoice()->setCurrentIndex(0);
    emit output->renameRuleChoice()->activated(0);
    output->formatChoice()->setCurrentIndex(0);
    emit output->formatChoice()->activated(0);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    output->chooseFolder(out);
    {
        // The existing file collides with the first photo's output name.
        QFile existing(out + QStringLiteral("/canon-ixus.jpg"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own file");
    }
    // The queued "Keep Both" answer makes the job write under a numbered name and leave the user's
    // file alone.
    alerts->answer(AlertController::kOtherReturn); // "Keep Both"

    // The user turns to another window while the job runs.
    QStringList notices;
    // Another window is active, so the job's end must be reported through the notifier.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    w->convertPage()->setNotifier(
        [&](const QString& summary, const QString& body) { notices << summary + QStringLiteral(": ") + body; }, 0);
    w->OnNext();
    app::ConvertView* progress = w->convertPage();
    ASSERT_EQ(w->currentPage(), progress);
    ASSERT_TRUE(waitUntil([&] { return !progress->isConverting(); }));
    EXPECT_EQ(progress->boxTitle(), QStringLiteral("Done."));

    // One duplicate prompt, on the wizard.
    ASSERT_EQ(alerts->prompts().size(), 1);
    // The single prompt is the overwrite question, shown on the wizard.
    EXPECT_EQ(alerts->prompts()[0].kind, AlertPrompt::Kind::Overwrite);
    EXPECT_EQ(alerts->windows()[0], w);

    // Both canon names plus the other four photos' names, sorted to match QDir::Name ordering.
    QStringList want{QStringLiteral("canon-ixus (1).jpg"), QStringLiteral("canon-ixus.jpg")};
    for (int i = 1; i < photos.size(); ++i)
        want << QFileInfo(photos[i]).completeBaseName() + QStringLiteral(".jpg");
    want.sort();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), want);
    QFile kept(out + QStringLiteral("/canon-ixus.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own file"));
    for (int i = 0; i < photos.size(); ++i) {
        const QString name = i == 0 ? QStringLiteral("canon-ixus (1).jpg")
                                    : QFileInfo(photos[i]).completeBaseName() + QStringLiteral(".jpg");
        SCOPED_TRACE(name.toStdString());
        // Every written file, the renamed one included, is the upright photo plus the frame's
        // room.
        EXPECT_EQ(QImageReader(out + QLatin1Char('/') + name).size(), uprightSize(photos[i]) + room);
    }
    for (const app::ConvertObject& o : progress->allFiles())
        EXPECT_EQ(o.done, FileStatusConverted);

    // The user was elsewhere: the desktop tells how it went.
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Conversion finished: 5 converted, 0 skipped, 0 failed")}));

    // Close: the window is no longer working.
    EXPECT_TRUE(window.isWorking());
    // Next on the finished progress page closes the wizard and ends the window's busy state.
    w->OnNext();
    EXPECT_FALSE(window.isWorking());
    // The shared libraries are emptied so later tests in the process do not see the bundled
    // definitions.
    availableWatermarks().clear();
    availablePhotoFrames().clear();
    AlertController::setController(nullptr);
}

// ---- the action page ----

namespace {

// The frame helper builds one band whose four margins are all `side` pixels and switches it on, so
// each dimension grows by 2 × side: 30 adds 60.
class ActionPageTest : public ConvertWizardTest {
protected:
    // A frame of `side` pixels of white on every side, switched on.
    static std::shared_ptr<PhotoFrame> frame(const QString& name, float side)
    {
        auto f = std::make_shared<PhotoFrame>();
        f->setName(name);
        SingleFrame band = SingleFrame::newSingleFrame();
        band.left.margin = band.right.margin = band.top.margin = band.bottom.margin = side;
        f->subFrames.append(band);
        f->setEnabled(true);
        return f;
    }
};

} // namespace

// The target is counted in the list as it was before the move. From 0 to 3, item 1 lands before
// item 4 ("2 3 1 4"); 4 is past the end, so the item goes last. Dropping on the item itself or on
// the row below it changes nothing.
TEST(ActionListOrder, ADroppedActionLandsAboveTheRowItWasDroppedOn)
{
    const struct {
        int from, to;
        const char* want;
    } table[] = {
        {0, 3, "2 3 1 4"}, {3, 1, "1 4 2 3"}, {0, 4, "2 3 4 1"},
        {2, 0, "3 1 2 4"}, {1, 1, "1 2 3 4"}, {1, 2, "1 2 3 4"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.want);
        QList<std::shared_ptr<Action>> actions;
        for (int i = 1; i <= 4; ++i) {
            auto w = std::make_shared<WatermarkWrapper>();
            w->setName(QString::number(i));
            actions << w;
        }
        app::moveAction(actions, row.from, row.to);
        EXPECT_EQ(names(actions).join(QLatin1Char(' ')), QLatin1String(row.want));
    }
}

// The preview runs the chain on the chosen photo, and a click shows it larger. The table switch
// reaches the action object itself. The navigator moves between photos, and only the newest of
// several quick changes is drawn.
TEST_F(ActionPageTest, ThePreviewShowsTheWholeChainOnTheChosenPhoto)
{
    QRV_REQUIRE_CORPUS();
    const QStringList photos{cameraPhotos()[0], cameraPhotos()[2]};
    for (const QString& p : photos)
        converter->addFile(p);
    auto mat = frame(QStringLiteral("Mat"), 30);
    converter->actions() = {mat};
    app::WatermarkBorderView* page = open(ConvertWizard::DecorationForm).actionPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->model()->rowCount(), 1);
    auto settle = [&] { return waitUntil([&] { return !page->opCreator() && !page->sampleImage().isNull(); }); };
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->sampleImage().size(), uprightSize(photos[0]) + QSize(60, 60));

    // A click shows the picture large.
    QTest::mouseClick(page->previewLabel(), Qt::LeftButton);
    app::PreviewWindowController* large = app::PreviewWindowController::controller();
    EXPECT_TRUE(large->isVisible());
    EXPECT_EQ(large->image(), page->sampleImage());
    large->close();

    // Switching the action off in the table switches the engine's own object.
    QSignalSpy previews(page, &app::WatermarkBorderView::sampleImageChanged);
    page->model()->setData(page->model()->index(0, app::ActionListModel::SwitchColumn), Qt::Unchecked,
                           Qt::CheckStateRole);
    // The model writes straight to the shared object, so the converter's own frame is now off.
    EXPECT_FALSE(mat->enabled());
    ASSERT_TRUE(previews.wait(60000));
    EXPECT_EQ(page->sampleImage().size(), uprightSize(photos[0]));

    // The navigator chooses the photo.
    EXPECT_EQ(page->navigatorText(), QStringLiteral("1 of 2"));
    EXPECT_FALSE(page->previousButton()->isEnabled());
    EXPECT_TRUE(page->nextPhotoButton()->isEnabled());
    page->nextPhotoButton()->click();
    EXPECT_EQ(page->navigatorText(), QStringLiteral("2 of 2"));
    EXPECT_TRUE(page->previousButton()->isEnabled());
    EXPECT_FALSE(page->nextPhotoButton()->isEnabled());
    // Out of range: the index stays at 1, the last photo.
    page->OnNavigatePhoto(2); // not past the last
    EXPECT_EQ(page->currentIndex(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->sampleImage().size(), uprightSize(photos[1]));

    // Two changes in a row: only the newest one is shown.
    previews.clear();
    // The frame is switched back on and the photo changed right after, before the first preview
    // ends.
    page->model()->setData(page->model()->index(0, app::ActionListModel::SwitchColumn), Qt::Checked,
                           Qt::CheckStateRole);
    page->previousButton()->click();
    ASSERT_TRUE(settle());
    // Exactly one preview arrives, with the frame and the first photo: the first request gave way
    // to the second.
    EXPECT_EQ(previews.count(), 1);
    EXPECT_EQ(page->sampleImage().size(), uprightSize(photos[0]) + QSize(60, 60));
}

// Objects appended to the global libraries appear as the last item of each add menu. "New..."
// stays disabled until an editor callback is set, and each add item puts that same shared object
// into the converter's list.
TEST_F(ActionPageTest, AddMenusOfferTheLibraryAndTheEditorsMakeAndChangeDefinitions)
{
    auto library = std::make_shared<WatermarkWrapper>();
    library->setName(QStringLiteral("Signature"));
    auto border = frame(QStringLiteral("Border"), 10);
    availableWatermarks().append(library);
    availablePhotoFrames().append(border);
    app::WatermarkBorderView* page = open(ConvertWizard::DecorationForm).actionPage();

    std::unique_ptr<QMenu> menu(page->actionsMenu(nullptr));
    EXPECT_EQ(menuTitles(menu.get()), (QStringList{QStringLiteral("Watermark"), QStringLiteral("Photo Frame")}));
    QMenu* marks = menu->actions()[0]->menu();
    QMenu* frames = menu->actions()[1]->menu();
    EXPECT_EQ(menuTitles(marks).mid(0, 2), (QStringList{QStringLiteral("New..."), QStringLiteral("-")}));
    EXPECT_EQ(menuTitles(marks).last(), QStringLiteral("Signature"));
    EXPECT_EQ(menuTitles(frames).last(), QStringLiteral("Border"));
    // Without editors there is nothing to make a new definition with.
    EXPECT_FALSE(menuItem(marks, QStringLiteral("New..."))->isEnabled());
    EXPECT_FALSE(menuItem(frames, QStringLiteral("New..."))->isEnabled());

    // Items add the library's very objects.
    menuItem(marks, QStringLiteral("Signature"))->trigger();
    menuItem(frames, QStringLiteral("Border"))->trigger();
    ASSERT_EQ(converter->actions().size(), 2);
    EXPECT_EQ(converter->actions()[0], library);
    EXPECT_EQ(converter->actions()[1], border);

    // An editor that saves a new definition into the library, or is cancelled.
    QStringList asked;
    std::optional<QString> answer;
    std::shared_ptr<WatermarkWrapper> made;
    // The editor records each call. Given a name with an empty request, it also makes a definition
    // and adds it to the library, as a real save would. A missing answer stands for cancel.
    page->setWatermarkEditor([&](QWidget* parent, const QString& name, const QImage&) -> std::optional<QString> {
        EXPECT_EQ(parent, page);
        asked << QStringLiteral("watermark:") + name;
        if (answer && name.isEmpty()) {
            made = std::make_shared<WatermarkWrapper>();
            made->setName(*answer);
            availableWatermarks().append(made);
        }
        return answer;
    });
    page->setFrameEditor([&](QWidget*, const QString& name, const QImage&) -> std::optional<QString> {
        asked << QStringLiteral("frame:") + name;
        return answer;
    });
    menu.reset(page->actionsMenu(nullptr));
    EXPECT_TRUE(menuItem(menu->actions()[0]->menu(), QStringLiteral("New..."))->isEnabled());

    // Cancelled: no answer, so the list keeps its two actions.
    page->OnNewWatermark(); // cancelled
    EXPECT_EQ(converter->actions().size(), 2);
    answer = QStringLiteral("Fresh");
    page->OnNewWatermark();
    ASSERT_EQ(converter->actions().size(), 3);
    EXPECT_EQ(converter->actions()[2], made);
    // From now on it is offered in the add menu.
    menu.reset(page->actionsMenu(nullptr));
    EXPECT_EQ(menuTitles(menu->actions()[0]->menu()).last(), QStringLiteral("Fresh"));

    // A double-click opens the editor of the row's kind, except on the switch.
    const QModelIndex borderName = page->model()->index(1, app::ActionListModel::NameColumn);
    emit page->table()->doubleClicked(page->model()->index(1, app::ActionListModel::SwitchColumn));
    emit page->table()->doubleClicked(borderName);
    emit page->table()->doubleClicked(page->model()->index(0, app::ActionListModel::KindColumn));
    // The first two entries come from the two OnNewWatermark calls. The double-click on the switch
    // column asks nothing; then row 1 (Border) opens the frame editor and row 0 (Signature) the
    // watermark editor.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("watermark:"), QStringLiteral("watermark:"),
                                  QStringLiteral("frame:Border"), QStringLiteral("watermark:Signature")}));

    // Remove takes the selected row away.
    page->table()->selectRow(0);
    EXPECT_TRUE(page->removeButton()->isEnabled());
    page->removeButton()->click();
    EXPECT_EQ(names(converter->actions()), (QStringList{QStringLiteral("Border"), QStringLiteral("Fresh")}));

    // The shared libraries are restored for later tests.
    availableWatermarks().removeAll(library);
    availableWatermarks().removeAll(made);
    availablePhotoFrames().removeAll(border);
}

// Dragging row 0 to row 3 moves "1" before "4". Dropping on index 1 with row -1 puts the dragged
// "4" above "3". Drag data made by another model is refused, even though its rows are the same
// objects.
TEST_F(ActionPageTest, RowsAreReorderedByDraggingWithinTheTableOnly)
{
    QList<std::shared_ptr<Action>> list;
    for (int i = 1; i <= 4; ++i)
        list << frame(QString::number(i), 5);
    converter->actions() = list;
    app::WatermarkBorderView* page = open(ConvertWizard::DecorationForm).actionPage();
    app::ActionListModel* model = page->model();
    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 1)}));
    ASSERT_TRUE(model->canDropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
    model->dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {});
    EXPECT_EQ(names(converter->actions()).join(QLatin1Char(' ')), QStringLiteral("2 3 1 4"));
    // Dropped onto a row: above it.
    drag.reset(model->mimeData({model->index(3, 1)}));
    model->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, model->index(1, 1));
    EXPECT_EQ(names(converter->actions()).join(QLatin1Char(' ')), QStringLiteral("2 4 3 1"));

    // Rows of another table are refused.
    QList<std::shared_ptr<Action>> other = list;
    app::ActionListModel stranger(other);
    drag.reset(stranger.mimeData({stranger.index(0, 1)}));
    EXPECT_FALSE(model->canDropMimeData(drag.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(names(converter->actions()).join(QLatin1Char(' ')), QStringLiteral("2 4 3 1"));
}

TEST_F(ActionPageTest, PresetsAreSavedWithTheirExtensionAndLoadedBack)
{
    converter->actions() = {frame(QStringLiteral("A"), 5), frame(QStringLiteral("B"), 8)};
    app::WatermarkBorderView* page = open(ConvertWizard::DecorationForm).actionPage();
    const struct {
        const char* typed;
        const char* written;
    } table[] = {{"mine", "mine.acp"}, {"Upper.ACP", "Upper.ACP"}, {"notes.txt", "notes.txt.acp"}};
    // The extension is added unless the typed name already ends in it, whatever its case:
    // "Upper.ACP" stays, "notes.txt" becomes "notes.txt.acp".
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed);
        page->OnSavePresents();
        auto* chooser = page->findChild<QFileDialog*>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
        emit chooser->fileSelected(dir.filePath(QLatin1String(row.typed)));
        chooser->reject();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QLatin1String(row.written))));
        // Deferred deletes are flushed so the rejected chooser is gone and findChild returns the
        // next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    converter->actions() = {frame(QStringLiteral("C"), 5)};
    // The list was replaced behind the model's back, so it is reloaded before the preset is loaded
    // over it.
    page->model()->reload();
    EXPECT_TRUE(page->loadPresents(dir.filePath(QStringLiteral("mine.acp"))));
    EXPECT_EQ(names(converter->actions()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(page->model()->rowCount(), 2);
    // A file that is no preset leaves the list as it was.
    EXPECT_FALSE(page->loadPresents(dir.filePath(QStringLiteral("missing.acp"))));
    EXPECT_EQ(page->model()->rowCount(), 2);
}

// Codes 0 to 4 have pictures; -1 and 5 do not. 16 logical pixels at ratio 2.0 give a 32 × 32
// pixmap, cached per code and frame, and the five pictures differ from one another.
TEST(StatusIcons, EveryStatusHasItsPictureAndTheTurningOneMoves)
{
    const struct {
        int code;
        bool drawn;
    } table[] = {{-1, false}, {0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    QList<QImage> pictures;
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        const QPixmap icon = ui::statusIcon(row.code, 0, 16, 2.0);
        EXPECT_EQ(!icon.isNull(), row.drawn);
        if (!row.drawn)
            continue;
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(icon.devicePixelRatio(), 2.0);
        // Made once and shared by every row.
        EXPECT_EQ(ui::statusIcon(row.code, 0, 16, 2.0).cacheKey(), icon.cacheKey());
        const QImage image = icon.toImage();
        EXPECT_FALSE(pictures.contains(image));
        pictures << image;
    }
    // The turning picture differs from frame to frame and comes round again.
    EXPECT_NE(ui::statusIcon(0, 0).toImage(), ui::statusIcon(0, 1).toImage());
    // Frame number kStatusSpinnerFrames wraps round to frame 0 and returns the cached pixmap.
    EXPECT_EQ(ui::statusIcon(0, ui::kStatusSpinnerFrames).cacheKey(), ui::statusIcon(0, 0).cacheKey());
    // The others have one frame.
    EXPECT_EQ(ui::statusIcon(1, 3).cacheKey(), ui::statusIcon(1, 0).cacheKey());
}
