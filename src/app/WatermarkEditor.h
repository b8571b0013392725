// WatermarkEditor: the window in which the user makes a watermark definition
// or changes one — its name, the text mark (pattern with tags, font, colour,
// shadow, anchor, offsets and their unit, opacity, switch) and the image mark
// (picture, scale, anchor, offsets, opacity, switch) — with a live preview of
// the definition drawn on a photo and the pattern's sample line.
//
// The editor works on a copy of the definition. Save writes the copy into the
// watermark library (over the definition's own file, or as a new file in the
// watermarks folder) and only then gives the library's definition the new
// values, so the action list, which holds that very object, sees them; Cancel
// drops the copy and leaves the definition and its file as they were. A new
// definition joins the library only when it is saved.
//
// Threading: main thread only; the preview is drawn on the renderer's worker.
#pragma once

#include <QDialog>
#include <QImage>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qrv {
class WatermarkWrapper;
} // namespace qrv

namespace qrv::ui {
class AnchorGrid;
class ColorSwatch;
class ImagePreview;
class PreviewRenderer;
class ShadowEditor;
} // namespace qrv::ui

namespace qrv::app {

class WatermarkEditor : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of `original`, or a new definition (see newWatermark) when
    // it is null. `previewImage` is the photo the preview draws on; without
    // one a neutral sample picture is used.
    WatermarkEditor(std::shared_ptr<WatermarkWrapper> original, const QImage& previewImage = {},
                    QWidget* parent = nullptr);
    ~WatermarkEditor() override;

    // A definition as "New..." makes it: the defaults, then a text mark "Created
    // by" at the bottom left with opacity 90, and an image mark at the top right
    // at scale 100 and opacity 100.
    static std::shared_ptr<WatermarkWrapper> newWatermark();

    // The copy the controls edit.
    const std::shared_ptr<WatermarkWrapper>& watermark() const { return m_watermark; }
    // After a successful Save: the library's definition holding the result.
    const std::shared_ptr<WatermarkWrapper>& savedDefinition() const { return m_saved; }

    // The pattern filled with the sample values, as the sample line shows it.
    QString sampleText() const;

    // Where a tag goes into pattern `text` with the selection (start, length)
    // in UTF-16 units: over the selection, else at the caret; the new text and
    // the caret right after the tag.
    struct Insertion {
        QString text;
        int caret = 0;
    };
    static Insertion insertTag(const QString& text, int start, int length, const QString& tag);
    // Inserts `tag` into the pattern field at its selection, or in front of the
    // text when the field is not being edited.
    void OnChooseTemplate(const QString& tag);

    // Saves as described above; the editor stays open when the file could not
    // be written (the user has been told why).
    void OnSave();

    // The controls, for tests and screenshots.
    QLineEdit* nameField() const { return m_name; }
    QTabWidget* tabs() const { return m_tabs; }
    QCheckBox* textSwitch() const { return m_textEnable; }
    QLineEdit* patternField() const { return m_pattern; }
    QToolButton* tagButton() const { return m_tagButton; }
    QMenu* tagMenu() const { return m_tagMenu; }
    QLabel* sampleLine() const { return m_sample; }
    QPushButton* fontButton() const { return m_fontButton; }
    ui::ColorSwatch* colorSwatch() const { return m_color; }
    QDoubleSpinBox* textOpacityField() const { return m_textOpacity; }
    ui::ShadowEditor* shadowEditor() const { return m_shadow; }
    ui::AnchorGrid* textAnchor() const { return m_textAnchor; }
    QDoubleSpinBox* textXOffsetField() const { return m_textX; }
    QDoubleSpinBox* textYOffsetField() const { return m_textY; }
    QComboBox* textUnitField() const { return m_textUnit; }
    QCheckBox* imageSwitch() const { return m_imageEnable; }
    QPushButton* chooseImageButton() const { return m_chooseImage; }
    QLabel* imageThumbnail() const { return m_imageThumb; }
    QDoubleSpinBox* imageScaleField() const { return m_imageScale; }
    QDoubleSpinBox* imageOpacityField() const { return m_imageOpacity; }
    ui::AnchorGrid* imageAnchor() const { return m_imageAnchor; }
    QDoubleSpinBox* imageXOffsetField() const { return m_imageX; }
    QDoubleSpinBox* imageYOffsetField() const { return m_imageY; }
    QDialogButtonBox* buttons() const { return m_buttons; }
    ui::ImagePreview* preview() const { return m_preview; }
    ui::PreviewRenderer* previewRenderer() const { return m_renderer; }

private:
    QWidget* makeTextPage();
    QWidget* makeImagePage();
    void showValues();
    void showFont();
    void showImage();
    void showSample();
    void OnChooseFont();
    void OnLoadImage();
    void changed();

    std::shared_ptr<WatermarkWrapper> m_original;
    std::shared_ptr<WatermarkWrapper> m_watermark;
    std::shared_ptr<WatermarkWrapper> m_saved;
    bool m_updating = false;

    QLineEdit* m_name = nullptr;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_textEnable = nullptr;
    QLineEdit* m_pattern = nullptr;
    QToolButton* m_tagButton = nullptr;
    QMenu* m_tagMenu = nullptr;
    QLabel* m_sample = nullptr;
    QPushButton* m_fontButton = nullptr;
    ui::ColorSwatch* m_color = nullptr;
    QDoubleSpinBox* m_textOpacity = nullptr;
    ui::ShadowEditor* m_shadow = nullptr;
    ui::AnchorGrid* m_textAnchor = nullptr;
    QDoubleSpinBox* m_textX = nullptr;
    QDoubleSpinBox* m_textY = nullptr;
    QComboBox* m_textUnit = nullptr;
    QCheckBox* m_imageEnable = nullptr;
    QPushButton* m_chooseImage = nullptr;
    QLabel* m_imageThumb = nullptr;
    QDoubleSpinBox* m_imageScale = nullptr;
    QDoubleSpinBox* m_imageOpacity = nullptr;
    ui::AnchorGrid* m_imageAnchor = nullptr;
    QDoubleSpinBox* m_imageX = nullptr;
    QDoubleSpinBox* m_imageY = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    ui::ImagePreview* m_preview = nullptr;
    ui::PreviewRenderer* m_renderer = nullptr;
};

// A quiet picture for previews when no photo is at hand: sky, hills, field.
QImage samplePreviewImage();

} // namespace qrv::app
