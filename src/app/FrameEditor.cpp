/*
 * Edits a photo frame, a list of layers (SingleFrame) drawn in order, on a working copy. The copy
 * is a clone of the library's frame or a fresh frame. The layer list, the selected layer's
 * controls and m_current stay in step through fillLayerList, selectLayer and showLayer, and
 * m_updating suppresses control signals while values are shown programmatically. Every edit that
 * affects drawing calls changed(), which sends the working frame to the PreviewRenderer. OnSave
 * writes the copy to its file and only then copies it into the library's object.
 */
#include "app/FrameEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/EditorFrame.h"
#include "app/StrokeSheet.h"
#include "app/WatermarkEditor.h"
#include "frames/PhotoFrame.h"
#include "imaging/ImageHelpers.h"
#include "imaging/ImageWrapper.h"
#include "pdf/PdfPreferences.h"
#include "platform/AlertController.h"
#include "ui/Choosers.h"
#include "ui/ClickableBox.h"
#include "ui/ColorSwatch.h"
#include "ui/ImagePreview.h"
#include "ui/PreviewRenderer.h"
#include "ui/ShadowEditor.h"
#include "watermark/ActionLibrary.h"

namespace qrv::app {

namespace {

// The sides in the order of the margin fields, with their mask bits.
struct SideInfo {
    FrameEdge SingleFrame::*edge;
    const char* name;
    int bit;
};
// The order matches the index of m_margin and m_unit: even entries (Left, Right) measure percent
// of the width, odd ones of the height.
const SideInfo kSides[4] = {
    {&SingleFrame::left, "Left", ui::ClickableBox::Left},
    {&SingleFrame::top, "Top", ui::ClickableBox::Top},
    {&SingleFrame::right, "Right", ui::ClickableBox::Right},
    {&SingleFrame::bottom, "Bottom", ui::ClickableBox::Bottom},
};

QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    // Auto-transform applies the file's orientation metadata; a file that cannot be read gives a
    // null image.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

std::shared_ptr<PhotoFrame> FrameEditor::newFrame()
{
    auto frame = std::make_shared<PhotoFrame>();
    frame->setName(QStringLiteral("New Frame"));
    frame->version = 1.0f;
    frame->creation = QDateTime::currentDateTime();
    frame->authorName = defaultAuthor();
    frame->thumbnail = defaultFrameThumbnail();
    return frame;
}

// Renders the sample picture, scaled to fit 150×100 with its aspect kept, through an ImageWrapper
// carrying a frame with one default layer.
QImage FrameEditor::defaultFrameThumbnail()
{
    auto frame = std::make_shared<PhotoFrame>(); // a frame hands itself out as its add-on
    frame->subFrames.append(SingleFrame::newSingleFrame());
    ImageWrapper wrapper;
    wrapper.setImage(samplePreviewImage().scaled(150, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation), QString());
    wrapper.addons().append(frame->array());
    return wrapper.render();
}

FrameEditor::FrameEditor(std::shared_ptr<PhotoFrame> original, const QImage& previewImage, QWidget* parent)
    : QDialog(parent), m_original(std::move(original))
{
    // All edits go to m_frame; the original changes only in OnSave.
    m_frame = m_original ? std::static_pointer_cast<PhotoFrame>(m_original->clone()) : newFrame();
    setObjectName(QStringLiteral("PhotoFrameWindow"));
    setWindowTitle(m_original ? QStringLiteral("Edit Frame") : QStringLiteral("New Frame"));
    // The tabs are built inside this call, so the info controls used below (m_description,
    // m_version, ...) exist by the time they are filled.
    const EditorFrame frame =
        makeEditorFrame(this, QStringLiteral("The frame drawn around a photo"),
                        QStringLiteral("The name shown in the lists of frames"), [this](QTabWidget* tabs) {
                            tabs->addTab(makeLayersPage(), QStringLiteral("Layers"));
                            tabs->addTab(makeInfoPage(), QStringLiteral("Details"));
                        });
    m_preview = frame.preview;
    m_name = frame.name;
    m_tabs = frame.tabs;
    m_buttons = frame.buttons;
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FrameEditor::OnSave);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires only for user typing, not for setText below, so no m_updating check is
    // needed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_frame->setName(text); });

    m_renderer = new ui::PreviewRenderer(this);
    // Without a caller's picture the preview uses the sample image.
    m_renderer->setImage(previewImage.isNull() ? samplePreviewImage() : previewImage);
    connect(m_renderer, &ui::PreviewRenderer::rendered, m_preview, &ui::ImagePreview::setImage);

    // While m_updating is set, the info handlers ignore the valueChanged/textChanged signals these
    // setters emit.
    m_updating = true;
    m_name->setText(m_frame->name());
    m_description->setPlainText(m_frame->description);
    m_version->setValue(m_frame->version);
    m_author->setText(m_frame->authorName);
    m_email->setText(m_frame->authorEmail);
    m_website->setText(m_frame->authorWebsite);
    m_updating = false;
    showThumbnail();
    fillLayerList();
    // Selects the first layer, or no layer when the frame has none, which disables the layer
    // controls.
    selectLayer(m_frame->subFrames.isEmpty() ? -1 : 0);
    // Requests the first preview.
    changed();
    resize(1060, 720);
}

FrameEditor::~FrameEditor() = default;

QWidget* FrameEditor::makeLayersPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);

    m_layers = new QListWidget(page);
    m_layers->setAccessibleName(QStringLiteral("Layers"));
    m_layers->setToolTip(QStringLiteral("The layers, drawn first to last; drag a layer to move it"));
    // Internal drag and drop reorders rows in the list; the rowsMoved handler below applies the
    // same move to the frame.
    m_layers->setDragDropMode(QAbstractItemView::InternalMove);
    m_layers->setDefaultDropAction(Qt::MoveAction);
    m_layers->setSelectionMode(QAbstractItemView::SingleSelection);
    m_layers->setMaximumHeight(96);
    v->addWidget(m_layers);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    // Uses a theme icon when the theme provides one, otherwise the text glyph.
    auto makeButton = [&](const char* icon, const QString& text, const QString& name, const QString& tip) {
        auto* b = new QToolButton(page);
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        if (b->icon().isNull())
            b->setText(text);
        b->setAccessibleName(name);
        b->setToolTip(tip);
        b->setMinimumWidth(32);
        buttons->addWidget(b);
        return b;
    };
    m_add = makeButton("list-add", QStringLiteral("+"), QStringLiteral("Add layer"),
                       QStringLiteral("Add a layer after the selected one"));
    m_remove = makeButton("list-remove", QStringLiteral("−"), QStringLiteral("Remove layer"),
                          QStringLiteral("Remove the selected layer"));
    m_up = makeButton("go-up", QStringLiteral("↑"), QStringLiteral("Move layer up"),
                      QStringLiteral("Draw the selected layer earlier"));
    m_down = makeButton("go-down", QStringLiteral("↓"), QStringLiteral("Move layer down"),
                        QStringLiteral("Draw the selected layer later"));
    buttons->addStretch();
    v->addLayout(buttons);

    // The layer: placement, margins and outline.
    m_layerBox = new QGroupBox(QStringLiteral("Layer"), page);
    auto* layerLayout = new QHBoxLayout(m_layerBox);
    auto* marginColumn = new QVBoxLayout();
    m_expand = new QCheckBox(QStringLiteral("Expand the picture"), m_layerBox);
    m_expand->setToolTip(
        QStringLiteral("On: the band lies around the picture and enlarges it. Off: the band is drawn over the "
                       "picture's edge."));
    marginColumn->addWidget(m_expand);
    auto* grid = new QGridLayout();
    for (int side = 0; side < 4; ++side) {
        const QString name = QString::fromLatin1(kSides[side].name);
        grid->addWidget(new QLabel(name + QLatin1Char(':'), m_layerBox), side, 0);
        auto* spin = new QDoubleSpinBox(m_layerBox);
        // The wide range admits negative margins.
        spin->setRange(-100000.0, 100000.0);
        spin->setDecimals(1);
        spin->setAccessibleName(name + QStringLiteral(" margin"));
        spin->setToolTip(
            QStringLiteral("Distance of the band's outer edge from the picture, %1 side").arg(name.toLower()));
        grid->addWidget(spin, side, 1);
        auto* unit = new QComboBox(m_layerBox);
        unit->addItems({QStringLiteral("px"), QStringLiteral("%")});
        unit->setAccessibleName(name + QStringLiteral(" margin unit"));
        unit->setToolTip(QStringLiteral("Pixels, or percent of the picture's %1")
                             .arg(side % 2 == 0 ? QStringLiteral("width") : QStringLiteral("height")));
        grid->addWidget(unit, side, 2);
        m_margin[side] = spin;
        m_unit[side] = unit;
        // Ignored while showLayer fills the controls; a user change writes the margin and
        // refreshes the row text, which is built from the layer.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, side](double value) {
            if (m_updating || !currentFrame())
                return;
            (currentFrame()->*kSides[side].edge).margin = float(value);
            refreshRow();
            changed();
        });
        // Row 0 stores unit 0 (px) and row 1 stores unit 1 (%).
        connect(unit, &QComboBox::currentIndexChanged, this, [this, side](int index) {
            if (m_updating || !currentFrame())
                return;
            (currentFrame()->*kSides[side].edge).unit = index;
            changed();
        });
    }
    marginColumn->addLayout(grid);
    layerLayout->addLayout(marginColumn);
    auto* outlineColumn = new QVBoxLayout();
    outlineColumn->addWidget(new QLabel(QStringLiteral("Outline:"), m_layerBox));
    m_edgeBox = new ui::ClickableBox(m_layerBox);
    outlineColumn->addWidget(m_edgeBox, 1);
    m_strokeButton = new QPushButton(QStringLiteral("Outline…"), m_layerBox);
    m_strokeButton->setAccessibleName(QStringLiteral("Outline settings"));
    m_strokeButton->setToolTip(QStringLiteral("Width, opacity and colour of the outline"));
    outlineColumn->addWidget(m_strokeButton);
    layerLayout->addLayout(outlineColumn, 1);
    v->addWidget(m_layerBox);

    // The fill of the band.
    m_fillBox = new QGroupBox(QStringLiteral("Fill"), page);
    auto* fillRow = new QHBoxLayout(m_fillBox);
    m_fillType = new QComboBox(m_fillBox);
    m_fillType->addItems({QStringLiteral("Colour"), QStringLiteral("Texture")});
    m_fillType->setAccessibleName(QStringLiteral("Fill kind"));
    m_fillType->setToolTip(QStringLiteral("Fill the band with a colour or with a tiled picture"));
    fillRow->addWidget(m_fillType);
    m_fillSwatch = new ui::ColorSwatch(QStringLiteral("Fill"), m_fillBox);
    m_fillSwatch->setChoosesColor(false);
    m_fillSwatch->setMinimumWidth(64);
    m_fillSwatch->setToolTip(QStringLiteral("The band's colour, or its texture picture"));
    fillRow->addWidget(m_fillSwatch);
    fillRow->addSpacing(12);
    fillRow->addWidget(new QLabel(QStringLiteral("Opacity:"), m_fillBox));
    m_fillOpacity = new QDoubleSpinBox(m_fillBox);
    m_fillOpacity->setRange(0.0, 100.0);
    m_fillOpacity->setDecimals(1);
    m_fillOpacity->setSuffix(QStringLiteral(" %"));
    m_fillOpacity->setAccessibleName(QStringLiteral("Fill opacity"));
    m_fillOpacity->setToolTip(QStringLiteral("0 % leaves the band unpainted; any other value paints it"));
    fillRow->addWidget(m_fillOpacity);
    fillRow->addStretch();
    v->addWidget(m_fillBox);

    m_shadowBox = new QGroupBox(QStringLiteral("Shadow"), page);
    auto* shadowLayout = new QVBoxLayout(m_shadowBox);
    m_shadow = new ui::ShadowEditor(m_shadowBox);
    m_shadow->setToolTip(QStringLiteral("The shadow the outline casts"));
    shadowLayout->addWidget(m_shadow);
    v->addWidget(m_shadowBox);
    v->addStretch();

    connect(m_add, &QToolButton::clicked, this, &FrameEditor::OnAddFrame);
    connect(m_remove, &QToolButton::clicked, this, &FrameEditor::OnRemoveFrame);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (m_current > 0)
            moveLayer(m_current, m_current - 1);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        // Down works only when the selected layer is not the last.
        if (m_current >= 0 && m_current + 1 < m_frame->subFrames.size())
            moveLayer(m_current, m_current + 1);
    });
    connect(m_layers, &QListWidget::currentRowChanged, this, [this](int row) {
        // Programmatic row changes in fillLayerList and selectLayer happen under m_updating and
        // are ignored here.
        if (!m_updating)
            selectLayer(row);
    });
    // A row dragged to another place: the layers follow the list.
    connect(m_layers->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (m_updating)
                    return;
                // The destination row counts the moved row, so a downward move is one less:
                // dragging row 0 below row 2 gives start 0, row 3, to 2; dragging row 2 to the top
                // gives row 0, to 0.
                const int to = row > start ? row - 1 : row;
                if (start < 0 || start >= m_frame->subFrames.size() || to == start)
                    return;
                // The clamp keeps the target inside the list; the list is then rebuilt from the
                // frame, so the two cannot disagree.
                m_frame->subFrames.move(start, std::clamp(to, 0, int(m_frame->subFrames.size()) - 1));
                m_current = to;
                fillLayerList();
                selectLayer(to);
                changed();
            });
    connect(m_expand, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating || !currentFrame())
            return;
        currentFrame()->isExpand = on;
        changed();
    });
    connect(m_edgeBox, &ui::ClickableBox::borderChanged, this, [this](int mask) {
        if (!currentFrame())
            return;
        // Each side's visible flag follows its bit in the mask.
        for (const SideInfo& side : kSides)
            (currentFrame()->*side.edge).visible = (mask & side.bit) != 0;
        changed();
    });
    connect(m_strokeButton, &QPushButton::clicked, this, &FrameEditor::OnFrameEdgeStroke);
    connect(m_fillType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating || !currentFrame())
            return;
        // 0 is colour and 1 is texture; the swatch is redrawn to match.
        currentFrame()->fill.type = index;
        updateFillControls();
        changed();
    });
    connect(m_fillSwatch, &QToolButton::clicked, this, &FrameEditor::OnChangeFillContent);
    connect(m_fillOpacity, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (m_updating || !currentFrame())
            return;
        currentFrame()->fill.opacity = float(v);
        changed();
    });
    connect(m_shadow, &ui::ShadowEditor::shadowChanged, this, [this] {
        if (!currentFrame())
            return;
        currentFrame()->shadow = m_shadow->shadow();
        changed();
    });
    return page;
}

QWidget* FrameEditor::makeInfoPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m_description = new QPlainTextEdit(page);
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setTabChangesFocus(true);
    m_description->setMaximumHeight(90);
    form->addRow(QStringLiteral("Description:"), m_description);
    m_version = new QDoubleSpinBox(page);
    m_version->setRange(0.0, 1000000.0);
    m_version->setDecimals(2);
    m_version->setAccessibleName(QStringLiteral("Version"));
    m_version->setToolTip(QStringLiteral("The frame's own version number"));
    form->addRow(QStringLiteral("Version:"), m_version);
    auto makeLine = [&](const QString& label, const QString& name) {
        auto* line = new QLineEdit(page);
        line->setAccessibleName(name);
        form->addRow(label, line);
        return line;
    };
    m_author = makeLine(QStringLiteral("Author:"), QStringLiteral("Author"));
    m_email = makeLine(QStringLiteral("E-mail:"), QStringLiteral("Author's e-mail"));
    m_website = makeLine(QStringLiteral("Website:"), QStringLiteral("Author's website"));
    auto* thumbRow = new QHBoxLayout();
    m_thumbnail = new QLabel(page);
    m_thumbnail->setAccessibleName(QStringLiteral("Thumbnail"));
    m_thumbnail->setFixedSize(208, 208);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    m_thumbnail->setFrameShape(QFrame::StyledPanel);
    thumbRow->addWidget(m_thumbnail);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), page);
    choose->setAccessibleName(QStringLiteral("Choose thumbnail"));
    choose->setToolTip(QStringLiteral("Choose a picture that shows the frame"));
    thumbRow->addWidget(choose, 0, Qt::AlignBottom);
    thumbRow->addStretch();
    form->addRow(QStringLiteral("Thumbnail:"), thumbRow);

    // Only what the user changes is written: showing a value must not round it.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            m_frame->description = m_description->toPlainText();
    });
    connect(m_version, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating)
            m_frame->version = float(v);
    });
    // textEdited comes only from the user, so these handlers need no m_updating check.
    connect(m_author, &QLineEdit::textEdited, this, [this](const QString& t) { m_frame->authorName = t; });
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& t) { m_frame->authorEmail = t; });
    connect(m_website, &QLineEdit::textEdited, this, [this](const QString& t) { m_frame->authorWebsite = t; });
    connect(choose, &QPushButton::clicked, this, &FrameEditor::OnChooseThumbnail);
    return page;
}

// Returns a pointer into the subFrames list, which inserting, removing or moving layers can
// invalidate; callers fetch it again after such changes.
SingleFrame* FrameEditor::currentFrame() const
{
    if (m_current < 0 || m_current >= m_frame->subFrames.size())
        return nullptr;
    return &m_frame->subFrames[m_current];
}

// Clearing and refilling resets the list's current row without reaching selectLayer, so callers
// follow with selectLayer to restore the selection.
void FrameEditor::fillLayerList()
{
    m_updating = true;
    m_layers->clear();
    for (const SingleFrame& layer : std::as_const(m_frame->subFrames))
        m_layers->addItem(layer.stringRepresentation());
    m_updating = false;
}

void FrameEditor::refreshRow()
{
    if (SingleFrame* layer = currentFrame())
        if (QListWidgetItem* item = m_layers->item(m_current))
            item->setText(layer->stringRepresentation());
}

void FrameEditor::selectLayer(int index)
{
    // Any out-of-range index becomes -1, and setCurrentRow(-1) clears the list selection.
    m_current = index >= 0 && index < m_frame->subFrames.size() ? index : -1;
    m_updating = true;
    m_layers->setCurrentRow(m_current);
    m_updating = false;
    showLayer();
}

void FrameEditor::showLayer()
{
    SingleFrame* layer = currentFrame();
    const bool have = layer != nullptr;
    m_layerBox->setEnabled(have);
    m_fillBox->setEnabled(have);
    m_shadowBox->setEnabled(have);
    m_remove->setEnabled(have);
    // With three layers and the last one selected, Up is enabled and Down is not.
    m_up->setEnabled(have && m_current > 0);
    m_down->setEnabled(have && m_current + 1 < m_frame->subFrames.size());
    m_updating = true;
    // With no layer selected, the disabled controls show a default layer's values.
    const SingleFrame shown = have ? *layer : SingleFrame::newSingleFrame();
    m_expand->setChecked(shown.isExpand);
    for (int side = 0; side < 4; ++side) {
        const FrameEdge& edge = shown.*kSides[side].edge;
        m_margin[side]->setValue(edge.margin);
        // Any unit other than 1 is shown as px.
        m_unit[side]->setCurrentIndex(edge.unit == 1 ? 1 : 0);
    }
    m_fillType->setCurrentIndex(shown.fill.type == 1 ? 1 : 0);
    m_fillOpacity->setValue(shown.fill.opacity);
    m_shadow->setShadow(shown.shadow);
    m_updating = false;
    updateEdge();
    updateFillControls();
}

void FrameEditor::updateEdge()
{
    const SingleFrame* layer = currentFrame();
    const SingleFrame shown = layer ? *layer : SingleFrame::newSingleFrame();
    int mask = 0;
    for (const SideInfo& side : kSides)
        if ((shown.*side.edge).visible)
            mask |= side.bit;
    m_edgeBox->setBorder(mask);
    // Width and colour are taken from the top edge, because the outline sheet edits the top edge
    // and copies it to the other sides; an unset colour shows white.
    m_edgeBox->setLineWidth(shown.top.strokeWidth);
    m_edgeBox->setLineColor(shown.top.strokeColor.value_or(QColor(Qt::white)));
}

void FrameEditor::updateFillControls()
{
    const SingleFrame* layer = currentFrame();
    const FrameFill fill = layer ? layer->fill : SingleFrame::newSingleFrame().fill;
    m_fillSwatch->setColor(fill.color.value_or(QColor(Qt::white)));
    if (fill.type == 0)
        m_fillSwatch->setPattern({});
    else
        m_fillSwatch->setPattern(fill.texture.isNull() ? ui::transparentBackground() : fill.texture);
    m_fillSwatch->setAccessibleName(fill.type == 0 ? QStringLiteral("Fill colour") : QStringLiteral("Fill texture"));
}

void FrameEditor::OnAddFrame()
{
    // The new layer goes right after the selection, e.g. at 2 when layer 1 is selected, or at the
    // end when nothing is selected.
    const int at = m_current >= 0 ? m_current + 1 : int(m_frame->subFrames.size());
    m_frame->subFrames.insert(at, SingleFrame::newSingleFrame());
    fillLayerList();
    selectLayer(at);
    changed();
}

void FrameEditor::OnRemoveFrame()
{
    if (!currentFrame())
        return;
    const int removed = m_current;
    m_frame->subFrames.removeAt(removed);
    fillLayerList();
    // The same index stays selected, or the new last one: removing index 2 of 3 selects 1, and
    // removing the only layer gives -1, which means no selection.
    selectLayer(std::min(removed, int(m_frame->subFrames.size()) - 1));
    changed();
}

void FrameEditor::moveLayer(int from, int to)
{
    const int count = int(m_frame->subFrames.size());
    // A move out of range or onto itself changes nothing.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    m_frame->subFrames.move(from, to);
    fillLayerList();
    selectLayer(to);
    changed();
}

void FrameEditor::OnFrameEdgeStroke()
{
    SingleFrame* layer = currentFrame();
    // Only one outline sheet at a time, and only for a selected layer.
    if (!layer || m_strokeSheet)
        return;
    // The sheet edits the layer's top edge in place; window modality blocks the editor while it is
    // open, so the layer list cannot change under that pointer.
    m_strokeSheet = new StrokeSheet(&layer->top, this);
    m_strokeSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_strokeSheet->setWindowModality(Qt::WindowModal);
    // The index is captured so the layer can be found again from the list once the sheet has
    // finished.
    const int index = m_current;
    connect(m_strokeSheet, &QDialog::finished, this, [this, index] {
        // OK or Cancel: the four sides share the top side's stroke.
        if (index < 0 || index >= m_frame->subFrames.size())
            return;
        SingleFrame& l = m_frame->subFrames[index];
        for (FrameEdge* edge : {&l.left, &l.right, &l.bottom}) {
            edge->strokeColor = l.top.strokeColor;
            edge->strokeWidth = l.top.strokeWidth;
            edge->strokeOpacity = l.top.strokeOpacity;
        }
        updateEdge();
        changed();
    });
    // open() returns at once; the result arrives through finished.
    m_strokeSheet->open();
}

StrokeSheet* FrameEditor::strokeSheet() const
{
    return m_strokeSheet;
}

void FrameEditor::OnChangeFillContent()
{
    SingleFrame* layer = currentFrame();
    if (!layer)
        return;
    // A colour fill opens the colour chooser and a texture fill opens the image file chooser; an
    // unset chooser makes the click do nothing.
    if (layer->fill.type == 0) {
        const auto& chooser = ui::choosers().color;
        if (!chooser)
            return;
        if (std::optional<QColor> c =
                chooser(layer->fill.color.value_or(QColor(Qt::white)), this, QStringLiteral("Fill colour"))) {
            layer = currentFrame(); // the chooser ran an event loop
            if (!layer)
                return;
            layer->fill.color = *c;
            updateFillControls();
            changed();
        }
        return;
    }
    const auto& chooser = ui::choosers().imageFile;
    if (!chooser)
        return;
    const QString path = chooser(this, QStringLiteral("Choose Texture"));
    // The layer is fetched again after the chooser returns, for the same reason as in the colour
    // branch.
    layer = currentFrame();
    if (path.isEmpty() || !layer)
        return;
    const QImage texture = readPicture(path);
    if (texture.isNull())
        return; // a file that is no picture changes nothing
    layer->fill.texture = texture;
    // The source path is kept next to the loaded picture.
    layer->fill.textureFile = path;
    updateFillControls();
    changed();
}

void FrameEditor::OnChooseThumbnail()
{
    const auto& chooser = ui::choosers().imageFile;
    if (!chooser)
        return;
    const QString path = chooser(this, QStringLiteral("Choose Thumbnail"));
    if (path.isEmpty())
        return;
    // A file that is no picture leaves the frame without a thumbnail.
    const QImage picture = readPicture(path);
    // The picture is resized to 200×200; no preview is requested, because only the thumbnail label
    // changes.
    m_frame->thumbnail = picture.isNull() ? QImage() : resizedImageOfSize(picture, 200, 200);
    showThumbnail();
}

void FrameEditor::showThumbnail()
{
    if (m_frame->thumbnail.isNull()) {
        // An empty pixmap plus a text tells the user no thumbnail is set.
        m_thumbnail->setPixmap({});
        m_thumbnail->setText(QStringLiteral("No thumbnail"));
        return;
    }
    m_thumbnail->setPixmap(QPixmap::fromImage(m_frame->thumbnail));
}

void FrameEditor::changed()
{
    // The whole working frame is sent with each request; the renderer's rendered signal updates
    // the preview.
    m_renderer->request({m_frame});
}

// If saving fails, the dialog stays open and nothing else changes.
void FrameEditor::OnSave()
{
    // The copy goes to the file first; the library's frame takes the values
    // only once they are safely stored.
    if (!savePhotoFrame(m_frame))
        return;
    if (m_original) {
        *m_original = *m_frame;
        // A frame that had never been saved joined the library as the copy;
        // the library holds the caller's object instead.
        for (auto& listed : availablePhotoFrames())
            if (listed == m_frame)
                listed = m_original;
        m_saved = m_original;
    } else {
        m_saved = m_frame;
    }
    // m_saved now holds the library's object for a new or an edited frame, and the dialog closes
    // as accepted.
    accept();
}

} // namespace qrv::app
