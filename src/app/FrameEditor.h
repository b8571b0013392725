// FrameEditor: the window in which the user makes a photo frame or changes
// one. The layers are listed in drawing order (added, removed, moved by the
// buttons or by dragging); the selected layer's details edit whether it
// expands the picture, its four margins with their units, the outline (the
// visible sides in the edge box, width, opacity and colour in the outline
// sheet, shared by the four sides), the fill (colour or tiled texture) and
// the outline's shadow. The frame's own details (name, description, version,
// author, thumbnail) are on a second page. A live preview draws the frame
// around a photo.
//
// Like the watermark editor it works on a copy: Save writes the copy into the
// frame library and then gives the library's frame the new values; Cancel
// leaves the frame and its file as they were, and a new frame joins the
// library only when it is saved.
//
// Threading: main thread only; the preview is drawn on the renderer's worker.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qrv {
class PhotoFrame;
struct SingleFrame;
} // namespace qrv

namespace qrv::ui {
class ClickableBox;
class ColorSwatch;
class ImagePreview;
class PreviewRenderer;
class ShadowEditor;
} // namespace qrv::ui

namespace qrv::app {

class StrokeSheet;

class FrameEditor : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of `original`, or a new frame (see newFrame) when it is
    // null. `previewImage` is the photo the preview draws on; without one a
    // neutral sample picture is used.
    FrameEditor(std::shared_ptr<PhotoFrame> original, const QImage& previewImage = {}, QWidget* parent = nullptr);
    ~FrameEditor() override;

    // A frame as "New..." makes it: no layers yet, named "New Frame", version
    // 1.0, created now, by the user, with the default thumbnail.
    static std::shared_ptr<PhotoFrame> newFrame();
    // The thumbnail of a new frame: the default layer drawn around a small picture.
    static QImage defaultFrameThumbnail();

    const std::shared_ptr<PhotoFrame>& photoFrame() const { return m_frame; }
    const std::shared_ptr<PhotoFrame>& savedFrame() const { return m_saved; }
    // The layer the details edit (-1: none).
    int currentLayer() const { return m_current; }
    SingleFrame* currentFrame() const;

    // Layer list actions.
    void OnAddFrame();
    void OnRemoveFrame();
    void selectLayer(int index);
    // Moves layer `from` so that it ends at index `to`.
    void moveLayer(int from, int to);
    // The outline sheet on the top side; when it closes (OK or Cancel) the
    // top side's stroke is given to the other three sides.
    void OnFrameEdgeStroke();
    StrokeSheet* strokeSheet() const;
    // The fill's swatch: a colour for a colour fill, a picture file otherwise.
    void OnChangeFillContent();
    void OnChooseThumbnail();

    // Saves as described above; the editor stays open when the file could not
    // be written (the user has been told why).
    void OnSave();

    // The controls, for tests and screenshots.
    QLineEdit* nameField() const { return m_name; }
    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* layerList() const { return m_layers; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QCheckBox* expandSwitch() const { return m_expand; }
    // Margin fields and unit choosers: left, top, right, bottom.
    QDoubleSpinBox* marginField(int side) const { return m_margin[side]; }
    QComboBox* unitField(int side) const { return m_unit[side]; }
    ui::ClickableBox* edgeBox() const { return m_edgeBox; }
    QPushButton* strokeButton() const { return m_strokeButton; }
    QComboBox* fillTypeField() const { return m_fillType; }
    QDoubleSpinBox* fillOpacityField() const { return m_fillOpacity; }
    ui::ColorSwatch* fillSwatch() const { return m_fillSwatch; }
    ui::ShadowEditor* shadowEditor() const { return m_shadow; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QDoubleSpinBox* versionField() const { return m_version; }
    QLineEdit* authorField() const { return m_author; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* websiteField() const { return m_website; }
    QLabel* thumbnailView() const { return m_thumbnail; }
    QDialogButtonBox* buttons() const { return m_buttons; }
    ui::ImagePreview* preview() const { return m_preview; }
    ui::PreviewRenderer* previewRenderer() const { return m_renderer; }

private:
    QWidget* makeLayersPage();
    QWidget* makeInfoPage();
    void fillLayerList();
    void showLayer();
    void updateEdge();
    void updateFillControls();
    void showThumbnail();
    void refreshRow();
    void changed();

    std::shared_ptr<PhotoFrame> m_original;
    std::shared_ptr<PhotoFrame> m_frame;
    std::shared_ptr<PhotoFrame> m_saved;
    int m_current = -1;
    bool m_updating = false;
    QPointer<StrokeSheet> m_strokeSheet;

    QLineEdit* m_name = nullptr;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_layers = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QGroupBox* m_layerBox = nullptr;
    QGroupBox* m_fillBox = nullptr;
    QGroupBox* m_shadowBox = nullptr;
    QCheckBox* m_expand = nullptr;
    QDoubleSpinBox* m_margin[4] = {};
    QComboBox* m_unit[4] = {};
    ui::ClickableBox* m_edgeBox = nullptr;
    QPushButton* m_strokeButton = nullptr;
    QComboBox* m_fillType = nullptr;
    QDoubleSpinBox* m_fillOpacity = nullptr;
    ui::ColorSwatch* m_fillSwatch = nullptr;
    ui::ShadowEditor* m_shadow = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QDoubleSpinBox* m_version = nullptr;
    QLineEdit* m_author = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_website = nullptr;
    QLabel* m_thumbnail = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    ui::ImagePreview* m_preview = nullptr;
    ui::PreviewRenderer* m_renderer = nullptr;
};

} // namespace qrv::app
