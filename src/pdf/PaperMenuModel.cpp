/*
 * Builds a flat list of menu entries from the built-in papers held by the model and the user
 * papers read fresh from the store, then selects one through choose(), the same path user clicks
 * take. Because choose() writes the chosen paper as the current paper, a rebuild itself stores the
 * paper it selects.
 */
#include "pdf/PaperMenuModel.h"

#include "pdf/PaperLists.h"
#include "platform/PreferencesStore.h"

namespace qrv {

PaperMenuModel::PaperMenuModel(PreferencesStore& store) : PaperMenuModel(store, builtInPapers()) {}

PaperMenuModel::PaperMenuModel(PreferencesStore& store, QList<PrintPaper> builtIn)
    : m_store(store), m_builtIn(std::move(builtIn))
{
    rebuild();
}

void PaperMenuModel::rebuild()
{
    const std::optional<PrintPaper> current = storedCurrentPaper(m_store);
    const QList<PrintPaper> userDefined = userDefinedPapers(m_store);
    // Reset first, so that when no paper can be chosen, the selection and the size text stay
    // empty.
    m_entries.clear();
    m_selected = -1;
    m_sizeString.clear();

    int match = -1;
    const auto addPapers = [&](const QList<PrintPaper>& papers) {
        for (const PrintPaper& paper : papers) {
            const int index = int(m_entries.size());
            m_entries.append({PaperMenuEntry::Kind::Paper, paper.name, paper});
            // Indexes are entry positions, not paper positions: with 3 built-in papers, the
            // separator is entry 3 and the first user paper entry 4. A later match overwrites an
            // earlier one.
            if (current && paper == *current)
                match = index;
        }
    };
    addPapers(m_builtIn);
    // This separator is added even when the built-in list is empty.
    m_entries.append({PaperMenuEntry::Kind::Separator, {}, std::nullopt});
    addPapers(userDefined);
    if (!userDefined.isEmpty())
        m_entries.append({PaperMenuEntry::Kind::Separator, {}, std::nullopt});
    m_entries.append({PaperMenuEntry::Kind::CustomSizes, QString::fromLatin1(kCustomSizesTitle), std::nullopt});

    // Only a built-in paper stands in for a current paper that is gone.
    const int chosen = match >= 0 ? match : (m_builtIn.isEmpty() ? -1 : 0);
    if (chosen >= 0)
        choose(chosen);
}

PaperMenuModel::Choice PaperMenuModel::choose(int index)
{
    // Out-of-range indexes, including -1, change nothing.
    if (index < 0 || index >= m_entries.size())
        return Choice::Nothing;
    const PaperMenuEntry& entry = m_entries[index];
    switch (entry.kind) {
    case PaperMenuEntry::Kind::Paper:
        m_selected = index;
        m_sizeString = qrv::sizeString(*entry.paper);
        setCurrentPaper(m_store, *entry.paper);
        return Choice::PaperChosen;
    case PaperMenuEntry::Kind::CustomSizes:
        return Choice::OpenEditor;
    case PaperMenuEntry::Kind::Separator:
        break;
    }
    return Choice::Nothing;
}

} // namespace qrv
