/*
 * Drives the conversion page from the Converter's signals. OnDisplay resets the page, starts the
 * elapsed timer and the spinner timer, then starts the job. After that, updateCounter,
 * updateFileStatus, the current-photo lambda and opChanged update the counter and time estimate,
 * the per-file list, the current file and the heading as the engine reports. Rows live in
 * m_allFiles and are found by path through m_handledFiles: a file's first report adds a row and
 * later reports update it. Once op() is no longer valid, opChanged ends the converting state,
 * re-enables the buttons and may notify the desktop.
 */
#include "app/ConvertView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ConvertWizard.h"
#include "convert/Converter.h"
#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "ui/DesktopNotification.h"
#include "ui/StatusIcons.h"

namespace qrv::app {

namespace {

constexpr int kIconSize = 16;

QString timeLeftText(qint64 ms)
{
    // Rounds up to whole seconds: 1 ms shows "About 1 s left", and 61000 ms becomes 61 s, shown as
    // "About 1 min 01 s left".
    const qint64 s = (ms + 999) / 1000;
    if (s < 60)
        return QStringLiteral("About %1 s left").arg(s);
    return QStringLiteral("About %1 min %2 s left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ConvertView::ConvertView(ConvertWizard* wizard)
    : WizardPage(QStringLiteral("Convert"), QStringLiteral("Conversion"), wizard)
{
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("boxTitle"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("currentFileString"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_currentFile = new QLabel(this);
    m_currentFile->setObjectName(QStringLiteral("currentFile"));
    m_currentFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_currentFile->setMinimumWidth(200);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_timeLeft = new QLabel(this);
    m_timeLeft->setObjectName(QStringLiteral("timeLeft"));
    m_timeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("progressList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setIconSize(QSize(kIconSize, kIconSize));
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Files of the conversion"));
    m_list->setMinimumSize(460, 240);

    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"), this);
    m_reveal->setObjectName(QStringLiteral("reveal"));
    m_reveal->setToolTip(QStringLiteral("Open the output folder in the file manager"));
    connect(m_reveal, &QPushButton::clicked, this, &ConvertView::OnReveal);

    auto* top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_counter);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_progress, 1);
    bar->addWidget(m_timeLeft);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_reveal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_currentFile);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    m_spinner = new QTimer(this);
    m_spinner->setInterval(100);
    connect(m_spinner, &QTimer::timeout, this, &ConvertView::advanceSpinner);

    setBoxTitle(QStringLiteral("Processing"));
    Converter& c = wizard->converter();
    connect(&c, &Converter::opChanged, this, &ConvertView::opChanged);
    connect(&c, &Converter::currentProcessChanged, this, &ConvertView::updateCounter);
    connect(&c, &Converter::currentFileStatusChanged, this, &ConvertView::updateFileStatus);
    connect(&c, &Converter::currentPhotoPathChanged, this, [this] {
        // Ignored once the job has ended, so a late change cannot refill the field that opChanged
        // cleared.
        if (m_isConverting)
            m_currentFile->setText(QFileInfo(this->wizard()->converter().currentPhotoPath()).fileName());
    });
    m_reveal->setEnabled(showInFinder());
    m_notifier = &ui::notifyDesktop;
}

ConvertView::~ConvertView() = default;

void ConvertView::setNotifier(Notifier notifier, int thresholdMs)
{
    m_notifier = std::move(notifier);
    m_notifyAfterMs = thresholdMs;
}

void ConvertView::setBoxTitle(const QString& title)
{
    if (m_boxTitle == title)
        return;
    m_boxTitle = title;
    m_heading->setText(title);
    emit boxTitleChanged();
}

bool ConvertView::showInFinder() const
{
    const Converter& c = wizard()->converter();
    // False while the output path contains originalPathTemplate() or while op() is valid, which is
    // the case during a job.
    return !wizard()->settings().outputPath().contains(originalPathTemplate()) && !c.op().isValid();
}

void ConvertView::announceShowInFinder()
{
    m_reveal->setEnabled(showInFinder());
    emit showInFinderChanged();
}

void ConvertView::OnDisplay()
{
    ConvertWizard* w = wizard();
    setBoxTitle(QStringLiteral("Processing"));
    announceShowInFinder();
    w->nextButton()->setText(QStringLiteral("Close"));
    // Back stays disabled until opChanged sees the job end.
    w->backButton()->setEnabled(false);
    m_isConverting = true;
    emit isConvertingChanged();
    m_allFiles.clear();
    m_handledFiles.clear();
    m_list->clear();
    m_currentFileString.clear();
    m_counter->clear();
    m_timeLeft->clear();
    // qMax keeps the range at least 0..1; a 0..0 range would turn the bar into a busy indicator
    // for an empty job.
    m_progress->setRange(0, qMax(1, w->converter().totalInProcess()));
    m_progress->setValue(0);
    m_started.start();
    m_spinner->start();
    // Called last, after the page and list are reset, so signals the job emits right away land on
    // a clean page.
    w->converter().BeginConvertInWindow(w);
}

void ConvertView::updateCounter()
{
    const Converter& c = wizard()->converter();
    m_currentFileString = QStringLiteral("%1 / %2").arg(c.currentProcess()).arg(c.totalInProcess());
    m_counter->setText(m_currentFileString);
    m_progress->setRange(0, qMax(1, c.totalInProcess()));
    // Clamped so a counter past the total cannot go beyond the bar's maximum.
    m_progress->setValue(qMin(c.currentProcess(), c.totalInProcess()));
    // The estimate scales elapsed time by files left over files done. For example, 20 s for 4 of
    // 10 files gives 20000 × 6 / 4 = 30000 ms, "About 30 s left". It is skipped at 0, which would
    // divide by zero, and at the total.
    if (m_isConverting && c.currentProcess() > 0 && c.currentProcess() < c.totalInProcess()) {
        const qint64 elapsed = m_started.elapsed();
        m_timeLeft->setText(timeLeftText(elapsed * (c.totalInProcess() - c.currentProcess()) / c.currentProcess()));
    }
    emit currentFileStringChanged();
}

void ConvertView::updateFileStatus()
{
    const QVariantMap status = wizard()->converter().currentFileStatus();
    const QString file = status.value(QStringLiteral("file")).toString();
    const int code = status.value(QStringLiteral("status")).toInt();
    // A known path updates its row. A new non-empty path adds a row with status 0, which
    // advanceSpinner animates. A report with an empty path only scrolls the list.
    const auto it = m_handledFiles.constFind(file);
    if (it != m_handledFiles.constEnd()) {
        ConvertObject& row = m_allFiles[*it];
        row.done = code;
        QListWidgetItem* item = m_list->item(*it);
        item->setIcon(ui::statusIcon(code, m_spinnerFrame, kIconSize, devicePixelRatioF()));
        const QString reason = status.value(QStringLiteral("reason")).toString();
        const QString output = status.value(QStringLiteral("output")).toString();
        // A reason takes precedence over the output path in the tooltip.
        item->setToolTip(!reason.isEmpty()   ? QStringLiteral("%1\n%2").arg(file, reason)
                         : !output.isEmpty() ? QStringLiteral("%1\n→ %2").arg(file, output)
                                             : file);
    } else if (!file.isEmpty()) {
        // The row index is the size before append, which is also the row the QListWidget item gets
        // below.
        m_handledFiles.insert(file, int(m_allFiles.size()));
        m_allFiles.append({file, 0});
        auto* item = new QListWidgetItem(ui::statusIcon(0, m_spinnerFrame, kIconSize, devicePixelRatioF()),
                                         QFileInfo(file).fileName());
        item->setToolTip(file);
        item->setFlags(Qt::ItemIsEnabled);
        m_list->addItem(item);
    }
    m_list->scrollToBottom();
}

void ConvertView::advanceSpinner()
{
    // Advances one frame per 100 ms tick, wrapping at ui::kStatusSpinnerFrames.
    m_spinnerFrame = (m_spinnerFrame + 1) % ui::kStatusSpinnerFrames;
    bool turning = false;
    for (int i = 0; i < m_allFiles.size(); ++i) {
        if (m_allFiles[i].done == 0) {
            turning = true;
            m_list->item(i)->setIcon(ui::statusIcon(0, m_spinnerFrame, kIconSize, devicePixelRatioF()));
        }
    }
    // The timer keeps running after the job while any row still has status 0.
    if (!turning && !m_isConverting)
        m_spinner->stop();
}

void ConvertView::opChanged()
{
    const Converter& c = wizard()->converter();
    // Acts once per job: nothing happens while op() is valid or after the page has already left
    // the converting state.
    if (c.op().isValid() || !m_isConverting)
        return;
    m_isConverting = false;
    emit isConvertingChanged();
    setBoxTitle(c.canceled() ? QStringLiteral("Canceled") : QStringLiteral("Done."));
    m_currentFile->clear();
    m_timeLeft->clear();
    // A canceled job leaves the bar where it stopped.
    if (!c.canceled())
        m_progress->setValue(m_progress->maximum());
    wizard()->backButton()->setEnabled(true);
    wizard()->nextButton()->setEnabled(true);
    announceShowInFinder();

    // A long job that ended while the user was elsewhere: say how it went.
    if (m_notifier && !window()->isActiveWindow() && m_started.elapsed() >= m_notifyAfterMs) {
        int converted = 0, skipped = 0, failed = 0;
        for (const ConvertObject& o : std::as_const(m_allFiles)) {
            // Converted and replaced count together; any other code, such as 0 for a file never
            // finished, counts in none of the three.
            converted += o.done == FileStatusConverted || o.done == FileStatusReplaced;
            skipped += o.done == FileStatusSkipped;
            failed += o.done == FileStatusFailed;
        }
        m_notifier(c.canceled() ? QStringLiteral("Conversion canceled") : QStringLiteral("Conversion finished"),
                   QStringLiteral("%1 converted, %2 skipped, %3 failed").arg(converted).arg(skipped).arg(failed));
    }
}

bool ConvertView::CancelToContinue()
{
    if (!m_isConverting)
        return true;
    // Only sets the cancel flag; returning false keeps the page until opChanged reports the end.
    wizard()->converter().setCancel(true);
    setBoxTitle(QStringLiteral("Canceling..."));
    m_currentFile->clear();
    return false;
}

bool ConvertView::OnNextToContinue()
{
    // While converting, Next does nothing. After the job, Next (labelled Close) closes through
    // OnCancel, and the page never advances.
    if (!m_isConverting)
        wizard()->OnCancel();
    return false;
}

void ConvertView::OnReveal()
{
    // Checked again so that a direct call does nothing while a job runs or while the path has no
    // fixed folder.
    if (!showInFinder())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(wizard()->settings().outputPath()));
}

} // namespace qrv::app
