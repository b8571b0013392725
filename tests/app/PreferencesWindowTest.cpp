// The preferences window writes every key as its control changes, and
// "Restore settings to default?" resets the conversion settings on Restore only.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/PreferencesWindow.h"
#include "app/QuickTipsWindow.h"
#include "convert/Settings.h"
#include "library/LibraryPreferences.h"

using namespace qrv;
using app::PreferencesWindow;

namespace {

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferencesStore>();
        settings = std::make_unique<Settings>(store);
        // The alert controller gets the raw store pointer, while the fixture's shared_ptr keeps
        // the store alive for the whole test; the fields are destroyed in reverse order, so the
        // store outlives the controller.
        alerts = std::make_shared<qrvtest::ScriptedAlertController>(store.get());
        // Installs the scripted controller process-wide before the window exists, so the window's
        // confirmation prompt is answered from the script instead of opening a dialog.
        AlertController::setController(alerts);
        window = std::make_unique<PreferencesWindow>(*settings);
        window->show();
        // Waits until the window is mapped, so that isVisible checks and simulated mouse clicks
        // reach real, laid-out widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is destroyed while the scripted controller is still installed; the global is
        // cleared only afterwards, so the next test never sees this test's script.
        window.reset();
        AlertController::setController(nullptr);
    }
    template <typename T> T* control(const char* name)
    {
        // Searches every descendant by objectName; a missing control fails the test with its name
        // in the message, and the test goes on with nullptr.
        T* c = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Picks the entry with `data` as a user does (activated is what writes).
    void choose(QComboBox* combo, int data)
    {
        // findData gives -1 when no entry carries `data`; the ASSERT then returns from this helper
        // only, not from the calling test.
        const int i = combo->findData(data);
        ASSERT_GE(i, 0);
        combo->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is sent by hand, as a real
        // pick from the list would send it.
        emit combo->activated(i);
    }

    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts;
    std::unique_ptr<PreferencesWindow> window;
};

} // namespace

// The toolbar has exactly two actions, index 0 for the Library pane and index 1 for Output, and
// the window opens on Library; checking a control's visibility on each pane shows that the widget
// stack switched too, not only the reported pane.
TEST_F(PreferencesWindowTest, TheToolbarSwitchesPanes)
{
    auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("preferencesToolBar"));
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbar->actions().size(), 2);
    EXPECT_EQ(window->currentPane(), PreferencesWindow::LibraryPane);
    QTest::mouseClick(toolbar->widgetForAction(toolbar->actions().at(1)), Qt::LeftButton);
    EXPECT_EQ(window->currentPane(), PreferencesWindow::OutputPane);
    EXPECT_TRUE(control<QComboBox>("imageFileType")->isVisible());
    QTest::mouseClick(toolbar->widgetForAction(toolbar->actions().at(0)), Qt::LeftButton);
    EXPECT_EQ(window->currentPane(), PreferencesWindow::LibraryPane);
    EXPECT_TRUE(control<QCheckBox>("RestoreLastSession")->isVisible());
}

TEST_F(PreferencesWindowTest, LibraryControlsWriteTheirKeysAtOnce)
{
    // A new installation shows the defaults resource's values, the ones the
    // import itself reads.
    auto* restore = control<QCheckBox>("RestoreLastSession");
    auto* search = control<QCheckBox>("searchSubFolders");
    auto* depth = control<QSpinBox>("recursiveLevel");
    auto* fix = control<QCheckBox>("fixPNGImages");
    // Each control must match what LibraryPreferences reads from the store, and the literal checks
    // pin the defaults: both boxes checked, depth 3, PNG fix unchecked.
    EXPECT_EQ(restore->isChecked(), LibraryPreferences::restoreLastSession(*store));
    EXPECT_TRUE(restore->isChecked());
    EXPECT_EQ(search->isChecked(), LibraryPreferences::searchSubFolders(*store));
    EXPECT_TRUE(search->isChecked());
    EXPECT_EQ(depth->value(), LibraryPreferences::recursiveLevel(*store));
    EXPECT_EQ(depth->value(), 3);
    EXPECT_TRUE(depth->isEnabled());
    EXPECT_FALSE(fix->isChecked());

    // A click toggles the box and writes the key straight away, with no apply step.
    restore->click();
    EXPECT_EQ(store->value(QStringLiteral("RestoreLastSession")), QVariant(false));
    EXPECT_FALSE(LibraryPreferences::restoreLastSession(*store));
    fix->click();
    EXPECT_EQ(store->value(QStringLiteral("fixPNGImages")), QVariant(true));
    // A spin box writes on valueChanged, so setValue is enough here, unlike the combo boxes, which
    // write only on activated.
    depth->setValue(5);
    EXPECT_EQ(store->value(QStringLiteral("recursiveLevel")).toInt(), 5);
    search->click();
    EXPECT_EQ(store->value(QStringLiteral("searchSubFolders")), QVariant(false));
    EXPECT_FALSE(depth->isEnabled()); // the depth only counts with the sub-folder search
    EXPECT_FALSE(LibraryPreferences::searchSubFolders(*store));
    search->click();
    // Checking the search again enables the depth control again.
    EXPECT_TRUE(depth->isEnabled());

    // Keys missing from the store (an older version's file) show the defaults too.
    for (const char* key : {"RestoreLastSession", "searchSubFolders", "recursiveLevel", "fixPNGImages"})
        store->remove(QLatin1String(key));
    // load() re-reads the store into the controls; before it they still show the values set above,
    // after it they show the defaults for the removed keys.
    window->load();
    EXPECT_TRUE(restore->isChecked());
    EXPECT_TRUE(search->isChecked());
    EXPECT_EQ(depth->value(), 3);
    EXPECT_FALSE(fix->isChecked());
}

TEST_F(PreferencesWindowTest, OutputControlsWriteTheSettings)
{
    window->showPane(PreferencesWindow::OutputPane);
    // Output controls write through Settings; each result is read back from a Settings getter or
    // straight from the store key.
    choose(control<QComboBox>("imageFileType"), 1);
    EXPECT_EQ(settings->imageType(), 1);
    control<QSlider>("JPEGQuality")->setValue(90);
    // The slider's value reaches the store as a float, so 90 reads back as 90.0f.
    EXPECT_FLOAT_EQ(store->value(QStringLiteral("JPEGQuality")).toFloat(), 90.0f);
    choose(control<QComboBox>("tiffBits"), 16);
    choose(control<QComboBox>("tiffCompression"), 32773);
    choose(control<QComboBox>("tiffByteOrder"), 16384);
    // All three TIFF combos write into one map, each under its own key.
    const QVariantMap tiff = settings->TIFFOptions();
    EXPECT_EQ(tiff.value(QLatin1String(kTIFFBitsKey)).toInt(), 16);
    EXPECT_EQ(tiff.value(QLatin1String(kTIFFCompressionKey)).toInt(), 32773);
    EXPECT_EQ(tiff.value(QLatin1String(kTIFFByteOrderKey)).toInt(), 16384);
    control<QSpinBox>("width")->setValue(1600);
    EXPECT_EQ(settings->width(), 1600);
    control<QCheckBox>("skipSmallerImages")->click();
    EXPECT_TRUE(settings->skipSmallerImages());

    auto* templ = control<QLineEdit>("fileTemplate");
    EXPECT_FALSE(templ->isEnabled()); // only for the template rule
    choose(control<QComboBox>("filenameRule"), 2);
    EXPECT_EQ(settings->filenameRule(), 2);
    EXPECT_TRUE(templ->isEnabled());
    // Clearing first makes the expected value exactly the typed text, whatever the template held
    // before; keyClicks types "Trip" one character at a time.
    templ->clear();
    QTest::keyClicks(templ, QStringLiteral("Trip"));
    EXPECT_EQ(settings->fileTemplate(), QStringLiteral("Trip"));
}

TEST_F(PreferencesWindowTest, RestoreAsksAndResetsOnlyOnRestore)
{
    // The settings are changed behind the window's back, so load() is needed for the controls to
    // show 10 and 20 before the button is pressed.
    settings->setWidth(10);
    settings->setJPEGQualityPercent(20);
    window->load();
    auto* restore = control<QPushButton>("restoreDefaults");

    // answer() sets the reply to the next prompt; kAlternateReturn is the second button, Cancel.
    alerts->answer(AlertController::kAlternateReturn); // Cancel
    QTest::mouseClick(restore, Qt::LeftButton);
    // Exactly one prompt is recorded, with its message and the buttons in the order Restore,
    // Cancel; after Cancel the width is still 10.
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().at(0).message, QStringLiteral("Restore settings to default?"));
    EXPECT_EQ(alerts->prompts().at(0).buttons, (QStringList{QStringLiteral("Restore"), QStringLiteral("Cancel")}));
    EXPECT_EQ(settings->width(), 10);

    // kDefaultReturn is the first button, Restore: the width goes from 10 back to 1024, and the
    // store's JPEGQuality goes from 20 to 75.
    alerts->answer(AlertController::kDefaultReturn); // Restore
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(settings->width(), 1024);
    EXPECT_FLOAT_EQ(store->value(QStringLiteral("JPEGQuality")).toFloat(), 75.0f);
    // The controls show the restored values.
    EXPECT_EQ(control<QSpinBox>("width")->value(), 1024);
    EXPECT_EQ(control<QSlider>("JPEGQuality")->value(), 75);
}

// Runs without the fixture, on a bare window; the buttons have no object names, so they are found
// by their text.
TEST(QuickTipsWindow, StepsThroughIllustratedTips)
{
    app::QuickTipsWindow tips;
    tips.show();
    ASSERT_GE(tips.tipCount(), 3);
    EXPECT_EQ(tips.currentTip(), 0);
    QPushButton* next = nullptr;
    QPushButton* back = nullptr;
    for (QPushButton* b : tips.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Next"))
            next = b;
        if (b->text() == QLatin1String("Back"))
            back = b;
    }
    ASSERT_TRUE(next && back);
    // Back starts disabled on tip 0; tipCount - 1 clicks on Next reach the last tip, where Next is
    // disabled (with 3 tips, two clicks reach tip 2).
    EXPECT_FALSE(back->isEnabled());
    for (int i = 1; i < tips.tipCount(); ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(tips.currentTip(), tips.tipCount() - 1);
    EXPECT_FALSE(next->isEnabled());
    // Every tip has its picture.
    for (int i = 0; i < tips.tipCount(); ++i) {
        // showTip jumps straight to a tip; the tip passes when any visible label holds a non-null
        // pixmap.
        tips.showTip(i);
        bool picture = false;
        for (QLabel* l : tips.findChildren<QLabel*>())
            picture |= l->isVisible() && !l->pixmap().isNull();
        EXPECT_TRUE(picture) << "tip " << i;
    }
}
