// The frame editor driven as a user would: layers added, moved (buttons and
// dragging), removed and edited (margins, units, visible sides, the outline
// sheet, fill, shadow), Save writing what the frame reader reads back,
// Cancel leaving frame, file, library and folder alone, the fill's texture
// and the thumbnail choosers, and the preview drawn off the main thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "EditorTestSupport.h"
#include "app/DefinitionEditors.h"
#include "app/FrameEditor.h"
#include "app/StrokeSheet.h"
#include "pdf/PdfPreferences.h"
#include "ui/ClickableBox.h"
#include "ui/ColorSwatch.h"
#include "ui/ImagePreview.h"
#include "ui/PreviewRenderer.h"
#include "ui/ShadowEditor.h"

using namespace qrv;
using app::FrameEditor;

namespace {

// Builds on the shared editor fixture, so each test starts with a private home, empty frame and
// watermark libraries and choosers that answer nothing unless the test sets them; the helpers read
// frames and rows back and save a starting frame.
class FrameEditorTest : public qrvtest::EditorTest {
protected:
    // Each layer's left margin in layer order, used as a fingerprint of the order after moves,
    // e.g. {2, 1, 3} once the first of layers 1, 2, 3 is dragged below the second.
    static QList<float> leftMargins(const PhotoFrame& frame)
    {
        QList<float> margins;
        for (const SingleFrame& layer : frame.subFrames)
            margins << layer.left.margin;
        return margins;
    }
    // The layer list's row labels from top to bottom, as the editor writes them.
    static QStringList rows(FrameEditor& editor)
    {
        QStringList texts;
        for (int i = 0; i < editor.layerList()->count(); ++i)
            texts << editor.layerList()->item(i)->text();
        return texts;
    }
    // A frame named "Gallery" with one default layer, saved through savePhotoFrame so the Cancel
    // and re-save tests start from a real file; EXPECT rather than ASSERT records a failed save
    // without leaving this helper early.
    std::shared_ptr<PhotoFrame> savedFrame()
    {
        auto frame = FrameEditor::newFrame();
        frame->setName(QStringLiteral("Gallery"));
        frame->subFrames.append(SingleFrame::newSingleFrame());
        EXPECT_TRUE(savePhotoFrame(frame));
        return frame;
    }
    // The whole file, or an empty array if it cannot be opened, so a cancelled edit can be checked
    // to leave the file byte for byte.
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// One new frame taken through every layer control, then read back from disk field by field.
TEST_F(FrameEditorTest, LayersAreAddedMovedRemovedAndEditedAndSaveWritesThem)
{
    // Answered by dialog title: the fill's chooser gets a blue and any other, here the outline
    // sheet's, a dark grey, so the two colours can be told apart in the file.
    ui::choosers().color = [](const QColor&, QWidget*, const QString& title) {
        return std::optional<QColor>(title == QLatin1String("Fill colour") ? QColor(0, 128, 255) : QColor(10, 20, 30));
    };
    // No frame given, so the editor makes a new one around a 100 × 80 white picture.
    FrameEditor editor(nullptr, qrvtest::plainImage(100, 80, Qt::white));
    editor.show();
    const auto frame = editor.photoFrame();
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("New Frame"));
    EXPECT_EQ(frame->version, 1.0f);
    EXPECT_TRUE(frame->creation.has_value());
    EXPECT_EQ(editor.authorField()->text(), defaultAuthor());
    EXPECT_FALSE(frame->thumbnail.isNull());
    EXPECT_EQ(editor.layerList()->count(), 0);
    EXPECT_FALSE(editor.edgeBox()->isEnabled());
    EXPECT_FALSE(editor.removeButton()->isEnabled());

    // Each added layer becomes the current one, so margin field 0 sets the left margin of the
    // layer just added, giving left margins 1, 2 and 3.
    for (int i = 1; i <= 3; ++i) {
        editor.addButton()->click();
        editor.marginField(0)->setValue(i);
    }
    EXPECT_EQ(rows(editor), (QStringList{QStringLiteral("Left: 1.0, Top: 10.0, Right: 10.0, Bottom: 10.0"),
                                         QStringLiteral("Left: 2.0, Top: 10.0, Right: 10.0, Bottom: 10.0"),
                                         QStringLiteral("Left: 3.0, Top: 10.0, Right: 10.0, Bottom: 10.0")}));
    // Dragging the first row above the third leaves it second.
    ASSERT_TRUE(editor.layerList()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 2));
    EXPECT_EQ(leftMargins(*frame), (QList<float>{2, 1, 3}));
    // The dragged layer stays current at its new row.
    EXPECT_EQ(editor.currentLayer(), 1);
    // Dragging the last row above the first.
    ASSERT_TRUE(editor.layerList()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // Row 2 (margin 3) dropped above row 0 moves it to the top.
    EXPECT_EQ(leftMargins(*frame), (QList<float>{3, 2, 1}));
    // Down swaps the current layer, the one just dragged to the top, with the row below: {3, 2, 1}
    // becomes {2, 3, 1}.
    editor.downButton()->click();
    EXPECT_EQ(leftMargins(*frame), (QList<float>{2, 3, 1}));
    editor.layerList()->setCurrentRow(2);
    // Up on row 2 swaps it with row 1, giving {2, 1, 3}, and the current row follows it to 1.
    editor.upButton()->click();
    EXPECT_EQ(leftMargins(*frame), (QList<float>{2, 1, 3}));
    EXPECT_EQ(editor.currentLayer(), 1);
    editor.layerList()->setCurrentRow(2);
    // Removing row 2 drops the layer whose left margin is 3.
    editor.removeButton()->click();
    EXPECT_EQ(leftMargins(*frame), (QList<float>{2, 1}));
    EXPECT_EQ(editor.layerList()->count(), 2);

    // The first layer's details.
    editor.layerList()->setCurrentRow(0);
    // The edge box is enabled only while a layer is current, which it was not before any layer
    // existed.
    ui::ClickableBox* box = editor.edgeBox();
    ASSERT_TRUE(box->isEnabled());
    // A click near the middle of the top edge hides the top side; two clicks near the left edge
    // turn the left side off and on again, so the border value ends where the first click left it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, 15));
    EXPECT_EQ(box->border(), 13);
    EXPECT_FALSE(frame->subFrames[0].top.visible);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(15, box->height() / 2));
    EXPECT_EQ(box->border(), 12);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(15, box->height() / 2));
    EXPECT_EQ(box->border(), 13);
    // Unit and margin fields are indexed by side, and index 3 is the bottom, as the read-back of
    // layer.bottom shows.
    editor.unitField(3)->setCurrentIndex(1);
    editor.marginField(3)->setValue(5);
    // Turning expansion off makes this an inner layer, stored as isExpand false.
    editor.expandSwitch()->setChecked(false);
    // The sheet opens showing width 1, the default stroke width.
    editor.strokeButton()->click();
    app::StrokeSheet* sheet = editor.strokeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->widthField()->value(), 1.0);
    sheet->widthField()->setValue(3);
    sheet->opacityField()->setValue(50);
    // The sheet's swatch asks the colour chooser under a title other than "Fill colour", so it
    // gets the dark grey.
    sheet->colorSwatch()->click();
    // OK applies the sheet's width, opacity and colour to all four sides, which the read-back loop
    // checks edge by edge.
    sheet->buttons()->button(QDialogButtonBox::Ok)->click();
    editor.fillOpacityField()->setValue(40);
    editor.fillSwatch()->click();
    editor.shadowEditor()->angleField()->setValue(90);
    editor.shadowEditor()->radiusField()->setValue(2);
    // Ctrl+A selects the default "New Frame" so the typed name replaces it.
    QTest::keyClick(editor.nameField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.nameField(), QStringLiteral("Framed"));
    QTest::keyClicks(editor.descriptionField(), QStringLiteral("Two bands"));

    // Save names the file after the frame in the frames folder, accepts the dialog and makes the
    // saved frame the library's only entry.
    editor.buttons()->button(QDialogButtonBox::Save)->click();
    ASSERT_NE(editor.savedFrame(), nullptr);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const QString path = editor.savedFrame()->filepath;
    EXPECT_EQ(path, QDir(DefinitionFolders::FramesDirectory()).filePath(QStringLiteral("Framed.frm")));
    ASSERT_EQ(availablePhotoFrames().size(), 1);
    EXPECT_EQ(availablePhotoFrames().first(), editor.savedFrame());

    // Read back through the frame reader, so the checks cover what is on disk and not just the
    // object in memory.
    const auto read = PhotoFrame::photoFrameFromFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), QStringLiteral("Framed"));
    EXPECT_EQ(read->description, QStringLiteral("Two bands"));
    // The uuid the new frame was given is kept in the file.
    EXPECT_EQ(read->uuid, frame->uuid);
    EXPECT_EQ(leftMargins(*read), (QList<float>{2, 1}));
    const SingleFrame& layer = read->subFrames[0];
    EXPECT_FALSE(layer.isExpand);
    EXPECT_FALSE(layer.top.visible);
    for (const FrameEdge* edge : {&layer.left, &layer.top, &layer.right, &layer.bottom}) {
        EXPECT_EQ(edge->strokeWidth, 3.0f);
        EXPECT_EQ(edge->strokeOpacity, 50.0f);
        ASSERT_TRUE(edge->strokeColor.has_value());
        EXPECT_EQ(edge->strokeColor->rgb(), QColor(10, 20, 30).rgb());
    }
    EXPECT_TRUE(layer.left.visible && layer.right.visible && layer.bottom.visible);
    EXPECT_EQ(layer.bottom.unit, 1);
    EXPECT_EQ(layer.bottom.margin, 5.0f);
    EXPECT_EQ(layer.fill.opacity, 40.0f);
    ASSERT_TRUE(layer.fill.color.has_value());
    EXPECT_EQ(layer.fill.color->rgb(), QColor(0, 128, 255).rgb());
    EXPECT_EQ(layer.shadow.angle, 90.0f);
    EXPECT_EQ(layer.shadow.radius, 2.0f);
    // The second layer kept the defaults.
    EXPECT_TRUE(read->subFrames[1].isExpand);
    // The second layer was never current while editing, so it kept expansion on and the default
    // width 1.
    EXPECT_EQ(read->subFrames[1].top.strokeWidth, 1.0f);
}

TEST_F(FrameEditorTest, CancelLeavesTheFrameItsFileTheLibraryAndTheFolderAlone)
{
    // The saved frame is also the library's one entry, as the check after the second Cancel relies
    // on.
    const auto frame = savedFrame();
    const QString path = frame->filepath;
    const QByteArray bytes = bytesOf(path);
    const QStringList files = filesIn(DefinitionFolders::FramesDirectory());
    ASSERT_EQ(files.size(), 1);

    // The timer fires inside editFrame's modal loop: a layer is added, two margins and the name
    // changed, then Cancel is pressed.
    whenShown<FrameEditor>([](FrameEditor* e) {
        e->addButton()->click();
        e->marginField(2)->setValue(33);
        e->layerList()->setCurrentRow(0);
        e->marginField(0)->setValue(44);
        QTest::keyClicks(e->nameField(), QStringLiteral(" 2"));
        e->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    // Cancel yields nullopt, and the library's object keeps its name, single layer and left margin
    // 10, so the editor worked on a copy and wrote nothing.
    EXPECT_EQ(app::editFrame(nullptr, path), std::nullopt);
    EXPECT_EQ(frame->name(), QStringLiteral("Gallery"));
    ASSERT_EQ(frame->subFrames.size(), 1);
    EXPECT_EQ(frame->subFrames[0].left.margin, 10.0f);
    EXPECT_EQ(bytesOf(path), bytes);

    // A new frame cancelled.
    whenShown<FrameEditor>([](FrameEditor* e) {
        e->addButton()->click();
        e->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    // An empty path opens a new frame; cancelling it adds nothing to the library or the folder.
    EXPECT_EQ(app::editFrame(nullptr, QString()), std::nullopt);
    ASSERT_EQ(availablePhotoFrames().size(), 1);
    EXPECT_EQ(availablePhotoFrames().first(), frame);
    EXPECT_EQ(filesIn(DefinitionFolders::FramesDirectory()), files);
}

TEST_F(FrameEditorTest, SavingAnExistingFrameKeepsItsObjectAndFile)
{
    const auto frame = savedFrame();
    const QString path = frame->filepath;
    whenShown<FrameEditor>([](FrameEditor* e) {
        // Margin field 1 is the top side, as the checks on top.margin show.
        e->marginField(1)->setValue(25);
        e->buttons()->button(QDialogButtonBox::Save)->click();
    });
    // Looked up here by name rather than path; on Save editFrame returns the path written to, the
    // existing one.
    EXPECT_EQ(app::editFrame(nullptr, QStringLiteral("Gallery")), path);
    // The library still holds the same object, updated in place, and no second file appears in the
    // folder.
    EXPECT_EQ(app::findPhotoFrame(path), frame);
    EXPECT_EQ(frame->subFrames[0].top.margin, 25.0f);
    const auto read = PhotoFrame::photoFrameFromFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->subFrames[0].top.margin, 25.0f);
    EXPECT_EQ(filesIn(DefinitionFolders::FramesDirectory()).size(), 1);
}

TEST_F(FrameEditorTest, ClosingTheOutlineSheetEvenByCancelGivesAllSidesTheTopSidesStroke)
{
    auto frame = FrameEditor::newFrame();
    SingleFrame layer = SingleFrame::newSingleFrame();
    // The top side carries a distinct stroke (width 4, red) and the left side opacity 0, so
    // copying from the top is visible on every side.
    layer.top.strokeWidth = 4;
    layer.top.strokeColor = QColor(Qt::red);
    layer.left.strokeOpacity = 0;
    frame->subFrames.append(layer);
    FrameEditor editor(frame, qrvtest::plainImage(50, 40, Qt::white));
    editor.show();
    editor.strokeButton()->click();
    ASSERT_NE(editor.strokeSheet(), nullptr);
    editor.strokeSheet()->widthField()->setValue(9);
    // Cancel drops the width 9 typed into the sheet, yet the top side's stroke is still spread to
    // all sides: width 4, red, opacity 100, with the left side's 0 overwritten.
    editor.strokeSheet()->buttons()->button(QDialogButtonBox::Cancel)->click();
    const SingleFrame& edited = editor.photoFrame()->subFrames[0];
    for (const FrameEdge* edge : {&edited.left, &edited.top, &edited.right, &edited.bottom}) {
        EXPECT_EQ(edge->strokeWidth, 4.0f);
        EXPECT_EQ(edge->strokeOpacity, 100.0f);
        EXPECT_EQ(edge->strokeColor, QColor(Qt::red));
    }
    EXPECT_EQ(frame->subFrames[0].left.strokeOpacity, 0.0f); // the original is untouched
}

TEST_F(FrameEditorTest, TextureAndThumbnailTakeChosenPicturesAndIgnoreOtherFiles)
{
    const QDir dir(home.path());
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    const QString tall = dir.filePath(QStringLiteral("tall.png"));
    const QString small = dir.filePath(QStringLiteral("small.png"));
    // A picture name over text content, which the picture reader must reject.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    ASSERT_TRUE(qrvtest::plainImage(400, 100, Qt::green).save(wide));
    ASSERT_TRUE(qrvtest::plainImage(150, 300, Qt::green).save(tall));
    ASSERT_TRUE(qrvtest::plainImage(150, 100, Qt::green).save(small));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    QString answer;
    // Captured by reference, the chooser returns whatever `answer` holds when it is called.
    ui::choosers().imageFile = [&](QWidget*, const QString&) { return answer; };

    FrameEditor editor(nullptr, qrvtest::plainImage(50, 40, Qt::white));
    editor.addButton()->click();
    // A texture fill without a picture shows the see-through pattern.
    editor.fillTypeField()->setCurrentIndex(1);
    const SingleFrame& layer = editor.photoFrame()->subFrames[0];
    EXPECT_EQ(layer.fill.type, 1);
    EXPECT_TRUE(layer.fill.texture.isNull());
    EXPECT_EQ(editor.fillSwatch()->pattern(), ui::transparentBackground());
    answer = small;
    editor.fillSwatch()->click();
    EXPECT_EQ(layer.fill.texture.size(), QSize(150, 100));
    answer = text;
    // A file that does not load as a picture leaves the earlier texture in place.
    editor.fillSwatch()->click();
    EXPECT_EQ(layer.fill.texture.size(), QSize(150, 100)); // unchanged

    struct Case {
        QString file;
        QSize thumbnail; // 0 × 0: no thumbnail
    };
    // Expected sizes fit each picture into 200 × 200 keeping proportions without enlarging: 400 ×
    // 100 becomes 200 × 50, 150 × 300 becomes 100 × 200, 150 × 100 stays, and the text file gives
    // no thumbnail.
    const Case cases[] = {{wide, {200, 50}}, {tall, {100, 200}}, {small, {150, 100}}, {text, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        answer = c.file;
        // Called directly, so the chooser answer alone decides the thumbnail.
        editor.OnChooseThumbnail();
        EXPECT_EQ(editor.photoFrame()->thumbnail.size(), c.thumbnail);
        // The thumbnail view holds a pixmap exactly when a thumbnail was taken.
        EXPECT_EQ(editor.thumbnailView()->pixmap().isNull(), c.thumbnail.isEmpty());
    }
}

TEST_F(FrameEditorTest, ThePreviewDrawsTheFrameAroundThePhotoOffTheMainThread)
{
    auto frame = FrameEditor::newFrame();
    SingleFrame layer = SingleFrame::newSingleFrame();
    layer.shadow.opacity = 0; // plain colours to probe
    frame->subFrames.append(layer);
    FrameEditor editor(frame, qrvtest::plainImage(100, 80, Qt::red));
    ui::PreviewRenderer* renderer = editor.previewRenderer();
    // QTRY_VERIFY spins the event loop until the renderer has no work pending, so the finished
    // image has reached the preview.
    QTRY_VERIFY(!renderer->isPending());
    EXPECT_TRUE(renderer->lastDrawnOffMainThread());
    QImage shown = editor.preview()->image();
    // A 10-pixel white band around the picture.
    ASSERT_EQ(shown.size(), QSize(120, 100));
    // 120 × 100 is the 100 × 80 photo plus the default 10-unit margin on each side; (60, 50) is
    // inside the photo and (60, 5) in the top band.
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(60, 50), Qt::red));
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(60, 5), Qt::white));

    // An inner layer draws over the picture and adds no room.
    editor.expandSwitch()->setChecked(false);
    // Each change starts a new render, so the test waits again before reading the image.
    QTRY_VERIFY(!renderer->isPending());
    shown = editor.preview()->image();
    ASSERT_EQ(shown.size(), QSize(100, 80));
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(50, 40), Qt::red));
    // (50, 3) lies within the 10-pixel band that the inner layer now draws over the photo's edge.
    EXPECT_TRUE(qrvtest::nearColor(shown.pixelColor(50, 3), Qt::white));
}

} // namespace
