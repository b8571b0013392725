/*
 * Keeps an editable copy of the stored user papers plus a selected row. Only that copy changes
 * until accept() writes the list, and the selected paper, back to the store. Every method keeps
 * m_selected either -1 or a valid index into m_papers, which is what lets paper() index the list
 * without checking bounds.
 */
#include "pdf/PaperEditorModel.h"

#include "pdf/PaperLists.h"
#include "platform/PreferencesStore.h"

namespace qrv {

PaperEditorModel::PaperEditorModel(PreferencesStore& store) : m_store(store), m_papers(userDefinedPapers(store))
{
    if (!m_papers.isEmpty())
        m_selected = 0;
}

void PaperEditorModel::select(int row)
{
    m_selected = row >= 0 && row < m_papers.size() ? row : -1;
}

void PaperEditorModel::add()
{
    PrintPaper paper; // a fresh uid and "Unknown"
    const std::optional<PrintPaper> current = storedCurrentPaper(m_store);
    // When no current paper is stored, an empty dictionary gives all six measures 0, while the new
    // paper keeps its own fresh uid and its name "Unknown".
    const PrintPaper source = current ? *current : PrintPaper::fromDictionary({});
    paper.width = source.width;
    paper.height = source.height;
    paper.left = source.left;
    paper.top = source.top;
    paper.right = source.right;
    paper.bottom = source.bottom;
    m_papers.append(paper);
    m_selected = int(m_papers.size()) - 1;
}

void PaperEditorModel::remove()
{
    if (m_selected < 0)
        return;
    m_papers.removeAt(m_selected);
    // Removing row 3 selects row 2. Removing row 0 leaves nothing selected, even when rows remain
    // below it.
    m_selected = m_selected == 0 ? -1 : m_selected - 1;
}

void PaperEditorModel::rename(int row, const QString& name)
{
    if (row >= 0 && row < m_papers.size())
        m_papers[row].name = name;
}

void PaperEditorModel::accept()
{
    setUserDefinedPapers(m_store, m_papers);
    // A removal of row 0 or a call to select(-1) leaves the stored current paper unchanged here.
    if (const PrintPaper* selected = paper())
        setCurrentPaper(m_store, *selected);
}

} // namespace qrv
