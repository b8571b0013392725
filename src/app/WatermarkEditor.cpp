/*
 * Dialog that edits a watermark's text mark and image mark. It works on a clone of the given
 * definition, or on fresh defaults when none is given. Each widget writes straight into the clone
 * and calls changed, which sends the clone to a PreviewRenderer whose images go to the preview
 * widget. showValues fills the widgets under the m_updating flag so that their signals don't write
 * back. OnSave first stores the clone with saveWatermark; only if that succeeds does it copy the
 * values into the original and point the library's entry at it.
 */
#include "app/WatermarkEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/EditorFrame.h"
#include "platform/AlertController.h"
#include "ui/AnchorGrid.h"
#include "ui/Choosers.h"
#include "ui/ColorSwatch.h"
#include "ui/ImagePreview.h"
#include "ui/PreviewRenderer.h"
#include "ui/ShadowEditor.h"
#include "watermark/TagSubstitution.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

namespace qrv::app {

namespace {

// The tag menu: titles and the tags they insert; "-" separates groups.
const std::pair<const char*, const char*> kTagMenu[] = {
    {"FileName", "<Filename>"},
    {"Creation Date", "<Date>"},
    {"Creation Time", "<Time>"},
    {"Width", "<Width>"},
    {"Height", "<Height>"},
    {"-", ""},
    {"Exposure Time", "<ExpTime>"},
    {"Focal Number", "<FNumber>"},
    {"Focal Length", "<FLength>"},
    {"ISO", "<ISO>"},
    {"Lens Model", "<LensModel>"},
    {"-", ""},
    {"Camera Maker", "<Maker>"},
    {"Camera Model", "<Model>"},
    {"Device Software Version", "<DSVersion>"},
};

// Shared spin-box setup; the accessible name and tool tip come from the caller, and the width is
// at least 90 px.
QDoubleSpinBox* makeSpin(QWidget* parent, const QString& name, const QString& tip, double min, double max,
                         const QString& suffix, int decimals = 1)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(min, max);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setAccessibleName(name);
    spin->setToolTip(tip);
    spin->setMinimumWidth(90);
    return spin;
}

// Uses the point size, or the pixel size for a font that has none. For example, a bold 12 pt font
// reads "Family, 12 pt, bold", and 10.25 pt is shown as "10.25".
QString describeFont(const QFont& font)
{
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    QString text = QStringLiteral("%1, %2 pt").arg(font.family()).arg(size, 0, 'g', 4);
    if (font.bold())
        text += QStringLiteral(", bold");
    if (font.italic())
        text += QStringLiteral(", italic");
    return text;
}

} // namespace

QImage samplePreviewImage()
{
    static const QImage image = [] {
        QImage img(900, 600, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 380);
        sky.setColorAt(0, QColor(0x5b, 0x8d, 0xc9));
        sky.setColorAt(1, QColor(0xd8, 0xe6, 0xf0));
        p.fillRect(img.rect(), sky);
        QPainterPath far;
        far.moveTo(0, 360);
        far.cubicTo(200, 250, 380, 330, 560, 280);
        far.cubicTo(700, 240, 820, 300, 900, 270);
        far.lineTo(900, 600);
        far.lineTo(0, 600);
        p.fillPath(far, QColor(0x6f, 0x8f, 0x7a));
        QPainterPath near;
        near.moveTo(0, 450);
        near.cubicTo(250, 380, 500, 470, 900, 400);
        near.lineTo(900, 600);
        near.lineTo(0, 600);
        QLinearGradient field(0, 400, 0, 600);
        field.setColorAt(0, QColor(0x7d, 0xa3, 0x4f));
        field.setColorAt(1, QColor(0x4c, 0x6e, 0x2e));
        p.fillPath(near, field);
        return img;
    }();
    return image;
}

// Defaults for a new definition: text at the bottom left at 90 % opacity, and the picture at the
// top right at full opacity and 100 % scale.
std::shared_ptr<WatermarkWrapper> WatermarkEditor::newWatermark()
{
    auto w = std::make_shared<WatermarkWrapper>();
    w->textMark()->opacity = 90;
    w->textMark()->position = PositionBottomLeft;
    w->textMark()->text = QStringLiteral("Created by");
    w->imageMark()->opacity = 100;
    w->imageMark()->position = PositionTopRight;
    w->imageMark()->scale = 100;
    return w;
}

WatermarkEditor::WatermarkEditor(std::shared_ptr<WatermarkWrapper> original, const QImage& previewImage,
                                 QWidget* parent)
    : QDialog(parent), m_original(std::move(original))
{
    // Editing a clone keeps the original unchanged until OnSave; Cancel simply discards the clone.
    m_watermark = m_original ? std::static_pointer_cast<WatermarkWrapper>(m_original->clone()) : newWatermark();
    setObjectName(QStringLiteral("WatermarkEditor"));
    setWindowTitle(m_original ? QStringLiteral("Edit Watermark") : QStringLiteral("New Watermark"));
    // The tab pages are built inside this callback, so every widget pointer they set exists before
    // showValues runs below.
    const EditorFrame frame =
        makeEditorFrame(this, QStringLiteral("The watermark drawn on a photo"),
                        QStringLiteral("The name shown in the lists of watermarks"), [this](QTabWidget* tabs) {
                            tabs->addTab(makeTextPage(), QStringLiteral("Text"));
                            tabs->addTab(makeImagePage(), QStringLiteral("Image"));
                        });
    m_preview = frame.preview;
    m_name = frame.name;
    m_tabs = frame.tabs;
    m_buttons = frame.buttons;
    connect(m_buttons, &QDialogButtonBox::accepted, this, &WatermarkEditor::OnSave);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // textEdited fires only on user typing, so the setText in showValues does not land here.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_watermark->setName(text);
        changed();
    });

    m_renderer = new ui::PreviewRenderer(this);
    // A null photo from the caller falls back to the built-in sample picture.
    m_renderer->setImage(previewImage.isNull() ? samplePreviewImage() : previewImage);
    connect(m_renderer, &ui::PreviewRenderer::rendered, m_preview, &ui::ImagePreview::setImage);

    // The widgets are filled first; changed then asks for the first preview render.
    showValues();
    changed();
    resize(1060, 700);
}

WatermarkEditor::~WatermarkEditor() = default;

QWidget* WatermarkEditor::makeTextPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    // The mark is fetched again on each call rather than held as a pointer.
    auto mark = [this] { return m_watermark->textMark(); };

    auto* textBox = new QGroupBox(QStringLiteral("Text"), page);
    auto* textForm = new QFormLayout(textBox);
    m_textEnable = new QCheckBox(QStringLiteral("Draw the text"), textBox);
    m_textEnable->setToolTip(QStringLiteral("Draw this text on every converted image"));
    textForm->addRow(m_textEnable);
    auto* patternRow = new QHBoxLayout();
    m_pattern = new QLineEdit(textBox);
    m_pattern->setAccessibleName(QStringLiteral("Text"));
    m_pattern->setToolTip(QStringLiteral("The text; tags such as <Date> are filled from each photo"));
    patternRow->addWidget(m_pattern, 1);
    m_tagButton = new QToolButton(textBox);
    m_tagButton->setText(QStringLiteral("Insert Tag"));
    m_tagButton->setAccessibleName(QStringLiteral("Insert tag"));
    m_tagButton->setToolTip(QStringLiteral("Insert a tag filled from each photo at the cursor"));
    m_tagButton->setPopupMode(QToolButton::InstantPopup);
    m_tagButton->setMinimumWidth(m_tagButton->sizeHint().width() + 16); // room for the menu arrow
    // Clicking the button must not take the focus (and the selection) away
    // from the text field.
    m_tagButton->setFocusPolicy(Qt::TabFocus);
    m_tagMenu = new QMenu(m_tagButton);
    // A "-" title adds a separator; each other row becomes an action whose data and tool tip are
    // the tag it inserts.
    for (const auto& [title, tag] : kTagMenu) {
        if (QLatin1String(title) == QLatin1String("-")) {
            m_tagMenu->addSeparator();
            continue;
        }
        QAction* action = m_tagMenu->addAction(QString::fromUtf8(title));
        const QString value = QString::fromUtf8(tag);
        action->setData(value);
        action->setToolTip(value);
        connect(action, &QAction::triggered, this, [this, value] { OnChooseTemplate(value); });
    }
    m_tagButton->setMenu(m_tagMenu);
    patternRow->addWidget(m_tagButton);
    textForm->addRow(QStringLiteral("Text:"), patternRow);
    m_sample = new QLabel(textBox);
    m_sample->setAccessibleName(QStringLiteral("Sample text"));
    m_sample->setToolTip(QStringLiteral("The text with sample values in place of the tags"));
    m_sample->setTextFormat(Qt::PlainText);
    m_sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sample->setForegroundRole(QPalette::PlaceholderText);
    textForm->addRow(QStringLiteral("Sample:"), m_sample);
    v->addWidget(textBox);

    auto* fontBox = new QGroupBox(QStringLiteral("Font and colour"), page);
    auto* fontForm = new QFormLayout(fontBox);
    m_fontButton = new QPushButton(fontBox);
    m_fontButton->setAccessibleName(QStringLiteral("Font"));
    m_fontButton->setToolTip(QStringLiteral("Choose the font of the text"));
    fontForm->addRow(QStringLiteral("Font:"), m_fontButton);
    auto* colorRow = new QHBoxLayout();
    m_color = new ui::ColorSwatch(QStringLiteral("Text colour"), fontBox);
    colorRow->addWidget(m_color);
    colorRow->addSpacing(12);
    colorRow->addWidget(new QLabel(QStringLiteral("Opacity:"), fontBox));
    m_textOpacity = makeSpin(fontBox, QStringLiteral("Text opacity"), QStringLiteral("Opacity of the text"), 0, 100,
                             QStringLiteral(" %"));
    colorRow->addWidget(m_textOpacity);
    colorRow->addStretch();
    fontForm->addRow(QStringLiteral("Colour:"), colorRow);
    v->addWidget(fontBox);

    auto* shadowBox = new QGroupBox(QStringLiteral("Shadow"), page);
    auto* shadowLayout = new QVBoxLayout(shadowBox);
    m_shadow = new ui::ShadowEditor(shadowBox);
    shadowLayout->addWidget(m_shadow);
    v->addWidget(shadowBox);

    auto* positionBox = new QGroupBox(QStringLiteral("Position"), page);
    auto* positionRow = new QHBoxLayout(positionBox);
    m_textAnchor = new ui::AnchorGrid(positionBox);
    positionRow->addWidget(m_textAnchor, 0, Qt::AlignTop);
    positionRow->addSpacing(12);
    auto* offsets = new QFormLayout();
    m_textX =
        makeSpin(positionBox, QStringLiteral("Text horizontal offset"),
                 QStringLiteral("Distance from the anchored edge, inward"), -100000, 100000, QStringLiteral(" px"));
    m_textY =
        makeSpin(positionBox, QStringLiteral("Text vertical offset"),
                 QStringLiteral("Distance from the anchored edge, inward"), -100000, 100000, QStringLiteral(" px"));
    m_textUnit = new QComboBox(positionBox);
    m_textUnit->addItems({QStringLiteral("Pixels"), QStringLiteral("Percent of the image")});
    m_textUnit->setAccessibleName(QStringLiteral("Offset unit"));
    m_textUnit->setToolTip(QStringLiteral("Offsets in pixels or in percent of the image's width and height"));
    offsets->addRow(QStringLiteral("Horizontal:"), m_textX);
    offsets->addRow(QStringLiteral("Vertical:"), m_textY);
    offsets->addRow(QStringLiteral("Unit:"), m_textUnit);
    positionRow->addLayout(offsets);
    positionRow->addStretch();
    v->addWidget(positionBox);
    v->addStretch();

    // setChecked in showValues emits toggled, so the m_updating guard keeps the values being
    // loaded from being written back and rendered.
    connect(m_textEnable, &QCheckBox::toggled, this, [this, mark](bool on) {
        if (m_updating)
            return;
        mark()->enable = on;
        changed();
    });
    connect(m_pattern, &QLineEdit::textEdited, this, [this, mark](const QString& text) {
        mark()->text = text;
        showSample();
        changed();
    });
    connect(m_fontButton, &QPushButton::clicked, this, &WatermarkEditor::OnChooseFont);
    connect(m_color, &ui::ColorSwatch::colorChosen, this, [this, mark](const QColor& c) {
        mark()->color = c;
        changed();
    });
    connect(m_shadow, &ui::ShadowEditor::shadowChanged, this, [this, mark] {
        mark()->shadow = m_shadow->shadow();
        changed();
    });
    connect(m_textAnchor, &ui::AnchorGrid::positionChanged, this, [this, mark](int code) {
        mark()->position = code;
        changed();
    });
    // valueChanged also fires on programmatic setValue, so each bound spin box skips its write
    // while m_updating is set.
    auto bindDouble = [this](QDoubleSpinBox* spin, auto field) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double v) {
            if (m_updating)
                return;
            field(v);
            changed();
        });
    };
    bindDouble(m_textOpacity, [mark](double v) { mark()->opacity = v; });
    bindDouble(m_textX, [mark](double v) { mark()->xoffset = v; });
    bindDouble(m_textY, [mark](double v) { mark()->yoffset = v; });
    // Index 1 means percent and any other index means pixels; the offset suffixes follow the
    // choice.
    connect(m_textUnit, &QComboBox::currentIndexChanged, this, [this, mark](int index) {
        if (m_updating)
            return;
        mark()->unit = index;
        const QString suffix = index == 1 ? QStringLiteral(" %") : QStringLiteral(" px");
        m_textX->setSuffix(suffix);
        m_textY->setSuffix(suffix);
        changed();
    });
    return page;
}

QWidget* WatermarkEditor::makeImagePage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto mark = [this] { return m_watermark->imageMark(); };

    auto* imageBox = new QGroupBox(QStringLiteral("Image"), page);
    auto* imageForm = new QFormLayout(imageBox);
    m_imageEnable = new QCheckBox(QStringLiteral("Draw the image"), imageBox);
    m_imageEnable->setToolTip(QStringLiteral("Draw this picture on every converted image"));
    imageForm->addRow(m_imageEnable);
    auto* pictureRow = new QHBoxLayout();
    m_imageThumb = new QLabel(imageBox);
    m_imageThumb->setAccessibleName(QStringLiteral("Picture"));
    m_imageThumb->setFixedSize(96, 72);
    m_imageThumb->setAlignment(Qt::AlignCenter);
    m_imageThumb->setFrameShape(QFrame::StyledPanel);
    pictureRow->addWidget(m_imageThumb);
    m_chooseImage = new QPushButton(QStringLiteral("Choose Picture…"), imageBox);
    m_chooseImage->setAccessibleName(QStringLiteral("Choose picture"));
    m_chooseImage->setToolTip(QStringLiteral("Choose the picture to stamp on the images"));
    pictureRow->addWidget(m_chooseImage, 0, Qt::AlignBottom);
    pictureRow->addStretch();
    imageForm->addRow(QStringLiteral("Picture:"), pictureRow);
    m_imageScale =
        makeSpin(imageBox, QStringLiteral("Image scale"),
                 QStringLiteral("Drawn size in percent of the picture's own size"), 0, 10000, QStringLiteral(" %"));
    imageForm->addRow(QStringLiteral("Scale:"), m_imageScale);
    m_imageOpacity = makeSpin(imageBox, QStringLiteral("Image opacity"), QStringLiteral("Opacity of the picture"), 0,
                              100, QStringLiteral(" %"));
    imageForm->addRow(QStringLiteral("Opacity:"), m_imageOpacity);
    v->addWidget(imageBox);

    auto* positionBox = new QGroupBox(QStringLiteral("Position"), page);
    auto* positionRow = new QHBoxLayout(positionBox);
    m_imageAnchor = new ui::AnchorGrid(positionBox);
    positionRow->addWidget(m_imageAnchor, 0, Qt::AlignTop);
    positionRow->addSpacing(12);
    auto* offsets = new QFormLayout();
    m_imageX = makeSpin(positionBox, QStringLiteral("Image horizontal offset"),
                        QStringLiteral("Distance from the anchored edge, inward, in pixels"), -100000, 100000,
                        QStringLiteral(" px"));
    m_imageY = makeSpin(positionBox, QStringLiteral("Image vertical offset"),
                        QStringLiteral("Distance from the anchored edge, inward, in pixels"), -100000, 100000,
                        QStringLiteral(" px"));
    offsets->addRow(QStringLiteral("Horizontal:"), m_imageX);
    offsets->addRow(QStringLiteral("Vertical:"), m_imageY);
    positionRow->addLayout(offsets);
    positionRow->addStretch();
    v->addWidget(positionBox);
    v->addStretch();

    connect(m_imageEnable, &QCheckBox::toggled, this, [this, mark](bool on) {
        if (m_updating)
            return;
        mark()->enable = on;
        changed();
    });
    connect(m_chooseImage, &QPushButton::clicked, this, &WatermarkEditor::OnLoadImage);
    connect(m_imageAnchor, &ui::AnchorGrid::positionChanged, this, [this, mark](int code) {
        mark()->position = code;
        changed();
    });
    auto bindDouble = [this](QDoubleSpinBox* spin, auto field) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double v) {
            if (m_updating)
                return;
            field(v);
            changed();
        });
    };
    // The scale is stored as float, and 150 means drawn at 1.5 times the picture's own size.
    bindDouble(m_imageScale, [mark](double v) { mark()->scale = float(v); });
    bindDouble(m_imageOpacity, [mark](double v) { mark()->opacity = v; });
    bindDouble(m_imageX, [mark](double v) { mark()->xoffset = v; });
    bindDouble(m_imageY, [mark](double v) { mark()->yoffset = v; });
    return page;
}

void WatermarkEditor::showValues()
{
    // Set for the whole fill so that guarded widget signals neither write to the clone nor request
    // renders; it is cleared before the show helpers, which only set display text and images.
    m_updating = true;
    const auto& text = m_watermark->textMark();
    const auto& image = m_watermark->imageMark();
    m_name->setText(m_watermark->name());
    m_textEnable->setChecked(text->enable);
    m_pattern->setText(text->text);
    m_color->setColor(text->color.value_or(QColor(Qt::black)));
    m_textOpacity->setValue(text->opacity);
    m_shadow->setShadow(text->shadow);
    m_textAnchor->setPosition(text->position);
    // Any stored unit other than 1 is shown as pixels.
    m_textUnit->setCurrentIndex(text->unit == 1 ? 1 : 0);
    const QString suffix = text->unit == 1 ? QStringLiteral(" %") : QStringLiteral(" px");
    m_textX->setSuffix(suffix);
    m_textY->setSuffix(suffix);
    m_textX->setValue(text->xoffset);
    m_textY->setValue(text->yoffset);
    m_imageEnable->setChecked(image->enable);
    m_imageScale->setValue(image->scale);
    m_imageOpacity->setValue(image->opacity);
    m_imageAnchor->setPosition(image->position);
    m_imageX->setValue(image->xoffset);
    m_imageY->setValue(image->yoffset);
    m_updating = false;
    showFont();
    showImage();
    showSample();
}

void WatermarkEditor::showFont()
{
    m_fontButton->setText(describeFont(m_watermark->textMark()->font));
}

void WatermarkEditor::showImage()
{
    const QImage& image = m_watermark->imageMark()->image;
    if (image.isNull()) {
        m_imageThumb->setPixmap({});
        m_imageThumb->setText(QStringLiteral("No picture"));
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // The thumbnail fits the 96×72 label less 8 device pixels: at ratio 1 it fits 88×64, and at
    // ratio 2 it fits 184×136.
    QImage thumb =
        image.scaled(m_imageThumb->size() * dpr - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    thumb.setDevicePixelRatio(dpr);
    m_imageThumb->setPixmap(QPixmap::fromImage(thumb));
}

QString WatermarkEditor::sampleText() const
{
    // The text mark's pattern is expanded with an empty file path.
    return InfoContentStringForFile(QString(), m_watermark->textMark()->text);
}

void WatermarkEditor::showSample()
{
    m_sample->setText(sampleText());
}

WatermarkEditor::Insertion WatermarkEditor::insertTag(const QString& text, int start, int length, const QString& tag)
{
    // Out-of-range positions are clamped. With text "ab", start 1, length 0 and tag "<ISO>", the
    // result is "a<ISO>b" with the caret at 6. A start of 9 becomes 2 and appends the tag, and a
    // length of 5 from start 1 becomes 1 and replaces "b".
    start = std::clamp(start, 0, int(text.size()));
    length = std::clamp(length, 0, int(text.size()) - start);
    Insertion result;
    result.text = text.left(start) + tag + text.mid(start + length);
    result.caret = start + int(tag.size());
    return result;
}

void WatermarkEditor::OnChooseTemplate(const QString& tag)
{
    if (tag.isEmpty())
        return;
    const QString s = m_pattern->text();
    // Without focus the defaults stay at 0, so the tag goes in at the very start.
    int start = 0;
    int length = 0;
    // Only a field being edited has a selection or caret that counts.
    if (m_pattern->hasFocus()) {
        if (m_pattern->hasSelectedText()) {
            start = m_pattern->selectionStart();
            length = int(m_pattern->selectedText().size());
        } else {
            start = m_pattern->cursorPosition();
        }
    }
    const Insertion insertion = insertTag(s, start, length, tag);
    m_pattern->setText(insertion.text);
    m_pattern->setCursorPosition(insertion.caret);
    // setText does not emit textEdited, so the clone's text is updated here directly.
    m_watermark->textMark()->text = insertion.text;
    showSample();
    changed();
}

void WatermarkEditor::OnChooseFont()
{
    // With no font chooser installed, or a cancelled choice, the font stays as it is.
    const auto& chooser = ui::choosers().font;
    if (!chooser)
        return;
    if (std::optional<QFont> font = chooser(m_watermark->textMark()->font, this)) {
        m_watermark->textMark()->font = *font;
        showFont();
        changed();
    }
}

void WatermarkEditor::OnLoadImage()
{
    const auto& chooser = ui::choosers().imageFile;
    if (!chooser)
        return;
    // An empty path means the choice was cancelled.
    const QString path = chooser(this, QStringLiteral("Choose Picture"));
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A picture that fails to read is reported with the reader's error, and the current picture is
    // kept.
    if (image.isNull()) {
        AlertController::controller().MsgBox(
            QStringLiteral("'%1' could not be read as a picture (%2).").arg(path, reader.errorString()), this);
        return;
    }
    m_watermark->imageMark()->image = image;
    showImage();
    changed();
}

void WatermarkEditor::changed()
{
    // Each change asks for a render of a list holding only the clone.
    m_renderer->request({m_watermark});
}

void WatermarkEditor::OnSave()
{
    // The copy goes to the file first; the library's definition takes the
    // values only once they are safely stored.
    if (!saveWatermark(m_watermark))
        return;
    // The marks are assigned into the original's own mark objects, so any holder of the original
    // sees the saved values.
    if (m_original) {
        m_original->setName(m_watermark->name());
        *m_original->textMark() = *m_watermark->textMark();
        *m_original->imageMark() = *m_watermark->imageMark();
        m_original->filepath = m_watermark->filepath;
        m_original->isNew = m_watermark->isNew;
        m_original->isGood = m_watermark->isGood;
        // A definition that had never been saved joined the library as the
        // copy; the library holds the caller's object instead.
        for (auto& listed : availableWatermarks())
            if (listed == m_watermark)
                listed = m_original;
        // m_saved is the object that now carries the stored values: the original when one was
        // edited, the clone for a new watermark.
        m_saved = m_original;
    } else {
        m_saved = m_watermark;
    }
    // The dialog closes only on this path; if saving fails it stays open and nothing is copied.
    accept();
}

} // namespace qrv::app
