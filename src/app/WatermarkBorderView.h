// The wizard's action page ("Watermark"): the engine's ordered action list of
// watermarks and photo frames, each with its switch. Actions are added from
// menus of the user's definitions (or made new in an editor), removed,
// reordered by dragging, opened in their editor by a double-click, and saved
// to or loaded from preset files. Beside the list, the preview shows one of
// the job's photos decorated by the whole chain, rendered off the main thread
// through the same pipeline as the job; the navigator chooses the photo and a
// click opens the picture large. Next remembers the list ("LastUsedActions").
//
// The editors are plugged in from outside (setWatermarkEditor,
// setFrameEditor); without them "New..." and double-click are unavailable.
//
// Threading: main thread only (the preview renders on its own worker).
#pragma once

#include <QImage>
#include <QStringList>
#include <memory>

#include "app/ConvertWizard.h"
#include "app/WizardPage.h"

class QLabel;
class QMenu;
class QTableView;
class QToolButton;

namespace qrv {
class Action;
class PhotoFrame;
class WatermarkWrapper;
} // namespace qrv

namespace qrv::app {

class ActionListModel;
class ActionPreviewRenderer;

class WatermarkBorderView : public WizardPage {
    Q_OBJECT
    Q_PROPERTY(bool opCreator READ opCreator NOTIFY opCreatorChanged)

public:
    explicit WatermarkBorderView(ConvertWizard* wizard);
    ~WatermarkBorderView() override;

    bool OnNextToContinue() override;
    void OnDisplay() override;

    void setWatermarkEditor(DefinitionEditor editor);
    void setFrameEditor(DefinitionEditor editor);

    // The add menus, built afresh from the definitions available now.
    QMenu* watermarkMenu(QWidget* parent);
    QMenu* frameMenu(QWidget* parent);
    QMenu* actionsMenu(QWidget* parent);
    // The presets menu: load, save, then the bundled presets.
    QMenu* presetsMenu(QWidget* parent);
    void fillPresetsMenu(QMenu* menu);
    // The bundled presets' file names (shown without extension).
    static QStringList defaultPresets();

    void OnNewWatermark();
    void OnNewPhotoFrame();
    void OnSelectWatermark(const std::shared_ptr<WatermarkWrapper>& definition);
    void OnSelectPhotoFrame(const std::shared_ptr<PhotoFrame>& frame);
    // Removes the selected row's action.
    void OnRemove();
    // Opens the editor of the action at `row`.
    void editAction(int row);

    // Presets: the list is replaced only when the file gave at least one action.
    bool loadPresents(const QString& path);
    bool savePresentsTo(const QString& path);
    void OnLoadPresents();
    void OnSavePresents();
    // A bundled preset, by file name, from the program's data folder.
    bool OnLoadDefPresents(const QString& fileName);

    // The preview: which of the job's photos, and its decorated picture.
    void createSampleImage();
    int currentIndex() const { return m_index; }
    void OnNavigatePhoto(int segment); // 0 previous, 2 next
    QString navigatorText() const;
    QImage sampleImage() const { return m_sampleImage; }
    bool opCreator() const { return m_opCreator; }
    // Shows the decorated photo large.
    void OnImageClicked();

    ActionListModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* presetsButton() const { return m_presets; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextPhotoButton() const { return m_nextPhoto; }
    QLabel* previewLabel() const { return m_preview; }

signals:
    void opCreatorChanged();
    // A new preview picture is shown.
    void sampleImageChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateNavigator();
    void updateButtons();
    void showSample();
    QImage undecoratedPhoto() const;
    void rendered(int number, const QImage& image);

    ActionListModel* m_model = nullptr;
    ActionPreviewRenderer* m_renderer = nullptr;
    QTableView* m_table = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_presets = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_nextPhoto = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_preview = nullptr;
    DefinitionEditor m_watermarkEditor;
    DefinitionEditor m_frameEditor;
    QImage m_sampleImage;
    int m_index = 0;
    bool m_opCreator = false;
};

} // namespace qrv::app
