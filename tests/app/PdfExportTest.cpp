// The PDF dialogs and the export driven through their widgets: the settings
// dialog writing its keys as the user edits, the password rule, the paper
// editor's add/remove/OK/Cancel, and a whole export from the main window's
// command to the written file and the message that follows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../pdf/PdfReadBack.h"
#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/PDFSettingsController.h"
#include "app/PaperDefineController.h"
#include "app/PdfExport.h"
#include "convert/Settings.h"
#include "pdf/PaperLists.h"
#include "pdf/PdfPreferences.h"
#include "platform/PreferencesStore.h"

using namespace qrv;
using namespace qrv::app;
using qrvtest::ScriptedAlertController;

namespace {

// Sets the name, the size and one margin for all four sides; every other field keeps PrintPaper's
// defaults.
PrintPaper makePaper(const QString& name, double w, double h, double margin)
{
    PrintPaper p;
    p.name = name;
    p.width = w;
    p.height = h;
    p.left = p.top = p.right = p.bottom = margin;
    return p;
}

// Runs `act` on the dialog of type T once it is the application's modal
// window (its exec() has started), looking again until it is.
template <class T> void whenModal(std::function<void(T*)> act, int attempts = 200)
{
    // exec() blocks, so this must be scheduled before the call that opens the dialog. It checks
    // every 10 ms. The default of 200 attempts gives up after about two seconds.
    QTimer::singleShot(10, qApp, [act, attempts] {
        // qobject_cast yields null both when no modal window is up and when it is of another type,
        // so either case retries.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            act(dialog);
        else if (attempts > 0)
            whenModal<T>(act, attempts - 1);
        else if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Never stay stuck in a dialog the test did not expect.
            ADD_FAILURE() << "unexpected modal window " << other->metaObject()->className();
            // Rejecting the stray dialog ends its exec(), so the test fails instead of hanging.
            other->done(QDialog::Rejected);
        } else {
            ADD_FAILURE() << "the expected dialog never showed";
        }
    });
}

// The store is a plain member, so every test starts from empty preferences. The scripted alerts
// get a pointer to the same store.
class PdfDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        alerts = std::make_shared<ScriptedAlertController>(&store);
        AlertController::setController(alerts);
    }
    void TearDown() override { AlertController::setController(nullptr); }

    // Reads a preference by its C-string key name.
    QVariant stored(const char* key) const { return store.value(QLatin1String(key)); }

    MemoryPreferencesStore store;
    std::shared_ptr<ScriptedAlertController> alerts;
};

TEST_F(PdfDialogs, PaperMenuShowsTheModelsEntriesWithRealSeparatorsAndStoresTheChosenPaper)
{
    const PrintPaper mine = makePaper(QStringLiteral("Postcard"), 4, 6, 0.1);
    setUserDefinedPapers(store, {mine});
    PDFSettingsController dialog(store, nullptr);
    QComboBox* menu = dialog.paperMenu();

    const QList<PrintPaper> builtIn = builtInPapers();
    ASSERT_FALSE(builtIn.isEmpty());
    // Built-in papers, separator, the user's paper, separator, "Custom Sizes...".
    ASSERT_EQ(menu->count(), builtIn.size() + 4);
    // QComboBox::insertSeparator marks its items with "separator" under AccessibleDescriptionRole.
    // That marking tells a real separator from an item that only looks like one.
    auto isSeparator = [&](int i) {
        return menu->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    };
    for (int i = 0; i < builtIn.size(); ++i) {
        EXPECT_EQ(menu->itemText(i), builtIn[i].name);
        EXPECT_FALSE(isSeparator(i));
    }
    EXPECT_TRUE(isSeparator(int(builtIn.size())));
    EXPECT_EQ(menu->itemText(int(builtIn.size()) + 1), QStringLiteral("Postcard"));
    EXPECT_TRUE(isSeparator(int(builtIn.size()) + 2));
    EXPECT_EQ(menu->itemText(menu->count() - 1), QStringLiteral("Custom Sizes..."));

    // Nothing stored yet: the first built-in paper is chosen and stored.
    EXPECT_EQ(menu->currentIndex(), 0);
    // Building the dialog alone stores the first built-in paper, since the store held none.
    EXPECT_EQ(storedCurrentPaper(store)->uid, builtIn[0].uid);

    // Choosing a paper writes it as current at once, and the size label follows, two decimals
    // each: 4 by 6 gives "4.00 x 6.00 inches".
    menu->setCurrentIndex(int(builtIn.size()) + 1);
    EXPECT_EQ(storedCurrentPaper(store)->uid, mine.uid);
    EXPECT_EQ(dialog.sizeLabel()->text(), QStringLiteral("4.00 x 6.00 inches"));
    EXPECT_EQ(dialog.sizeString(), QStringLiteral("4.00 x 6.00 inches"));

    // A new dialog selects the stored paper.
    PDFSettingsController again(store, nullptr);
    EXPECT_EQ(again.paperMenu()->currentText(), QStringLiteral("Postcard"));
}

TEST_F(PdfDialogs, ControlsWriteTheirKeysAtOnceAndKeepThemWhenCancelled)
{
    // Stored before the dialog is built, because the radio buttons are set from the store when it
    // is constructed.
    store.setValue(QLatin1String(kPdfOrientationPortraitKey), false);
    {
        PDFSettingsController dialog(store, nullptr);
        dialog.show();
        // Set up from the stored orientation; the defaults written when absent.
        EXPECT_TRUE(dialog.landscapeButton()->isChecked());
        EXPECT_FALSE(dialog.portraitButton()->isChecked());
        // Absent keys get their defaults written: scale mode 1, which checks the Fit button, and
        // auto-rotate on.
        EXPECT_EQ(stored(kPdfImageScaleModeKey).toInt(), 1);
        EXPECT_TRUE(stored(kPdfImageAutoRotateKey).toBool());
        EXPECT_TRUE(dialog.fitButton()->isChecked());

        QTest::mouseClick(dialog.portraitButton(), Qt::LeftButton);
        EXPECT_TRUE(stored(kPdfOrientationPortraitKey).toBool());
        EXPECT_TRUE(dialog.portraitButton()->isChecked());
        EXPECT_FALSE(dialog.landscapeButton()->isChecked());
        QTest::mouseClick(dialog.landscapeButton(), Qt::LeftButton);
        EXPECT_FALSE(stored(kPdfOrientationPortraitKey).toBool());
        EXPECT_FALSE(dialog.portraitButton()->isChecked());

        // Each control writes its key as soon as it changes; Fill is scale mode 0.
        dialog.fillButton()->click();
        EXPECT_EQ(stored(kPdfImageScaleModeKey).toInt(), 0);
        dialog.autoRotateBox()->click();
        EXPECT_FALSE(stored(kPdfImageAutoRotateKey).toBool());
        QTest::keyClicks(dialog.titleField(), QStringLiteral("Holiday"));
        QTest::keyClicks(dialog.keywordsField(), QStringLiteral("sea, sun"));
        // Cleared first, so the stored author is exactly the typed text.
        dialog.authorField()->clear();
        QTest::keyClicks(dialog.authorField(), QStringLiteral("Ann"));
        // The password field stays disabled until Encrypt is checked. It then hides what is typed.
        EXPECT_FALSE(dialog.passwordField()->isEnabled());
        dialog.encryptBox()->click();
        EXPECT_TRUE(dialog.passwordField()->isEnabled());
        EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog.passwordField(), QStringLiteral("secret"));
        dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
        // The block's end destroys the cancelled dialog, so the checks below read only what it
        // left in the store.
        EXPECT_FALSE(dialog.result());
    }
    EXPECT_EQ(stored(kPdfMetaTitleKey).toString(), QStringLiteral("Holiday"));
    EXPECT_EQ(stored(kPdfMetaKeywordsKey).toString(), QStringLiteral("sea, sun"));
    EXPECT_EQ(stored(kPdfMetaAuthorKey).toString(), QStringLiteral("Ann"));
    EXPECT_TRUE(stored(kPdfMetaEncryptedKey).toBool());
    // The password waits for OK.
    EXPECT_FALSE(store.contains(QLatin1String(kPdfPasswordKey)));

    PDFSettingsController again(store, nullptr);
    EXPECT_TRUE(again.fillButton()->isChecked());
    EXPECT_FALSE(again.autoRotateBox()->isChecked());
    EXPECT_EQ(again.titleField()->text(), QStringLiteral("Holiday"));
    EXPECT_TRUE(again.encryptBox()->isChecked());
}

// Fields in order: the test name, whether encryption is stored on, the two password fields, and
// whether OK must refuse them.
struct PasswordCase {
    const char* name;
    bool encrypted;
    const char* password;
    const char* confirmed;
    bool refused;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

// Uses the PdfDialogs fixture (a fresh store and the scripted alerts), with one PasswordCase per
// instantiation.
class PdfPasswordRule : public PdfDialogs, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PdfPasswordRule, OkRefusesUnusablePasswordsOnTheMetaTab)
{
    const PasswordCase& c = GetParam();
    // Stored before construction so the Encrypt box starts in the case's state.
    store.setValue(QLatin1String(kPdfMetaEncryptedKey), c.encrypted);
    PDFSettingsController dialog(store, nullptr);
    int asked = 0;
    // Counts the calls and returns a fixed path, so no save panel opens. A refused OK must never
    // reach it.
    dialog.setSaveFileChooser([&](QWidget*) {
        ++asked;
        return QStringLiteral("/tmp/out.pdf");
    });
    // Start on the first tab; on refusal the test checks that the tab named "meta" is current.
    dialog.tabs()->setCurrentIndex(0);
    dialog.setPassword(QString::fromUtf8(c.password));
    dialog.setPasswordConfirmed(QString::fromUtf8(c.confirmed));
    dialog.show();
    dialog.OnOK();

    if (c.refused) {
        ASSERT_EQ(alerts->prompts().size(), 1);
        EXPECT_EQ(alerts->prompts()[0].message, QStringLiteral("Invalid Password!"));
        EXPECT_EQ(alerts->prompts()[0].buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(dialog.tabs()->currentWidget()->objectName(), QStringLiteral("meta"));
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.result());
        EXPECT_FALSE(store.contains(QLatin1String(kPdfPasswordKey)));
    } else {
        EXPECT_TRUE(alerts->prompts().isEmpty());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(dialog.result());
        EXPECT_EQ(dialog.file(), QStringLiteral("/tmp/out.pdf"));
        EXPECT_FALSE(dialog.isVisible());
        // The password is written only when encryption is on. With it off, even mismatched fields
        // are accepted and not stored.
        EXPECT_EQ(store.contains(QLatin1String(kPdfPasswordKey)), c.encrypted);
    }
}

// Mismatched, empty and all-space passwords are refused while encrypting. A match passes, and so
// does anything with encryption off.
INSTANTIATE_TEST_SUITE_P(Cases, PdfPasswordRule,
                         ::testing::Values(PasswordCase{"Mismatch", true, "secret", "secrets", true},
                                           PasswordCase{"Empty", true, "", "", true},
                                           PasswordCase{"OnlySpaces", true, "   ", "   ", true},
                                           PasswordCase{"Match", true, "secret", "secret", false},
                                           PasswordCase{"OffMismatch", false, "a", "b", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty string from the chooser counts as a cancelled save panel: the dialog stays open and
// unaccepted. In EditSettings mode OK never asks for a file.
TEST_F(PdfDialogs, CancelledSaveDialogKeepsTheSettingsOpenAndEditingSkipsIt)
{
    int asked = 0;
    {
        PDFSettingsController dialog(store, nullptr);
        dialog.setSaveFileChooser([&](QWidget*) {
            ++asked;
            return QString();
        });
        dialog.show();
        dialog.OnOK();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.result());
    }
    PDFSettingsController editing(store, nullptr, PDFSettingsController::Purpose::EditSettings);
    editing.setSaveFileChooser([&](QWidget*) {
        ++asked;
        return QString();
    });
    editing.show();
    editing.OnOK();
    // Still 1: the editing dialog accepted without calling its chooser.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editing.result());
    EXPECT_FALSE(editing.isVisible());
}

TEST_F(PdfDialogs, CustomSizesOpensTheEditorThenTheMenuIsBuiltAgain)
{
    PDFSettingsController dialog(store, nullptr);
    const PrintPaper current = *storedCurrentPaper(store);
    QComboBox* menu = dialog.paperMenu();
    const int before = menu->count();

    bool edited = false;
    // Scheduled first, because choosing "Custom Sizes..." opens the paper editor modally and
    // setCurrentIndex returns only after it closes.
    whenModal<PaperDefineController>([&](PaperDefineController* editor) {
        edited = true;
        editor->addButton()->click();
        editor->widthField()->setValue(5.5);
        editor->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    menu->setCurrentIndex(menu->count() - 1); // "Custom Sizes..."
    // Waits up to ten seconds for the editor to have run and the rebuilt menu to hold two entries
    // more than before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited && menu->count() == before + 2; }, 10000));

    // The new paper (a copy of the current one's measures, 5.5 wide) is the
    // current paper and selected in the rebuilt menu.
    EXPECT_EQ(menu->currentText(), QStringLiteral("Unknown"));
    const PrintPaper now = *storedCurrentPaper(store);
    EXPECT_NE(now.uid, current.uid);
    EXPECT_FLOAT_EQ(float(now.width), 5.5f);
    EXPECT_FLOAT_EQ(float(now.height), float(current.height));
    EXPECT_EQ(dialog.sizeLabel()->text(), sizeString(now));
}

// The editor's edits stay in its table until OK. Cancel leaves the stored papers and the current
// paper as they were.
TEST_F(PdfDialogs, PaperEditorAddsRemovesRenamesAndStoresOnlyOnOk)
{
    const PrintPaper a = makePaper(QStringLiteral("A"), 4, 6, 0.25);
    const PrintPaper b = makePaper(QStringLiteral("B"), 5, 7, 0.5);
    setUserDefinedPapers(store, {a, b});
    setCurrentPaper(store, b);

    {
        PaperDefineController editor(store);
        QTableWidget* table = editor.table();
        ASSERT_EQ(table->rowCount(), 2);
        // The first row is selected on opening, so the fields show A's measures.
        EXPECT_EQ(table->currentRow(), 0);
        EXPECT_DOUBLE_EQ(editor.widthField()->value(), 4.0);

        // The new row copies the stored current paper (B: 5 by 7, margin 0.5), not the selected
        // row A.
        editor.addButton()->click();
        ASSERT_EQ(table->rowCount(), 3);
        EXPECT_EQ(table->currentRow(), 2);
        EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Unknown"));
        // The measures of the current paper.
        EXPECT_DOUBLE_EQ(editor.widthField()->value(), 5.0);
        EXPECT_DOUBLE_EQ(editor.heightField()->value(), 7.0);
        EXPECT_DOUBLE_EQ(editor.leftField()->value(), 0.5);
        // Edits to the fields and the name cell go into the selected row's paper at once.
        editor.heightField()->setValue(9.25);
        table->item(2, 0)->setText(QStringLiteral("Tall"));
        EXPECT_EQ(editor.paper()->name, QStringLiteral("Tall"));
        EXPECT_DOUBLE_EQ(editor.paper()->height, 9.25);

        // Remove "B" (row 1): row 0 is selected then.
        table->setCurrentCell(1, 0);
        EXPECT_EQ(editor.paper()->name, QStringLiteral("B"));
        // Removing row 1 selects row 0, the row above.
        editor.removeButton()->click();
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->currentRow(), 0);
        EXPECT_EQ(editor.paper()->name, QStringLiteral("A"));
        // Removing the first row leaves nothing selected, the fields off.
        editor.removeButton()->click();
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(editor.paper(), nullptr);
        EXPECT_FALSE(editor.widthField()->isEnabled());
        EXPECT_FALSE(editor.removeButton()->isEnabled());

        // Cancel: nothing reaches the store.
        editor.buttons()->button(QDialogButtonBox::Cancel)->click();
    }
    // After Cancel, the store still holds A and B, with B current.
    ASSERT_EQ(userDefinedPapers(store).size(), 2);
    EXPECT_EQ(storedCurrentPaper(store)->uid, b.uid);

    PaperDefineController editor(store);
    editor.addButton()->click();
    editor.table()->item(2, 0)->setText(QStringLiteral("Square"));
    editor.widthField()->setValue(8);
    editor.heightField()->setValue(8);
    editor.buttons()->button(QDialogButtonBox::Ok)->click();
    const QList<PrintPaper> saved = userDefinedPapers(store);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].name, QStringLiteral("A"));
    EXPECT_EQ(saved[2].name, QStringLiteral("Square"));
    EXPECT_DOUBLE_EQ(saved[2].width, 8.0);
    // OK stores all three papers in table order and makes the added one current.
    EXPECT_EQ(storedCurrentPaper(store)->uid, saved[2].uid);
}

// The whole export, from the window's command on: fixtures written here, the
// shared settings' store (the window's) cleared of PDF choices first.
class PdfExportFlow : public ::testing::Test {
protected:
    // Settings::settings() is shared by every test, so the PDF keys earlier tests may have written
    // are removed first. The library is two PNGs, 200×300 blue and 300×200 red, with an unreadable
    // "broken.jpg" between them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PreferencesStore& shared = Settings::settings().defaults();
        for (const char* key : {kPdfMetaEncryptedKey, kPdfPasswordKey, kPdfCurrentPaperKey, kUserDefinedPapersKey})
            shared.remove(QLatin1String(key));
        alerts = std::make_shared<ScriptedAlertController>();
        AlertController::setController(alerts);
        for (int i = 0; i < 2; ++i) {
            QImage image(i ? 300 : 200, i ? 200 : 300, QImage::Format_RGB32);
            image.fill(i ? Qt::red : Qt::blue);
            const QString path = dir.filePath(QStringLiteral("photo %1.png").arg(i));
            ASSERT_TRUE(image.save(path));
            files << path;
        }
        QFile broken(dir.filePath(QStringLiteral("broken.jpg")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image at all");
        broken.close();
        // Inserted at index 1, giving the order: photo 0, broken, photo 1. That is three pages,
        // one of them empty.
        files.insert(1, broken.fileName());
    }
    void TearDown() override { AlertController::setController(nullptr); }

    QTemporaryDir dir;
    QStringList files;
    std::shared_ptr<ScriptedAlertController> alerts;
};

TEST_F(PdfExportFlow, ExportCommandWritesTheLibraryAsPagesAndOffersToViewIt)
{
    // The window uses the shared settings cleared in SetUp, not a private store.
    MainWindow window(Settings::settings());
    window.setLibraryPathsProvider([this] { return files; });
    QAction* exportAction = window.action(MainWindow::ExportPDF);
    EXPECT_EQ(exportAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(exportAction->isEnabled()); // an empty library
    window.showHome(false);
    ASSERT_TRUE(exportAction->isEnabled());

    PdfExport* pdf = window.pdfExport();
    const QString dest = dir.filePath(QStringLiteral("Album ä.pdf"));
    // Stands in for the save panel and the viewer, so the export runs without a person and records
    // what it would open.
    pdf->setSaveFileChooser([&](QWidget*) { return dest; });
    QStringList opened;
    pdf->setFileOpener([&](const QString& path) { opened << path; });
    // Scripted before the export, because the success question comes at the end of the worker,
    // with no chance to answer in between.
    alerts->answer(AlertController::kDefaultReturn); // "View"
    QSignalSpy finished(pdf, &PdfExport::exportFinished);

    bool confirmed = false;
    // Scheduled before trigger(), because the settings dialog's exec() blocks until OK is clicked.
    whenModal<PDFSettingsController>([&](PDFSettingsController* dialog) {
        confirmed = true;
        EXPECT_EQ(dialog->parentWidget(), &window);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    exportAction->trigger();
    // Once trigger() returns, the dialog has been confirmed and the worker started.
    ASSERT_TRUE(confirmed);
    // The dialog confirmed, the worker runs behind the busy sheet.
    ASSERT_NE(pdf->busySheet(), nullptr);
    EXPECT_TRUE(pdf->busySheet()->isVisible());
    EXPECT_EQ(pdf->busySheet()->windowModality(), Qt::WindowModal);
    // The signal may already have fired before the spy waits. In that case the count is 1 and no
    // wait is needed.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    EXPECT_EQ(pdf->busySheet(), nullptr);
    EXPECT_FALSE(pdf->isRunning());

    ASSERT_EQ(alerts->prompts().size(), 1);
    const AlertPrompt& p = alerts->prompts()[0];
    EXPECT_EQ(p.title, QStringLiteral("Success!"));
    EXPECT_TRUE(p.message.startsWith(
        QStringLiteral("The PDF file has been successfully created, would you like to view it now?")));
    // The broken file gives the one empty page.
    EXPECT_TRUE(p.message.contains(QStringLiteral("1 page is empty"))) << p.message.toStdString();
    EXPECT_EQ(p.buttons, (QStringList{QStringLiteral("View"), QStringLiteral("No")}));
    // The scripted "View" answer opens the written file, exactly once.
    EXPECT_EQ(opened, QStringList{dest});

    qrvtest::PdfReadBack pdfFile(dest);
    // PdfReadBack reads back the written file; one page per library item, the empty one included.
    EXPECT_EQ(pdfFile.pages.size(), 3u);
}

TEST_F(PdfExportFlow, UnwritableDestinationReportsFailureAndLeavesNoFile)
{
    QWidget window;
    // Built directly with a plain parent widget, and exportTo() skips the settings dialog.
    PdfExport pdf(Settings::settings().defaults(), &window, [this] { return files; });
    QStringList opened;
    pdf.setFileOpener([&](const QString& path) { opened << path; });
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
    // Inside a plain file; over a folder.
    const QStringList targets = {dir.filePath(QStringLiteral("plain/out.pdf")),
                                 dir.filePath(QStringLiteral("taken.pdf"))};
    for (const QString& dest : targets) {
        SCOPED_TRACE(dest.toStdString());
        // The listing includes hidden entries, so a leftover temporary file would also break the
        // comparison after the export.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const qsizetype prompts = alerts->prompts().size();
        QSignalSpy finished(&pdf, &PdfExport::exportFinished);
        // One target lies inside a plain file and the other is an existing folder; neither can be
        // written.
        pdf.exportTo(dest);
        ASSERT_TRUE(finished.wait(60000));
        ASSERT_EQ(alerts->prompts().size(), prompts + 1);
        const AlertPrompt& p = alerts->prompts().last();
        EXPECT_EQ(p.title, QStringLiteral("Failed to write PDF file!"));
        EXPECT_EQ(p.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_FALSE(p.message.isEmpty());
        // The outcome carried by exportFinished reports failure as well as the alert.
        EXPECT_FALSE(finished[0][0].value<PdfExport::Outcome>().result);
        // Nothing half-written beside the fixtures.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
    // A failed export never offers to open anything.
    EXPECT_TRUE(opened.isEmpty());
}

// The base question stands alone for zero empty pages; one empty page adds the singular sentence
// and two the plural.
TEST(PdfExportText, SuccessTextCountsEmptyPages)
{
    const QString base = QStringLiteral("The PDF file has been successfully created, would you like to view it now?");
    EXPECT_EQ(PdfExport::successText(0), base);
    EXPECT_TRUE(
        PdfExport::successText(1).endsWith(QStringLiteral("1 page is empty: its file could not be read as an image.")));
    EXPECT_TRUE(PdfExport::successText(2).endsWith(
        QStringLiteral("2 pages are empty: their files could not be read as images.")));
}

} // namespace
