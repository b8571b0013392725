/*
 * Builds the panel's outline, histogram and title, and reads files off the main thread for
 * showInfoForFile. Each request takes a new value of the atomic generation and waits in m_request
 * for the worker thread started by the first request; the worker reads the file with NSImageInfo,
 * leaves a Result in m_result and queues applyResult on the panel's thread. The generation is
 * compared before the read, after it and in applyResult, so a read overtaken by a newer request or
 * by clearInfo is never shown.
 */
#include "app/InfoPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "library/NSImageInfo.h"
#include "ui/HistogramView.h"
#include "ui/MetaInfoModel.h"

namespace qrv::app {

namespace {

// Values open in a read-only line so that a part of them can be selected.
class ReadOnlyValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editor is a frameless read-only line and setModelData does nothing, so editing a value
    // only lets part of its text be selected and copied; the model is never written.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        edit->setFrame(false);
        return edit;
    }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

} // namespace

InfoPanel::InfoPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoPanel"));
    setAccessibleName(QStringLiteral("Image information"));

    m_model = new ui::MetaInfoModel(this);
    m_outline = new QTreeView(this);
    m_outline->setObjectName(QStringLiteral("metadataOutline"));
    m_outline->setAccessibleName(QStringLiteral("Metadata"));
    m_outline->setModel(m_model);
    m_outline->setUniformRowHeights(true);
    m_outline->setAlternatingRowColors(false);
    m_outline->setRootIsDecorated(true);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_outline->setItemDelegateForColumn(ui::MetaInfoModel::ValueColumn, new ReadOnlyValueDelegate(m_outline));
    m_outline->header()->setStretchLastSection(true);
    m_outline->header()->resizeSection(0, 130);
    m_outline->setContextMenuPolicy(Qt::ActionsContextMenu);
    // As a widget shortcut, Ctrl+C copies only while the outline has focus; the actions context
    // menu policy also offers Copy on right click.
    auto* copy = new QAction(QStringLiteral("Copy"), m_outline);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &InfoPanel::copySelection);
    m_outline->addAction(copy);
    // After each setEntries the title column is fitted to its labels but kept to at most kWidth /
    // 2 + 20 = 170 pixels: labels needing 220 get 170, labels needing 120 keep 120.
    connect(m_model, &QAbstractItemModel::modelReset, m_outline, [this] {
        m_outline->expandAll();
        // Labels whole where the panel allows, the values taking the rest.
        m_outline->resizeColumnToContents(ui::MetaInfoModel::TitleColumn);
        m_outline->header()->resizeSection(ui::MetaInfoModel::TitleColumn,
                                           std::min(m_outline->header()->sectionSize(0), kWidth / 2 + 20));
    });

    m_histogram = new ui::HistogramView(this);
    m_histogram->setObjectName(QStringLiteral("histogramView"));

    auto* title = new QLabel(QStringLiteral("Histogram"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_outline, 1);
    layout->addWidget(title);
    layout->addWidget(m_histogram);
}

InfoPanel::~InfoPanel()
{
    // Raising the generation first makes a read in progress be thrown away; m_stop is set under
    // the lock so the worker's wait sees it, and the join waits for that read to end.
    ++m_generation;
    {
        std::lock_guard lock(m_requestMutex);
        m_stop = true;
        m_request.reset();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

struct InfoPanel::Result {
    quint64 generation = 0;
    QString path;
    NSImageInfo info;
};

void InfoPanel::showInfoForFile(const QString& path)
{
    // The request replaces one still waiting; only the first call creates the worker, which then
    // runs until the destructor.
    const quint64 generation = ++m_generation;
    {
        std::lock_guard lock(m_requestMutex);
        m_request = Request{path, generation}; // replaces one not yet started
    }
    m_wake.notify_all();
    if (!m_worker.joinable())
        m_worker = std::thread([this] { workerLoop(); });
}

void InfoPanel::workerLoop()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_requestMutex);
            // The predicate covers spurious wake-ups, and m_stop is tested first so that shutting
            // down wins over a waiting request.
            m_wake.wait(lock, [this] { return m_stop || m_request.has_value(); });
            if (m_stop)
                return;
            request = *m_request;
            m_request.reset();
        }
        // A request overtaken while waiting is skipped unread; the check after the read drops one
        // overtaken during it, before anything is stored or queued.
        if (request.generation != m_generation.load())
            continue;
        auto result = std::make_unique<Result>();
        result->generation = request.generation;
        result->path = request.path;
        result->info = NSImageInfo::infoForImageAtPath(request.path);
        if (request.generation != m_generation.load())
            continue;
        {
            std::lock_guard lock(m_resultMutex);
            // Only one result is held: a newer one replaces one not yet applied, and the later
            // queued call then finds none.
            m_result = std::move(result);
        }
        QMetaObject::invokeMethod(this, "applyResult", Qt::QueuedConnection);
    }
}

void InfoPanel::applyResult()
{
    std::unique_ptr<Result> result;
    {
        std::lock_guard lock(m_resultMutex);
        result = std::move(m_result);
    }
    // Null when an earlier queued call already took the result; a stale generation means a newer
    // request or clearInfo came after the read.
    if (!result || result->generation != m_generation.load())
        return;
    m_shownPath = result->path;
    m_model->setEntries(std::move(result->info.exifEntries));
    m_histogram->setupWithHistogram(result->info.histogram);
    emit infoShown(m_shownPath);
}

void InfoPanel::clearInfo()
{
    // The raised generation makes workerLoop and applyResult drop a read in progress and a result
    // already queued.
    ++m_generation;
    {
        std::lock_guard lock(m_requestMutex);
        m_request.reset();
    }
    m_shownPath.clear();
    m_model->setEntries({});
    m_histogram->setupWithHistogram(std::nullopt);
}

void InfoPanel::copySelection()
{
    const QString text = m_model->textOf(m_outline->selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace qrv::app
