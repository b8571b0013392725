// The watermark editor driven as a user would: the tag menu's insertion
// rules, the sample line, the "New..." defaults, Cancel leaving the library,
// the definition and the folder as they were, Save writing what the file
// reader reads back, and the preview drawn off the main thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "EditorTestSupport.h"
#include "app/DefinitionEditors.h"
#include "app/WatermarkEditor.h"
#include "convert/DataFile.h"
#include "ui/AnchorGrid.h"
#include "ui/ColorSwatch.h"
#include "ui/ImagePreview.h"
#include "ui/PreviewRenderer.h"
#include "ui/ShadowEditor.h"

using namespace qrv;
using app::WatermarkEditor;

namespace {

// Fixture for the watermark editor tests; its helpers build on what the EditorTest base supplies,
// such as saveWatermark, whenShown, filesIn, availableWatermarks and home.
class WatermarkEditorTest : public qrvtest::EditorTest {
protected:
    // A definition saved into the library, as the program keeps them.
    std::shared_ptr<WatermarkWrapper> savedDefinition()
    {
        // These values differ from the defaults that the "New..." test checks (90 opacity, bottom
        // left). That lets the cancel tests tell an untouched definition apart from one reset to
        // the defaults.
        auto w = WatermarkEditor::newWatermark();
        w->setName(QStringLiteral("Signature"));
        w->textMark()->text = QStringLiteral("© me");
        w->textMark()->opacity = 50;
        w->textMark()->position = PositionTopCenter;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(saveWatermark(w));
        // The same shared pointer the library holds is returned, so later tests can compare
        // library entries to it by identity.
        return w;
    }

    // A missing or unreadable file yields an empty array; callers assert it is non-empty so that
    // two failed reads cannot compare equal.
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Finds a tag entry by its visible title, which is not the tag it inserts (e.g. "Camera Model"
    // inserts "<Model>"); nullptr when no entry has that title.
    static QAction* tagAction(WatermarkEditor& editor, const QString& title)
    {
        for (QAction* a : editor.tagMenu()->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    }
};

TEST_F(WatermarkEditorTest, TheTagMenuInsertsAtTheSelectionOrCaretOrInFront)
{
    // One user action on the pattern field: the text and the caret or selection before choosing a
    // menu entry, and the text and caret expected after.
    struct Case {
        const char* what;
        QString text;
        bool editing; // the field has the focus
        int start;
        // start and length follow QLineEdit's selection: "a-b-c" with start 1 and length 3 selects
        // "-b-".
        int length; // 0: a caret at `start`
        const char* title;
        QString expected;
        // Expected cursor position: the insertion point plus the tag's length. For "Shot on
        // camera" with the caret at 8, "<Model>" adds 7, giving 15.
        int caret;
    };
    // In "field not being edited" the caret sits at 3, but the focus is elsewhere, so "<Filename>"
    // goes in front and the caret ends at 10. In the emoji case the caret at 3 is the end of "📷 ",
    // so "<Maker>" lands at the end with the caret at 10.
    const Case cases[] = {
        {"caret in the middle", QStringLiteral("Shot on  camera"), true, 8, 0, "Camera Model",
         QStringLiteral("Shot on <Model> camera"), 15},
        {"whole text selected", QStringLiteral("anything"), true, 0, 8, "ISO", QStringLiteral("<ISO>"), 5},
        {"part selected", QStringLiteral("a-b-c"), true, 1, 3, "Height", QStringLiteral("a<Height>c"), 9},
        {"caret at the start", QStringLiteral("x"), true, 0, 0, "Width", QStringLiteral("<Width>x"), 7},
        {"caret at the end", QStringLiteral("ISO "), true, 4, 0, "ISO", QStringLiteral("ISO <ISO>"), 9},
        {"empty field", QString(), true, 0, 0, "Lens Model", QStringLiteral("<LensModel>"), 11},
        {"field not being edited", QStringLiteral("by me"), false, 3, 0, "FileName", QStringLiteral("<Filename>by me"),
         10},
        // Positions count UTF-16 units: the camera emoji is two.
        {"after a character outside the BMP", QStringLiteral("📷 "), true, 3, 0, "Camera Maker",
         QStringLiteral("📷 <Maker>"), 10},
    };
    // The 64×48 white image is the sample picture the editor is given.
    WatermarkEditor editor(nullptr, qrvtest::plainImage(64, 48, Qt::white));
    // The window must be active before focus can be given and checked, so the loop's hasFocus
    // assertions have a meaning.
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QLineEdit* field = editor.patternField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own text; setText also clears any selection left by the
        // previous case.
        field->setText(c.text);
        if (c.editing) {
            field->setFocus();
            if (c.length > 0)
                field->setSelection(c.start, c.length);
            else
                field->setCursorPosition(c.start);
        } else {
            // The caret is placed first and then the focus moves to the name field, so the pattern
            // field keeps a caret but is not being edited.
            field->setCursorPosition(c.start);
            editor.nameField()->setFocus();
        }
        // Guards the case's premise; a wrong focus would test the other insertion rule.
        ASSERT_EQ(field->hasFocus(), c.editing);
        QAction* action = tagAction(editor, QString::fromUtf8(c.title));
        ASSERT_NE(action, nullptr);
        // trigger() runs the action's handler at once, so the results can be checked on the next
        // line.
        action->trigger();
        EXPECT_EQ(field->text(), c.expected);
        EXPECT_EQ(field->cursorPosition(), c.caret);
        // An inserted tag replaces any selection and leaves none behind.
        EXPECT_FALSE(field->hasSelectedText());
        // The field edits the definition the editor holds, not only its own text.
        EXPECT_EQ(editor.watermark()->textMark()->text, c.expected);
        // The sample line must follow every edit to the pattern.
        EXPECT_EQ(editor.sampleLine()->text(), editor.sampleText());
    }
    // The menu offers every tag in its groups.
    QStringList titles;
    // Separators are written as "-" so that the group boundaries are part of the compared string.
    for (QAction* a : editor.tagMenu()->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Three groups in a fixed order: file facts, exposure values, and camera maker and model.
    EXPECT_EQ(titles.join(QLatin1Char('|')),
              QStringLiteral("FileName|Creation Date|Creation Time|Width|Height|-|Exposure Time|Focal Number|"
                             "Focal Length|ISO|Lens Model|-|Camera Maker|Camera Model|Device Software Version"));
}

TEST_F(WatermarkEditorTest, TheSampleLineFillsTheTypedPatternWithSampleValues)
{
    WatermarkEditor editor(nullptr, qrvtest::plainImage(64, 48, Qt::white));
    QLineEdit* field = editor.patternField();
    // Ctrl+A selects the default "Created by" so that the typed pattern replaces it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("<Maker> <Model>, ISO <ISO>"));
    EXPECT_EQ(editor.watermark()->textMark()->text, QStringLiteral("<Maker> <Model>, ISO <ISO>"));
    // Both <Maker> and <Model> contribute "Nikon", which explains the doubled word.
    EXPECT_EQ(editor.sampleLine()->text(), QStringLiteral("Nikon Nikon D700, ISO 200"));
}

TEST_F(WatermarkEditorTest, ANewWatermarkStartsWithTheDefaultsAndCancelLeavesLibraryAndFolderAlone)
{
    const QString folder = DefinitionFolders::WatermarksDirectory();
    const auto existing = savedDefinition();
    // Exactly one file before the edit, so an extra file written on Cancel would be noticed.
    const QStringList filesBefore = filesIn(folder);
    ASSERT_EQ(filesBefore.size(), 1);

    // A shown parent is passed in, and the check at 148 expects the editor to be modal.
    QWidget parent;
    parent.show();
    bool checked = false;
    // Registered before editWatermark is called; the callback plays the user, and its Cancel click
    // is what ends the dialog.
    whenShown<WatermarkEditor>([&](WatermarkEditor* e) {
        EXPECT_TRUE(e->isModal());
        EXPECT_EQ(e->nameField()->text(), QStringLiteral("New Watermark"));
        EXPECT_EQ(e->patternField()->text(), QStringLiteral("Created by"));
        EXPECT_TRUE(e->textSwitch()->isChecked());
        EXPECT_EQ(e->textAnchor()->position(), int(PositionBottomLeft));
        EXPECT_EQ(e->textOpacityField()->value(), 90.0);
        EXPECT_EQ(e->imageAnchor()->position(), int(PositionTopRight));
        EXPECT_EQ(e->imageScaleField()->value(), 100.0);
        EXPECT_EQ(e->imageOpacityField()->value(), 100.0);
        // Both fields are changed so that Cancel has an unsaved edit to discard.
        QTest::keyClicks(e->nameField(), QStringLiteral(" draft"));
        QTest::keyClicks(e->patternField(), QStringLiteral(" me"));
        // Records that the callback ran, so its expectations cannot be skipped silently.
        checked = true;
        e->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    // A cancelled edit returns no path.
    EXPECT_EQ(app::editWatermark(&parent, QString()), std::nullopt);
    EXPECT_TRUE(checked);
    ASSERT_EQ(availableWatermarks().size(), 1);
    // Still the same object, not a new or replaced entry.
    EXPECT_EQ(availableWatermarks().first(), existing);
    // No draft file appeared in the folder.
    EXPECT_EQ(filesIn(folder), filesBefore);
}

TEST_F(WatermarkEditorTest, CancellingAnEditLeavesTheDefinitionAndItsFileAsTheyWere)
{
    const auto definition = savedDefinition();
    const QString path = definition->filepath;
    const QByteArray bytes = bytesOf(path);
    // A non-empty snapshot, so the byte comparison at 190 means something.
    ASSERT_FALSE(bytes.isEmpty());

    whenShown<WatermarkEditor>([&](WatermarkEditor* e) {
        QTest::keyClicks(e->nameField(), QStringLiteral(" 2"));
        QTest::keyClicks(e->patternField(), QStringLiteral(" <ISO>"));
        // Edits span the text, the anchor, the opacity and the shadow, so every part of the
        // definition is exposed to Cancel.
        e->textAnchor()->button(PositionBottomRight)->click();
        e->textOpacityField()->setValue(20);
        e->shadowEditor()->opacityField()->setValue(80);
        e->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(app::editWatermark(nullptr, path), std::nullopt);
    // The library's own object keeps every value, which shows the editor changed only its copy.
    EXPECT_EQ(definition->name(), QStringLiteral("Signature"));
    EXPECT_EQ(definition->textMark()->text, QStringLiteral("© me"));
    EXPECT_EQ(definition->textMark()->position, int(PositionTopCenter));
    EXPECT_EQ(definition->textMark()->opacity, 50.0);
    // The shadow opacity, set to 80 in the editor, is still 0.
    EXPECT_EQ(definition->textMark()->shadow.opacity, 0.0f);
    // Byte for byte the same file: Cancel writes nothing.
    EXPECT_EQ(bytesOf(path), bytes);
    ASSERT_EQ(availableWatermarks().size(), 1);
    EXPECT_EQ(availableWatermarks().first(), definition);
}

TEST_F(WatermarkEditorTest, SaveWritesEveryEditedValueAndTheLibrarysDefinitionTakesThem)
{
    const auto definition = savedDefinition();
    const QString path = definition->filepath;
    // The stamp image is kept in the test's own home folder.
    const QString stamp = QDir(home.path()).filePath(QStringLiteral("stamp.png"));
    ASSERT_TRUE(qrvtest::plainImage(20, 10, Qt::blue).save(stamp));
    QFont font(QStringLiteral("DejaVu Serif"), 31);
    font.setBold(true);
    // Each chooser is replaced, so the font, colour and image buttons at 214, 215 and 225 get
    // these answers without opening a dialog.
    ui::choosers().font = [&](const QFont&, QWidget*) { return std::optional<QFont>(font); };
    ui::choosers().color = [](const QColor&, QWidget*, const QString&) {
        return std::optional<QColor>(QColor(200, 10, 20));
    };
    ui::choosers().imageFile = [&](QWidget*, const QString&) { return stamp; };

    whenShown<WatermarkEditor>([&](WatermarkEditor* e) {
        // Ctrl+A followed by typing replaces the name, and at 212 the pattern, rather than
        // appending to them.
        QTest::keyClick(e->nameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e->nameField(), QStringLiteral("Stamp"));
        QTest::keyClick(e->patternField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e->patternField(), QStringLiteral("ISO <ISO>"));
        e->fontButton()->click();
        e->colorSwatch()->click();
        // Index 1 of the unit box is stored as unit 1, which is checked at 252.
        e->textUnitField()->setCurrentIndex(1);
        e->textXOffsetField()->setValue(2.5);
        e->textYOffsetField()->setValue(4);
        e->textAnchor()->button(PositionMiddleRight)->click();
        e->textOpacityField()->setValue(75);
        e->shadowEditor()->opacityField()->setValue(40);
        e->shadowEditor()->angleField()->setValue(90);
        e->tabs()->setCurrentIndex(1);
        // The image part is switched off but still given an image; both the off state and the
        // image must survive the save.
        e->imageSwitch()->setChecked(false);
        e->chooseImageButton()->click();
        e->imageScaleField()->setValue(50);
        e->imageOpacityField()->setValue(60);
        e->imageAnchor()->button(PositionMiddleLeft)->click();
        e->imageXOffsetField()->setValue(7);
        e->buttons()->button(QDialogButtonBox::Save)->click();
    });
    // Editing an existing definition saves it to its own path.
    const std::optional<QString> saved = app::editWatermark(nullptr, path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, path);
    // The library keeps the same object and updates it in place rather than adding a second entry.
    EXPECT_EQ(app::findWatermark(*saved), definition);
    ASSERT_EQ(availableWatermarks().size(), 1);
    EXPECT_EQ(definition->name(), QStringLiteral("Stamp"));
    EXPECT_EQ(definition->textMark()->text, QStringLiteral("ISO <ISO>"));

    // What the file holds, read back by the program's own reader.
    const auto read = WatermarkWrapper::watermarkFromFile(path);
    ASSERT_NE(read, nullptr);
    // The same expectations apply to the library's object and to a fresh read of the file, so
    // memory and disk must agree.
    for (const auto& w : {definition, read}) {
        EXPECT_EQ(w->name(), QStringLiteral("Stamp"));
        const TextWatermark& t = *w->textMark();
        EXPECT_EQ(t.text, QStringLiteral("ISO <ISO>"));
        EXPECT_EQ(t.font.family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(t.font.pointSizeF(), 31.0);
        EXPECT_TRUE(t.font.bold());
        ASSERT_TRUE(t.color.has_value());
        EXPECT_EQ(t.color->rgb(), QColor(200, 10, 20).rgb());
        EXPECT_EQ(t.unit, 1);
        EXPECT_EQ(t.xoffset, 2.5);
        EXPECT_EQ(t.yoffset, 4.0);
        EXPECT_EQ(t.position, int(PositionMiddleRight));
        EXPECT_EQ(t.opacity, 75.0);
        EXPECT_EQ(t.shadow.opacity, 40.0f);
        EXPECT_EQ(t.shadow.angle, 90.0f);
        const ImageWatermark& i = *w->imageMark();
        EXPECT_FALSE(i.enable);
        EXPECT_EQ(i.image.size(), QSize(20, 10));
        // A pixel inside the 20×10 stamp checks its content, not just its size.
        EXPECT_EQ(i.image.pixelColor(3, 3).rgb(), QColor(Qt::blue).rgb());
        EXPECT_EQ(i.scale, 50.0f);
        EXPECT_EQ(i.opacity, 60.0);
        EXPECT_EQ(i.position, int(PositionMiddleLeft));
        EXPECT_EQ(i.xoffset, 7.0);
    }
}

TEST_F(WatermarkEditorTest, ANewWatermarkSavedGetsAFileInTheFolderAndJoinsTheLibrary)
{
    whenShown<WatermarkEditor>([](WatermarkEditor* e) {
        QTest::keyClick(e->nameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e->nameField(), QStringLiteral("Holiday"));
        e->buttons()->button(QDialogButtonBox::Save)->click();
    });
    const std::optional<QString> saved = app::editWatermark(nullptr, QString());
    ASSERT_TRUE(saved.has_value());
    // A new definition's file is named after it, with the .wrk suffix, in the watermarks folder.
    EXPECT_EQ(*saved, QDir(DefinitionFolders::WatermarksDirectory()).filePath(QStringLiteral("Holiday.wrk")));
    ASSERT_EQ(availableWatermarks().size(), 1);
    EXPECT_EQ(availableWatermarks().first()->filepath, *saved);
    // After its first save the definition is no longer marked new.
    EXPECT_FALSE(availableWatermarks().first()->isNew);
    const auto read = WatermarkWrapper::watermarkFromFile(*saved);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), QStringLiteral("Holiday"));
    // The file holds the newWatermark defaults for every field the user did not touch.
    EXPECT_EQ(read->textMark()->text, QStringLiteral("Created by"));
    EXPECT_EQ(read->textMark()->position, int(PositionBottomLeft));
    EXPECT_EQ(read->textMark()->opacity, 90.0);
    EXPECT_EQ(read->imageMark()->position, int(PositionTopRight));
    EXPECT_EQ(read->imageMark()->scale, 100.0f);
}

TEST_F(WatermarkEditorTest, ASaveThatCannotBeWrittenIsReportedAndKeepsTheEditorOpen)
{
    // A file where the watermarks folder should be: the folder cannot be made.
    const QString app = DefinitionFolders::MyAppSupportDirectory();
    ASSERT_TRUE(QDir().mkpath(app));
    // A plain file named "watermarks" blocks the creation of a folder with that name.
    QFile blocker(app + QStringLiteral("/watermarks"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The editor is built directly rather than through editWatermark, so its state can be
    // inspected after the failed save.
    WatermarkEditor editor(nullptr, qrvtest::plainImage(64, 48, Qt::white));
    editor.show();
    editor.buttons()->button(QDialogButtonBox::Save)->click();
    EXPECT_TRUE(editor.isVisible());
    // The dialog is neither accepted nor closed.
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.savedDefinition(), nullptr);
    // Exactly one message is shown, giving the reason for the failure.
    EXPECT_EQ(alerts->prompts().size(), 1); // the user is told why
    EXPECT_TRUE(availableWatermarks().isEmpty());
    // The definition keeps its new flag because it was never written.
    EXPECT_TRUE(editor.watermark()->isNew);
}

TEST_F(WatermarkEditorTest, ThePreviewIsDrawnOffTheMainThreadWithTheMarkWhereItIsAnchored)
{
    auto definition = WatermarkEditor::newWatermark();
    // With the text off, only the image mark is drawn, so pixel colours identify it.
    definition->textMark()->enable = false;
    definition->imageMark()->image = qrvtest::plainImage(40, 40, Qt::blue);
    definition->imageMark()->position = PositionTopLeft;
    // A 400×300 white background: (5,5) lies in the 40×40 blue mark at the top left, and (395,295)
    // is far from it.
    WatermarkEditor editor(definition, qrvtest::plainImage(400, 300, Qt::white));
    ui::PreviewRenderer* renderer = editor.previewRenderer();
    // QTRY_VERIFY keeps the event loop running while it polls, so the renderer's result can be
    // delivered back.
    QTRY_VERIFY(!renderer->isPending());
    EXPECT_TRUE(renderer->lastDrawnOffMainThread());
    QImage shown = editor.preview()->image();
    ASSERT_EQ(shown.size(), QSize(400, 300));
    // nearColor allows for blending, since the mark is composited rather than copied.
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(5, 5), Qt::blue));
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(395, 295), Qt::white));

    editor.imageAnchor()->button(PositionBottomRight)->click();
    // Pending right after the click: the new preview is not drawn within the click.
    EXPECT_TRUE(renderer->isPending());
    QTRY_VERIFY(!renderer->isPending());
    shown = editor.preview()->image();
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(5, 5), Qt::white));
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(395, 295), Qt::blue));
    // The editor drew its copy: the definition itself is unchanged.
    EXPECT_EQ(definition->imageMark()->position, int(PositionTopLeft));
}

} // namespace
