// ConvertWizard: the conversion wizard, a window-modal dialog over the main
// window that walks through a few pages and ends with the running job. The
// resize form (100) shows the size page, the decoration form (101) the action
// list page; both continue with the output page and the progress page.
//
// The wizard only moves between pages: Next asks the current page whether
// it may be left, Back goes back, Cancel asks whether the wizard may close.
// Changing page cross-fades from the old page to the new one (0.25 s, or
// 1.25 s while Shift is held) and resizes the window to the new page; the new
// page is told it is shown when the fade has ended. Each opening builds fresh
// pages: the wizard is deleted when it closes.
//
// Threading: main thread only. The job it starts runs on the engine's workers
// and reports through the engine's signals.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QParallelAnimationGroup;

namespace qrv {
class Converter;
class Settings;
} // namespace qrv

namespace qrv::app {

class WizardPage;
class BasicConfigView;
class OutputView;
class ConvertView;
class WatermarkBorderView;

// Opens the watermark or frame editor on a library definition, named by its
// file path or else by its name (a new one for an empty key); answers the
// saved definition's file path (or name), or nothing when the user cancelled.
using DefinitionEditor =
    std::function<std::optional<QString>(QWidget* parent, const QString& key, const QImage& previewImage)>;

class ConvertWizard : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int currentViewIndex READ currentViewIndex NOTIFY pageShown)

public:
    enum Type { ResizeForm = 100, DecorationForm = 101 };

    ConvertWizard(Converter& converter, Settings& settings, QWidget* parent = nullptr);
    ~ConvertWizard() override;

    // The resize form, without telling the first page it is shown.
    void setupViews();
    // Rebuilds the pages for `type`, shows the first one at once and tells it.
    void setupViewsForType(int type);
    int type() const { return m_type; }

    QStringList pageLabels() const;
    WizardPage* page(const QString& label) const;
    WizardPage* currentPage() const;
    int currentViewIndex() const { return m_currentViewIndex; }
    BasicConfigView* sizePage() const;
    OutputView* outputPage() const;
    ConvertView* convertPage() const;
    WatermarkBorderView* actionPage() const;

    QPushButton* nextButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The button actions.
    void OnNext();
    void OnBack();
    void OnCancel();

    // Changing pages fades (true after creation); with it off pages change at once.
    bool crossFade() const { return m_crossFade; }
    void setCrossFade(bool fade) { m_crossFade = fade; }
    // Shift slows the fade down (true after creation).
    bool shiftSlowsAnimation() const { return m_shiftSlows; }
    void setShiftSlowsAnimation(bool slows) { m_shiftSlows = slows; }
    // The fade's length in milliseconds, with or without Shift held.
    static int fadeDuration(bool shiftHeld) { return shiftHeld ? 1250 : 250; }
    bool isAnimating() const;

    // The editors the action page opens ("New..." and double-click).
    void setWatermarkEditor(DefinitionEditor editor);
    void setFrameEditor(DefinitionEditor editor);

    Converter& converter() const { return m_converter; }
    Settings& settings() const { return m_settings; }

signals:
    // The page at `index` has been shown and told so.
    void pageShown(int index);

protected:
    // Escape and the window's close button are the Cancel button.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupToolbarForType(int type);
    void clearPages();
    void showPage(int index, bool animated);
    void finishShowing();

    Converter& m_converter;
    Settings& m_settings;
    int m_type = ResizeForm;
    QList<WizardPage*> m_pages;
    int m_currentViewIndex = 0;
    bool m_crossFade = true;
    bool m_shiftSlows = true;
    bool m_closing = false;
    QLabel* m_title = nullptr;
    QWidget* m_pageArea = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QParallelAnimationGroup> m_animation;
    QPointer<QLabel> m_fadeOverlay;
    QPushButton* m_next = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_cancel = nullptr;
    DefinitionEditor m_watermarkEditor;
    DefinitionEditor m_frameEditor;
};

} // namespace qrv::app
