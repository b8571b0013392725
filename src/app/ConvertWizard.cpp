/*
 * Builds the conversion wizard's frame: a title, a page area and Back/Next/Cancel. It also swaps
 * the pages shown in that area. setupToolbarForType builds a fresh page list for the chosen form
 * and leaves every page hidden and outside the page area's layout. showPage puts exactly one page
 * into that layout, optionally cross-fading a snapshot of the old page while the window animates
 * to its new size. finishShowing then tells the page and emits pageShown. Next and Back consult
 * the current page and refuse to act during a fade, while Cancel, Escape and the close button all
 * go through OnCancel so the current page can veto closing.
 */
#include "app/ConvertWizard.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BasicConfigView.h"
#include "app/ConvertView.h"
#include "app/OutputView.h"
#include "app/WatermarkBorderView.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "platform/AppPaths.h"

namespace qrv::app {

ConvertWizard::ConvertWizard(Converter& converter, Settings& settings, QWidget* parent)
    : QDialog(parent), m_converter(converter), m_settings(settings)
{
    setObjectName(QStringLiteral("ProcessWindow"));
    setWindowTitle(AppPaths::applicationName());
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // The title is 1.3 times the default point size, e.g. 9 pt becomes 11.7 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);

    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    // Zero margins so the page fills the area; this layout holds only the page currently shown.
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QDialogButtonBox(this);
    // Back and Next share a role so that they keep this order on every desktop.
    m_back = buttons->addButton(QStringLiteral("Back"), QDialogButtonBox::AcceptRole);
    m_next = buttons->addButton(QStringLiteral("Next"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_back->setObjectName(QStringLiteral("back"));
    m_next->setObjectName(QStringLiteral("next"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_back->setToolTip(QStringLiteral("Go back to the previous page"));
    m_next->setToolTip(QStringLiteral("Go on to the next page"));
    m_cancel->setToolTip(QStringLiteral("Close the wizard (a running conversion is stopped first)"));
    // Next is the default button, so Enter advances the wizard.
    m_next->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &ConvertWizard::OnBack);
    connect(m_next, &QPushButton::clicked, this, &ConvertWizard::OnNext);
    connect(m_cancel, &QPushButton::clicked, this, &ConvertWizard::OnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_pageArea, 1);
    layout->addWidget(line);
    layout->addWidget(buttons);
}

ConvertWizard::~ConvertWizard()
{
    // The group runs with DeleteWhenStopped, so stopping deletes it and its finished handler can
    // no longer reach pages that clearPages is about to delete.
    if (m_animation)
        m_animation->stop();
    // Pages not in the page area's layout are not its children.
    clearPages();
}

void ConvertWizard::setupViews()
{
    setupToolbarForType(ResizeForm);
    showPage(0, false);
}

void ConvertWizard::setupViewsForType(int type)
{
    setupToolbarForType(type);
    showPage(0, false);
    finishShowing();
}

void ConvertWizard::setupToolbarForType(int type)
{
    // Old pages are deleted before new ones are built, so pointers obtained earlier from page(),
    // currentPage() or the typed getters dangle after this call.
    clearPages();
    m_type = type;
    // Decorated copies keep the photos' own size, also when the stored size
    // settings are a pixel box: the decoration form shows no size page, so a
    // box would shrink every photo without the user having chosen it.
    m_converter.setKeepsSourceSize(type == DecorationForm);
    if (type == DecorationForm) {
        // These setters write the stored settings, so choosing the decoration form also changes
        // the saved percent size to 100 % by 100 %.
        m_settings.setPercentWidth(100.0f);
        m_settings.setPercentHeight(100.0f);
        auto* actions = new WatermarkBorderView(this);
        // The editors stored by setWatermarkEditor/setFrameEditor are handed to each freshly built
        // action page.
        actions->setWatermarkEditor(m_watermarkEditor);
        actions->setFrameEditor(m_frameEditor);
        m_pages << actions;
    } else if (type == ResizeForm) {
        m_pages << new BasicConfigView(this);
    }
    // Resulting lists: resize form [BasicConfigView, OutputView, ConvertView], decoration form
    // [WatermarkBorderView, OutputView, ConvertView], any other type only [OutputView,
    // ConvertView].
    m_pages << new OutputView(this) << new ConvertView(this);
    // Each page is tagged with its position and parented to the page area, but stays hidden and
    // out of the layout; showPage adds exactly one.
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setTag(i);
        m_pages[i]->setParent(m_pageArea);
        m_pages[i]->hide();
    }
    // Navigation restarts at the first page; callers then call showPage(0, ...) to put it on
    // screen.
    m_currentViewIndex = 0;
    m_back->setEnabled(false);
    m_next->setEnabled(true);
    m_next->setText(QStringLiteral("Next"));
}

void ConvertWizard::clearPages()
{
    for (WizardPage* p : std::as_const(m_pages)) {
        // Taking the page out of the layout first means the layout keeps no item for a widget that
        // no longer exists.
        m_pageLayout->removeWidget(p);
        delete p;
    }
    m_pages.clear();
}

QStringList ConvertWizard::pageLabels() const
{
    QStringList labels;
    for (const WizardPage* p : m_pages)
        labels << p->label();
    return labels;
}

// A linear scan: the earliest page with that label wins, and null comes back when none matches.
WizardPage* ConvertWizard::page(const QString& label) const
{
    for (WizardPage* p : m_pages) {
        if (p->label() == label)
            return p;
    }
    return nullptr;
}

WizardPage* ConvertWizard::currentPage() const
{
    // Null while the list is empty or the index is out of range.
    return m_currentViewIndex >= 0 && m_currentViewIndex < m_pages.size() ? m_pages[m_currentViewIndex] : nullptr;
}

BasicConfigView* ConvertWizard::sizePage() const
{
    // qobject_cast yields null both when no page has the label and when the page is of another
    // type, e.g. sizePage() in the decoration form.
    return qobject_cast<BasicConfigView*>(page(QStringLiteral("Config")));
}

OutputView* ConvertWizard::outputPage() const
{
    return qobject_cast<OutputView*>(page(QStringLiteral("Output")));
}

ConvertView* ConvertWizard::convertPage() const
{
    return qobject_cast<ConvertView*>(page(QStringLiteral("Convert")));
}

WatermarkBorderView* ConvertWizard::actionPage() const
{
    return qobject_cast<WatermarkBorderView*>(page(QStringLiteral("Watermark")));
}

void ConvertWizard::setWatermarkEditor(DefinitionEditor editor)
{
    // A copy is kept so that action pages rebuilt later still get the editor; the current action
    // page, if any, gets it at once.
    m_watermarkEditor = editor;
    if (WatermarkBorderView* p = actionPage())
        p->setWatermarkEditor(std::move(editor));
}

void ConvertWizard::setFrameEditor(DefinitionEditor editor)
{
    m_frameEditor = editor;
    if (WatermarkBorderView* p = actionPage())
        p->setFrameEditor(std::move(editor));
}

bool ConvertWizard::isAnimating() const
{
    // Only the Running state counts; m_animation is a QPointer, so it is null once the group has
    // deleted itself.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void ConvertWizard::OnNext()
{
    WizardPage* p = currentPage();
    // Ignored during a fade, so a quick second click cannot stop the running fade halfway.
    if (!p || isAnimating())
        return;
    // The page decides whether it may be left; false keeps the wizard on it.
    if (!p->OnNextToContinue())
        return;
    const int next = m_currentViewIndex + 1;
    if (next >= m_pages.size())
        return;
    m_back->setEnabled(true);
    // With three pages, going from 0 to 1 enables Back, and going from 1 to 2 reaches the last
    // index and disables Next.
    if (next == m_pages.size() - 1)
        m_next->setEnabled(false);
    showPage(next, true);
}

void ConvertWizard::OnBack()
{
    // Nothing before the first page; going from 1 back to 0 disables Back again.
    if (m_currentViewIndex <= 0 || isAnimating())
        return;
    m_next->setEnabled(true);
    const int previous = m_currentViewIndex - 1;
    if (previous == 0)
        m_back->setEnabled(false);
    showPage(previous, true);
}

void ConvertWizard::OnCancel()
{
    // Once the wizard has decided to close, further Cancel clicks, Escape presses or close events
    // do nothing here.
    if (m_closing)
        return;
    // The current page may refuse to let the wizard close; false keeps it open and leaves
    // m_closing unset.
    if (WizardPage* p = currentPage(); p && !p->CancelToContinue())
        return;
    m_closing = true;
    if (m_animation)
        m_animation->stop();
    // done() is called directly rather than reject(), because reject() is overridden to come back
    // here.
    QDialog::done(QDialog::Rejected);
}

void ConvertWizard::reject()
{
    OnCancel();
}

void ConvertWizard::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The close request is ignored by default, so the window stays open unless OnCancel decides to
    // close it.
    event->ignore();
    OnCancel();
}

void ConvertWizard::showPage(int index, bool animated)
{
    // An out-of-range index changes nothing.
    if (index < 0 || index >= m_pages.size())
        return;
    // A fade still running is cut off and its overlay removed before the next change starts.
    if (m_animation)
        m_animation->stop();
    delete m_fadeOverlay;

    WizardPage* old = nullptr;
    // The old page is whichever page is in the layout; hidden pages never are.
    for (WizardPage* p : std::as_const(m_pages)) {
        if (m_pageLayout->indexOf(p) >= 0)
            old = p;
    }
    // A fade needs an animated call, cross-fading turned on, a visible window and an old page; the
    // first page of a setup always appears at once.
    const bool fade = animated && m_crossFade && isVisible() && old;
    QPixmap oldShot;
    if (fade)
        oldShot = m_pageArea->grab();
    if (old) {
        m_pageLayout->removeWidget(old);
        old->hide();
    }
    m_currentViewIndex = index;
    WizardPage* page = m_pages[index];
    m_pageLayout->addWidget(page);
    page->show();
    m_title->setText(page->title());
    // The layout is activated first, so sizeHint() already reflects the new page.
    layout()->activate();
    const QSize target = sizeHint().expandedTo(minimumSizeHint());
    if (!fade) {
        resize(target);
        // An animated change without a fade still notifies the page; a non-animated call leaves
        // that to the caller, as setupViewsForType does.
        if (animated)
            finishShowing();
        return;
    }

    // The old page's picture over the new page, fading out while the window
    // takes the new page's size.
    auto* overlay = new QLabel(m_pageArea);
    overlay->setPixmap(oldShot);
    // The device-independent size makes the overlay cover the same logical area on high-DPI
    // screens, e.g. a 1200×800 pixmap grabbed at ratio 2 covers 600×400.
    overlay->setGeometry(QRect(QPoint(0, 0), oldShot.deviceIndependentSize().toSize()));
    // Clicks pass through the picture to the new page during the fade.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    overlay->raise();
    m_fadeOverlay = overlay;

    // queryKeyboardModifiers reads the live keyboard state, so Shift held at this moment gives
    // 1250 ms instead of 250 ms.
    const bool shift = m_shiftSlows && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    const int duration = fadeDuration(shift);
    auto* group = new QParallelAnimationGroup(this);
    auto* opacity = new QPropertyAnimation(effect, "opacity", group);
    opacity->setStartValue(1.0);
    opacity->setEndValue(0.0);
    opacity->setDuration(duration);
    // The window size moves from its current size to the target in step with the fade.
    auto* grow = new QPropertyAnimation(this, "size", group);
    grow->setStartValue(size());
    grow->setEndValue(target);
    grow->setDuration(duration);
    grow->setEasingCurve(QEasingCurve::InOutQuad);
    group->addAnimation(opacity);
    group->addAnimation(grow);
    m_animation = group;
    // finished only follows a complete run; a group stopped by the next showPage does not emit it,
    // and that call deletes the overlay itself.
    connect(group, &QAbstractAnimation::finished, this, [this] {
        delete m_fadeOverlay;
        finishShowing();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ConvertWizard::finishShowing()
{
    // Without a current page nothing is emitted; otherwise the page's OnDisplay runs before
    // pageShown reaches listeners.
    if (WizardPage* p = currentPage()) {
        p->OnDisplay();
        emit pageShown(m_currentViewIndex);
    }
}

} // namespace qrv::app
