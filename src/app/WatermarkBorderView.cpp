/*
 * Wizard page that edits the converter's ordered list of watermark and photo-frame actions and
 * previews their effect on one of the job's photos. An ActionListModel wraps the converter's
 * actions and feeds the table. Menus, buttons, drag and drop, preset files and the plugged-in
 * definition editors change the list through that model. Every actionsChanged signal sends the
 * current photo and the whole list to an ActionPreviewRenderer; its rendered signal stores and
 * shows the result and clears opCreator. On Next, the list is written to the settings' defaults,
 * with preset entries pointed at matching library files where one exists.
 */
#include "app/WatermarkBorderView.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ActionListModel.h"
#include "app/ActionPreviewRenderer.h"
#include "app/DefinitionEditors.h"
#include "app/PreviewWindowController.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"
#include "watermark/ActionLibrary.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

namespace qrv::app {

namespace {

// Fixed size of the preview label; showSample fits the picture into this box less 8 px on each
// axis.
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 320;

// Builds the page's tool buttons; the tip doubles as the accessible name.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(false);
    return b;
}

// What the remembered list says of an action: its switch, its class and its
// definition file.
class RememberedAction : public Action {
public:
    // Holds only a switch, a class name and a definition file path: its name is empty, it has no
    // add-ons, and clone copies those three values.
    RememberedAction(bool enabled, QString className, QString path)
        : m_enabled(enabled), m_className(std::move(className)), m_path(std::move(path))
    {
    }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    QString name() const override { return {}; }
    QString className() const override { return m_className; }
    QList<std::shared_ptr<AddOn>> array() const override { return {}; }
    std::shared_ptr<Action> clone() const override { return std::make_shared<RememberedAction>(*this); }
    QString actionFilePath() const override { return m_path; }

private:
    bool m_enabled;
    QString m_className;
    QString m_path;
};

// The list to remember. An action read from a preset has no file of its own;
// when the library holds the very same definition, the list refers to that
// file, so the next run (and the command line's last actions) draws it too.
QList<std::shared_ptr<Action>> rememberedActions(const QList<std::shared_ptr<Action>>& actions)
{
    // Each action that is null or already has a file is kept as it is. Otherwise the serialized
    // definition is compared with every library watermark, then every photo frame. The first
    // candidate that has a file, the same class and identical data supplies the path, and later
    // matches are ignored because path is no longer empty.
    QList<std::shared_ptr<Action>> list;
    for (const std::shared_ptr<Action>& action : actions) {
        if (!action || !action->actionFilePath().isEmpty()) {
            list << action;
            continue;
        }
        const QByteArray definition = action->toData();
        QString path;
        auto match = [&](const auto& available) {
            for (const auto& candidate : available) {
                if (path.isEmpty() && !candidate->actionFilePath().isEmpty() &&
                    candidate->className() == action->className() && candidate->toData() == definition)
                    path = candidate->actionFilePath();
            }
        };
        // An action that serializes to nothing is never matched and is kept as it is.
        if (!definition.isEmpty()) {
            match(availableWatermarks());
            match(availablePhotoFrames());
        }
        // With a match, the entry is replaced by a RememberedAction that keeps the action's switch
        // and refers to the library file.
        list << (path.isEmpty() ? action
                                : std::make_shared<RememberedAction>(action->enabled(), action->className(), path));
    }
    return list;
}

} // namespace

WatermarkBorderView::WatermarkBorderView(ConvertWizard* wizard)
    : WizardPage(QStringLiteral("Watermark"), QStringLiteral("Watermarks and frames"), wizard)
{
    // The model is built over the converter's own action list, so edits here are what the job
    // draws.
    m_model = new ActionListModel(wizard->converter().actions(), this);
    m_renderer = new ActionPreviewRenderer(this);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("actionTable"));
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Actions"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // These settings make dragging a row move it. With overwrite mode off, a drop inserts between
    // rows instead of replacing the row under the cursor.
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDragDropOverwriteMode(false);
    m_table->setDefaultDropAction(Qt::MoveAction);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ActionListModel::SwitchColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ActionListModel::NameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ActionListModel::KindColumn, QHeaderView::ResizeToContents);
    m_table->setIconSize(QSize(20, 20));
    m_table->setMinimumSize(300, 260);
    m_table->setToolTip(QStringLiteral("Drawn on every photo from top to bottom; drag a row to change the order"));
    // A double-click on any column except the switch opens the editor, so double-clicking the
    // switch does not also open the editor.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != ActionListModel::SwitchColumn)
            editAction(index.row());
    });

    m_add = toolButton(this, QStringLiteral("addAction"), QStringLiteral("+"),
                       QStringLiteral("Add a watermark or a photo frame"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(m_add);
    m_add->setMenu(addMenu);
    // The menu is rebuilt each time it opens. clear() drops the entries, but the submenus are
    // children of addMenu and would stay alive, so the old ones are deleted with deleteLater once
    // the current event is handled.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] {
        // Built afresh each time, from the definitions available now.
        for (QMenu* old : addMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            old->deleteLater();
        addMenu->clear();
        addMenu->addMenu(watermarkMenu(addMenu));
        addMenu->addMenu(frameMenu(addMenu));
    });
    m_remove = toolButton(this, QStringLiteral("removeAction"), QStringLiteral("−"),
                          QStringLiteral("Remove the selected action"));
    connect(m_remove, &QToolButton::clicked, this, &WatermarkBorderView::OnRemove);
    m_presets = toolButton(this, QStringLiteral("presets"), QStringLiteral("Presets"),
                           QStringLiteral("Load or save the whole list as a preset"));
    m_presets->setPopupMode(QToolButton::InstantPopup);
    m_presets->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* presets = new QMenu(m_presets);
    m_presets->setMenu(presets);
    // Rebuilt on every opening so that Save reflects whether the list is empty now and the bundled
    // presets are read afresh.
    connect(presets, &QMenu::aboutToShow, this, [this, presets] {
        presets->clear();
        fillPresetsMenu(presets);
    });

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("sampleImage"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setToolTip(QStringLiteral("Click to see the decorated photo large"));
    m_preview->setAccessibleName(QStringLiteral("Preview of the decorated photo"));
    m_preview->setCursor(Qt::PointingHandCursor);
    // The filter turns clicks on the label into OnImageClicked; see eventFilter.
    m_preview->installEventFilter(this);

    m_previous = toolButton(this, QStringLiteral("previousPhoto"), QString(), QStringLiteral("Previous photo"));
    m_previous->setArrowType(Qt::LeftArrow);
    m_nextPhoto = toolButton(this, QStringLiteral("nextPhoto"), QString(), QStringLiteral("Next photo"));
    m_nextPhoto->setArrowType(Qt::RightArrow);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("navigator"));
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setMinimumWidth(80);
    // OnNavigatePhoto takes 0 for the previous photo and 2 for the next.
    connect(m_previous, &QToolButton::clicked, this, [this] { OnNavigatePhoto(0); });
    connect(m_nextPhoto, &QToolButton::clicked, this, [this] { OnNavigatePhoto(2); });

    auto* listButtons = new QHBoxLayout;
    listButtons->setSpacing(4);
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_remove);
    listButtons->addStretch(1);
    listButtons->addWidget(m_presets);
    auto* left = new QVBoxLayout;
    left->addWidget(m_table, 1);
    left->addLayout(listButtons);

    auto* navigator = new QHBoxLayout;
    navigator->addStretch(1);
    navigator->addWidget(m_previous);
    navigator->addWidget(m_position);
    navigator->addWidget(m_nextPhoto);
    navigator->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_preview);
    right->addLayout(navigator);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // Any change to the list renders the preview again and rechecks the Remove button; a selection
    // change rechecks the button only.
    connect(m_model, &ActionListModel::actionsChanged, this, &WatermarkBorderView::createSampleImage);
    connect(m_model, &ActionListModel::actionsChanged, this, &WatermarkBorderView::updateButtons);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WatermarkBorderView::updateButtons);
    connect(m_renderer, &ActionPreviewRenderer::rendered, this, &WatermarkBorderView::rendered);
    // Sets the initial button state, navigator text and first preview; a job with no photos shows
    // the "No photo" text at once.
    updateButtons();
    updateNavigator();
    createSampleImage();
}

WatermarkBorderView::~WatermarkBorderView() = default;

void WatermarkBorderView::setWatermarkEditor(DefinitionEditor editor)
{
    m_watermarkEditor = std::move(editor);
}

void WatermarkBorderView::setFrameEditor(DefinitionEditor editor)
{
    m_frameEditor = std::move(editor);
}

bool WatermarkBorderView::OnNextToContinue()
{
    // Next stores the remembered form of the list into the settings' defaults and always returns
    // true, so this page never holds the wizard back.
    saveActionsPreferences(rememberedActions(m_model->actions()), wizard()->settings().defaults());
    return true;
}

void WatermarkBorderView::OnDisplay()
{
    // The photo count is read again, so the navigator matches the job's file list as it is when
    // the page is shown.
    wizard()->nextButton()->setText(QStringLiteral("Next"));
    updateNavigator();
}

void WatermarkBorderView::updateButtons()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Remove is enabled only while a row is selected.
    m_remove->setEnabled(!rows.isEmpty());
}

// ---- menus ----

QMenu* WatermarkBorderView::watermarkMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Watermark"), parent);
    QAction* make = menu->addAction(QStringLiteral("New..."));
    // "New..." stays visible but disabled when no watermark editor is plugged in.
    make->setEnabled(bool(m_watermarkEditor));
    connect(make, &QAction::triggered, this, &WatermarkBorderView::OnNewWatermark);
    const QList<std::shared_ptr<WatermarkWrapper>>& available = availableWatermarks();
    if (!available.isEmpty()) {
        menu->addSeparator();
        for (const std::shared_ptr<WatermarkWrapper>& w : available) {
            // Every watermark entry shows the same class-wide icon from WatermarkWrapper::icon(),
            // while each photo frame shows its own.
            QAction* a = menu->addAction(QIcon(QPixmap::fromImage(WatermarkWrapper::icon())), w->name());
            // The captured pointer is the library's definition, and that same object is handed to
            // the model.
            connect(a, &QAction::triggered, this, [this, w] { OnSelectWatermark(w); });
        }
    }
    return menu;
}

QMenu* WatermarkBorderView::frameMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Photo Frame"), parent);
    QAction* make = menu->addAction(QStringLiteral("New..."));
    make->setEnabled(bool(m_frameEditor));
    connect(make, &QAction::triggered, this, &WatermarkBorderView::OnNewPhotoFrame);
    const QList<std::shared_ptr<PhotoFrame>>& available = availablePhotoFrames();
    if (!available.isEmpty()) {
        menu->addSeparator();
        for (const std::shared_ptr<PhotoFrame>& f : available) {
            QAction* a = menu->addAction(QIcon(QPixmap::fromImage(f->icon())), f->name());
            connect(a, &QAction::triggered, this, [this, f] { OnSelectPhotoFrame(f); });
        }
    }
    return menu;
}

QMenu* WatermarkBorderView::actionsMenu(QWidget* parent)
{
    // Combines both add submenus under one parent menu.
    auto* menu = new QMenu(parent);
    menu->addMenu(watermarkMenu(menu));
    menu->addMenu(frameMenu(menu));
    return menu;
}

// Reads the bundled property list of presets. A missing or unreadable file gives an empty list.
// Only entries whose "folder" is empty and whose "name" is set are listed.
QStringList WatermarkBorderView::defaultPresets()
{
    QStringList files;
    const std::optional<QVariant> list =
        propertyListFromFile(AppPaths::resource(QStringLiteral("defaults/copydefaults.plist")));
    if (!list)
        return files;
    for (const QVariant& entry : list->toList()) {
        const QVariantMap m = entry.toMap();
        const QString name = m.value(QStringLiteral("name")).toString();
        if (m.value(QStringLiteral("folder")).toString().isEmpty() && !name.isEmpty())
            files << name;
    }
    return files;
}

QMenu* WatermarkBorderView::presetsMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillPresetsMenu(menu);
    return menu;
}

void WatermarkBorderView::fillPresetsMenu(QMenu* menu)
{
    connect(menu->addAction(QStringLiteral("Load Preset…")), &QAction::triggered, this,
            &WatermarkBorderView::OnLoadPresents);
    QAction* save = menu->addAction(QStringLiteral("Save Preset…"));
    // Saving is offered only when the list holds at least one action.
    save->setEnabled(!m_model->actions().isEmpty());
    connect(save, &QAction::triggered, this, &WatermarkBorderView::OnSavePresents);
    menu->addSeparator();
    for (const QString& file : defaultPresets()) {
        // Entries are titled without their extension: "Soft Border.acp" shows as "Soft Border",
        // and "a.b.acp" as "a.b".
        QAction* a = menu->addAction(QFileInfo(file).completeBaseName());
        a->setData(file);
        // A bundled preset is loaded from the program's support folder through OnLoadDefPresents.
        connect(a, &QAction::triggered, this, [this, file] { OnLoadDefPresents(file); });
    }
}

// ---- editing the list ----

void WatermarkBorderView::OnNewWatermark()
{
    // Kept as a guard because the menu item can exist while disabled.
    if (!m_watermarkEditor)
        return;
    // An empty key asks the editor for a new definition; it returns the saved key, or nothing when
    // cancelled.
    const std::optional<QString> saved = m_watermarkEditor(this, QString(), undecoratedPhoto());
    if (!saved)
        return;
    // The editor saved the new definition into the library; the list takes that very object.
    if (std::shared_ptr<WatermarkWrapper> made = findWatermark(*saved))
        m_model->append(made);
}

void WatermarkBorderView::OnNewPhotoFrame()
{
    if (!m_frameEditor)
        return;
    const std::optional<QString> saved = m_frameEditor(this, QString(), undecoratedPhoto());
    if (!saved)
        return;
    // A saved key that findPhotoFrame cannot resolve adds nothing.
    if (std::shared_ptr<PhotoFrame> made = findPhotoFrame(*saved))
        m_model->append(made);
}

void WatermarkBorderView::OnSelectWatermark(const std::shared_ptr<WatermarkWrapper>& definition)
{
    m_model->append(definition);
}

void WatermarkBorderView::OnSelectPhotoFrame(const std::shared_ptr<PhotoFrame>& frame)
{
    m_model->append(frame);
}

void WatermarkBorderView::OnRemove()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Only the first selected row is removed; the table allows a single selection anyway.
    m_model->removeAt(rows.first().row());
}

void WatermarkBorderView::editAction(int row)
{
    // A row with no action, for example one out of range, opens nothing.
    const std::shared_ptr<Action> action = m_model->actionAt(row);
    if (!action)
        return;
    // Only the class name "PhotoFrame" selects the frame editor; every other class goes to the
    // watermark editor.
    const bool frame = action->className() == QLatin1String("PhotoFrame");
    const DefinitionEditor& editor = frame ? m_frameEditor : m_watermarkEditor;
    if (!editor)
        return;
    // The library's definition behind the entry: by its file, else by its name.
    const QString key = action->actionFilePath().isEmpty() ? action->name() : action->actionFilePath();
    const std::optional<QString> saved = editor(this, key, undecoratedPhoto());
    if (saved) {
        // An entry of the list read from a file of its own (a preset's)
        // takes the library's saved object, so the list draws what was saved.
        std::shared_ptr<Action> edited;
        // Resolves the saved key to the library's object of the matching kind.
        if (frame)
            edited = findPhotoFrame(*saved);
        else
            edited = findWatermark(*saved);
        // A different object replaces the row and takes over the old entry's switch. When it is
        // the very object already in the list, the editor changed it in place and the reload below
        // refreshes the row.
        if (edited && edited != action) {
            edited->setEnabled(action->enabled());
            m_model->replaceAt(row, edited);
            return;
        }
    }
    // The editor changes the library's object only on Save; the rows show it as it is now.
    m_model->reload();
}

// ---- presets ----

bool WatermarkBorderView::loadPresents(const QString& path)
{
    // The model's rows are reloaded only when qrv::loadPresents reports success; a failed load
    // leaves the table as it was.
    if (!qrv::loadPresents(path, m_model->actions()))
        return false;
    m_model->reload();
    return true;
}

bool WatermarkBorderView::savePresentsTo(const QString& path)
{
    return qrv::savePresentsTo(m_model->actions(), path);
}

void WatermarkBorderView::OnLoadPresents()
{
    // The dialog is window-modal and does not block: it is opened asynchronously, deletes itself
    // on close, and loads only when a file is chosen.
    auto* dialog = new QFileDialog(this, QStringLiteral("Load Preset"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Action presets (*.acp)"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) { loadPresents(file); });
    dialog->open();
}

void WatermarkBorderView::OnSavePresents()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Save Preset"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Action presets (*.acp)"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](QString file) {
        // The suffix test ignores case: "Look.ACP" is kept, "Look" becomes "Look.acp" and
        // "Look.png" becomes "Look.png.acp".
        if (QFileInfo(file).suffix().compare(QLatin1String("acp"), Qt::CaseInsensitive) != 0)
            file += QStringLiteral(".acp");
        savePresentsTo(file);
    });
    dialog->open();
}

bool WatermarkBorderView::OnLoadDefPresents(const QString& fileName)
{
    // With no support folder, nothing is tried and false is returned.
    const QString folder = Converter::MyAppSupportDirectory();
    if (folder.isEmpty())
        return false;
    return loadPresents(QDir(folder).filePath(fileName));
}

// ---- preview ----

QString WatermarkBorderView::navigatorText() const
{
    // With index 2 of 10 photos this reads "3 of 10"; with no photos it reads "0 of 0".
    const int count = int(wizard()->converter().allFilePaths().size());
    return QStringLiteral("%1 of %2").arg(count == 0 ? 0 : m_index + 1).arg(count);
}

void WatermarkBorderView::updateNavigator()
{
    const int count = int(wizard()->converter().allFilePaths().size());
    // Pulls the index back when the job lost photos: 6 with 4 photos becomes 3, and any index with
    // no photos becomes 0.
    if (m_index >= count)
        m_index = qMax(0, count - 1);
    m_position->setText(navigatorText());
    // With no photos both arrows are disabled: the index is 0, and 0 < -1 is false.
    m_previous->setEnabled(m_index > 0);
    m_nextPhoto->setEnabled(m_index < count - 1);
}

void WatermarkBorderView::OnNavigatePhoto(int segment)
{
    // Segments other than 0 and 2, and moves past either end, leave the index alone. The picture
    // is rendered again only when the index actually moved.
    const int count = int(wizard()->converter().allFilePaths().size());
    const int before = m_index;
    if (segment == 0 && m_index > 0)
        --m_index;
    else if (segment == 2 && m_index < count - 1)
        ++m_index;
    updateNavigator();
    if (m_index != before)
        createSampleImage();
}

void WatermarkBorderView::createSampleImage()
{
    const QStringList& files = wizard()->converter().allFilePaths();
    // setText on the label replaces any pixmap shown there.
    if (files.isEmpty()) {
        m_sampleImage = QImage();
        m_preview->setText(QStringLiteral("No photo to preview"));
        return;
    }
    // The index is bounded again before use. The request is asynchronous, and its result comes
    // back through rendered.
    m_renderer->request(files.at(qBound(0, m_index, int(files.size()) - 1)), m_model->actions());
    // opCreatorChanged fires only when the flag goes from false to true, not on every request.
    if (!m_opCreator) {
        m_opCreator = true;
        emit opCreatorChanged();
    }
}

void WatermarkBorderView::rendered(int number, const QImage& image)
{
    // The request number is not checked; whichever result arrives is shown.
    Q_UNUSED(number);
    m_sampleImage = image;
    m_opCreator = false;
    emit opCreatorChanged();
    showSample();
    emit sampleImageChanged();
}

void WatermarkBorderView::showSample()
{
    // A null result from the renderer means the photo could not be decoded.
    if (m_sampleImage.isNull()) {
        m_preview->setText(QStringLiteral("This photo cannot be read"));
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // The picture is scaled in device pixels: with a ratio of 2 the 392×312 box becomes 784×624,
    // and the pixmap's ratio brings it back to 392×312 on screen.
    QPixmap pixmap = QPixmap::fromImage(m_sampleImage.scaled(QSize(kPreviewWidth - 8, kPreviewHeight - 8) * dpr,
                                                             Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    m_preview->setPixmap(pixmap);
}

// The current photo without decorations, given to the editors. Its orientation is applied, and it
// is shrunk to fit 1000×1000 when either side is larger (4000×3000 becomes 1000×750). A size the
// reader cannot tell means a full-size read, and an empty job gives a null image.
QImage WatermarkBorderView::undecoratedPhoto() const
{
    const QStringList& files = wizard()->converter().allFilePaths();
    if (files.isEmpty())
        return {};
    QImageReader reader(files.at(qBound(0, m_index, int(files.size()) - 1)));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > 1000 || size.height() > 1000))
        reader.setScaledSize(size.scaled(1000, 1000, Qt::KeepAspectRatio));
    return reader.read();
}

void WatermarkBorderView::OnImageClicked()
{
    // Nothing opens before a picture has been rendered successfully.
    if (m_sampleImage.isNull())
        return;
    // One shared preview window is reused for each click.
    PreviewWindowController* preview = PreviewWindowController::controller();
    preview->setImage(m_sampleImage);
    preview->show();
    preview->raise();
}

bool WatermarkBorderView::eventFilter(QObject* watched, QEvent* event)
{
    // Releases of any button on the label are consumed, but only the left button opens the
    // preview; every other event goes to WizardPage.
    if (watched == m_preview && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnImageClicked();
        return true;
    }
    return WizardPage::eventFilter(watched, event);
}

} // namespace qrv::app
