// PaperMenuModel: the paper menu of the PDF settings dialog without its
// widgets — the built-in papers, a separator, the user's papers (followed by
// a second separator when there are any) and "Custom Sizes..." — with the
// item that is selected and the size text of the chosen paper.
// PDFSettingsController shows it and turns the user's choices into calls;
// choosing a paper stores it as the current paper at once.
// Not thread-safe: the dialog uses it on the main thread.
#pragma once

#include "pdf/PrintPaper.h"

#include <QList>
#include <QString>
#include <optional>

namespace qrv {

class PreferencesStore;

inline constexpr char kCustomSizesTitle[] = "Custom Sizes...";

struct PaperMenuEntry {
    enum class Kind { Paper, Separator, CustomSizes };
    Kind kind = Kind::Separator;
    QString title;                   // the paper's name, or "Custom Sizes..."
    std::optional<PrintPaper> paper; // set for Kind::Paper only
};

class PaperMenuModel {
public:
    // Built from the shipped list and the store's papers at once.
    explicit PaperMenuModel(PreferencesStore& store);
    // With a given built-in list (an empty one stands for an unreadable
    // resource).
    PaperMenuModel(PreferencesStore& store, QList<PrintPaper> builtIn);

    // Builds the menu again from the store (after the paper editor closed):
    // selects the item of the stored current paper (the last one with its
    // uid), else the first built-in paper, and chooses it; with neither,
    // nothing is selected and the size text is empty.
    void rebuild();

    const QList<PaperMenuEntry>& entries() const { return m_entries; }
    // Index into entries(); -1 when nothing is selected.
    int selectedIndex() const { return m_selected; }
    // The size of the chosen paper ("8.50 x 11.00 inches"); empty when none.
    const QString& sizeString() const { return m_sizeString; }

    enum class Choice {
        PaperChosen, // the paper is selected and stored as the current paper
        OpenEditor,  // "Custom Sizes...": the dialog opens the paper editor, then rebuilds
        Nothing,     // a separator or an index outside the menu
    };
    Choice choose(int index);

private:
    PreferencesStore& m_store;
    QList<PrintPaper> m_builtIn;
    QList<PaperMenuEntry> m_entries;
    int m_selected = -1;
    QString m_sizeString;
};

} // namespace qrv
