/*
 * Edits the user's own paper list through a PaperEditorModel: the table shows its names, the six
 * spin boxes show and write the measures of the model's selected paper, and add, remove and OK go
 * to the model. After each change to the list the table is rebuilt whole from the model, then
 * showPaper refreshes the fields. m_updating is set while the code itself fills the table or the
 * fields, so the signals those fills raise do not rename, reselect or overwrite anything in the
 * model.
 */
#include "app/PaperDefineController.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "pdf/PrintPaper.h"

namespace qrv::app {

PaperDefineController::PaperDefineController(PreferencesStore& store, QWidget* parent) : QDialog(parent), m_model(store)
{
    setObjectName(QStringLiteral("PaperDefine"));
    setWindowTitle(QStringLiteral("Custom Paper Sizes"));
    setAccessibleName(windowTitle());

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    layout->addLayout(body);

    // The list of papers with the add/remove pair right below it.
    auto* listColumn = new QVBoxLayout();
    listColumn->setSpacing(0);
    m_table = new QTableWidget(0, 1, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    m_table->setAccessibleName(QStringLiteral("Papers"));
    m_table->setToolTip(QStringLiteral("Your papers; double-click a name to rename it"));
    m_table->setMinimumWidth(200);
    listColumn->addWidget(m_table);

    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    // Builds one button of the add/remove pair; when the icon theme has no such icon the button
    // shows the text sign instead, so it is never blank.
    auto makeSegment = [&](const char* iconName, const QString& text, const QString& name, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setIcon(QIcon::fromTheme(QLatin1String(iconName)));
        if (button->icon().isNull())
            button->setText(text);
        button->setAccessibleName(name);
        button->setToolTip(tip);
        button->setMinimumWidth(32);
        segments->addWidget(button);
        return button;
    };
    m_add = makeSegment("list-add", QStringLiteral("+"), QStringLiteral("Add paper"),
                        QStringLiteral("Add a paper with the measures of the current one"));
    m_remove = makeSegment("list-remove", QStringLiteral("−"), QStringLiteral("Remove paper"),
                           QStringLiteral("Remove the selected paper"));
    segments->addStretch();
    listColumn->addLayout(segments);
    body->addLayout(listColumn, 1);

    // The measures of the selected paper, in inches.
    auto* measures = new QVBoxLayout();
    // Builds one measure field bound to a PrintPaper member by pointer; its valueChanged goes to
    // OnMeasure with that member, so all six fields share one handler.
    auto makeField = [&](QFormLayout* form, const QString& label, double PrintPaper::*field, double maximum) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setRange(0.0, maximum);
        spin->setDecimals(2);
        spin->setSingleStep(0.05);
        spin->setSuffix(QStringLiteral(" in"));
        spin->setAccessibleName(label);
        spin->setToolTip(QStringLiteral("%1 in inches").arg(label));
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double v) { OnMeasure(field, v); });
        form->addRow(label + QLatin1Char(':'), spin);
        return spin;
    };
    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    auto* sizeForm = new QFormLayout(size);
    m_width = makeField(sizeForm, QStringLiteral("Width"), &PrintPaper::width, 200.0);
    m_height = makeField(sizeForm, QStringLiteral("Height"), &PrintPaper::height, 200.0);
    measures->addWidget(size);
    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* marginForm = new QFormLayout(margins);
    m_top = makeField(marginForm, QStringLiteral("Top"), &PrintPaper::top, 100.0);
    m_left = makeField(marginForm, QStringLiteral("Left"), &PrintPaper::left, 100.0);
    m_right = makeField(marginForm, QStringLiteral("Right"), &PrintPaper::right, 100.0);
    m_bottom = makeField(marginForm, QStringLiteral("Bottom"), &PrintPaper::bottom, 100.0);
    measures->addWidget(margins);
    measures->addStretch();
    body->addLayout(measures);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &PaperDefineController::OnOkay);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    connect(m_add, &QToolButton::clicked, this, &PaperDefineController::OnAdd);
    connect(m_remove, &QToolButton::clicked, this, &PaperDefineController::OnRemove);
    // Only the new current row is passed on; it is -1 when the table has no current cell.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) { OnSelect(row); });
    // A name typed into a cell renames the model's paper in that row; changes raised while
    // fillTable runs are skipped through m_updating.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_updating)
            m_model.rename(item->row(), item->text());
    });

    fillTable();
}

PaperDefineController::~PaperDefineController() = default;

void PaperDefineController::showModal()
{
    // ApplicationModal blocks every window of the application while exec runs its own event loop
    // until OK or Cancel ends it.
    setWindowModality(Qt::ApplicationModal);
    exec();
}

void PaperDefineController::OnAdd()
{
    // The model chooses the new paper's measures and the row selected afterwards; fillTable then
    // shows that state.
    m_model.add();
    fillTable();
}

void PaperDefineController::OnRemove()
{
    m_model.remove();
    fillTable();
}

void PaperDefineController::OnOkay()
{
    // A name still being typed counts.
    if (auto* editor = m_table->focusWidget(); editor && editor != m_table)
        m_table->setFocus();
    m_model.accept();
    accept();
}

void PaperDefineController::fillTable()
{
    // Set before the rows change, because setRowCount and setCurrentCell can raise
    // currentCellChanged for rows the model did not choose.
    m_updating = true;
    const auto& papers = m_model.papers();
    m_table->setRowCount(int(papers.size()));
    for (int row = 0; row < papers.size(); ++row)
        m_table->setItem(row, 0, new QTableWidgetItem(papers[row].name));
    // With no selected paper the row is -1, which leaves no current cell; the selection is then
    // cleared too so no row looks chosen.
    m_table->setCurrentCell(m_model.selectedRow(), 0);
    if (m_model.selectedRow() < 0)
        m_table->clearSelection();
    m_updating = false;
    showPaper();
}

void PaperDefineController::OnSelect(int row)
{
    // Ignores current-cell changes made by fillTable, whose row already comes from the model.
    if (m_updating)
        return;
    m_model.select(row);
    showPaper();
}

void PaperDefineController::showPaper()
{
    const PrintPaper* p = m_model.paper();
    m_updating = true;
    const std::pair<QDoubleSpinBox*, double PrintPaper::*> fields[] = {
        {m_width, &PrintPaper::width}, {m_height, &PrintPaper::height}, {m_left, &PrintPaper::left},
        {m_top, &PrintPaper::top},     {m_right, &PrintPaper::right},   {m_bottom, &PrintPaper::bottom},
    };
    for (const auto& [spin, field] : fields) {
        spin->setEnabled(p != nullptr);
        // setValue raises valueChanged, and m_updating keeps OnMeasure from writing it back.
        // setValue also clamps, so a width over 200 shows as 200 while the model keeps its own
        // value until the user edits it. With no paper every field is disabled and shows 0.
        spin->setValue(p ? p->*field : 0.0);
    }
    m_remove->setEnabled(p != nullptr);
    m_updating = false;
}

void PaperDefineController::OnMeasure(double PrintPaper::*field, double value)
{
    if (m_updating)
        return;
    // Writes straight into the model's selected paper, e.g. Width set to 8.5 stores 8.5 in its
    // width; nothing is written when no paper is selected.
    if (PrintPaper* p = m_model.paper())
        p->*field = value;
}

} // namespace qrv::app
