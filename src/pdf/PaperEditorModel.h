// PaperEditorModel: the paper editor's working list of the user's papers,
// without its widgets. PaperDefineController shows the names in its table,
// its add/remove control calls add() and remove(), its fields edit the
// selected paper(), and OK calls accept(); cancelling simply drops the model,
// so nothing of the editing reaches the store.
// Not thread-safe: the dialog uses it on the main thread.
#pragma once

#include "pdf/PrintPaper.h"

#include <QList>
#include <QString>

namespace qrv {

class PreferencesStore;

class PaperEditorModel {
public:
    // Reads "userDefinedPapers" into the working list and selects the first
    // row when there is one.
    explicit PaperEditorModel(PreferencesStore& store);

    const QList<PrintPaper>& papers() const { return m_papers; }
    // The selected row; -1 when no paper is selected.
    int selectedRow() const { return m_selected; }
    // The selected paper, which the size and margin fields edit; null when
    // none is selected.
    PrintPaper* paper() { return m_selected >= 0 ? &m_papers[m_selected] : nullptr; }
    const PrintPaper* paper() const { return m_selected >= 0 ? &m_papers[m_selected] : nullptr; }

    // Selects a row (-1 or a row outside the list: none).
    void select(int row);
    // Appends a paper with a fresh uid and the name "Unknown" whose six
    // measures are those of the stored current paper (all 0 when none is
    // stored), and selects it.
    void add();
    // Removes the selected paper. The row above is selected then; after the
    // first row, no paper is. Nothing happens when no row is selected.
    void remove();
    // Renames the paper of a row (the table's name column).
    void rename(int row, const QString& name);

    // Writes the working list in order under "userDefinedPapers" and, when a
    // row is selected, its paper as the current paper.
    void accept();

private:
    PreferencesStore& m_store;
    QList<PrintPaper> m_papers;
    int m_selected = -1;
};

} // namespace qrv
