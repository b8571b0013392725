// The papers the PDF export offers: the built-in list shipped as the
// "papers.plist" resource, the user's own papers under "userDefinedPapers",
// and the current paper under "PDFCurrentPaper" — a copy, found again in the
// lists by its uid. Plain functions over a PreferencesStore; callable from any
// thread the store may be used from.
#pragma once

#include "pdf/PrintPaper.h"

#include <QList>
#include <QString>
#include <optional>

namespace qrv {

class PreferencesStore;

inline constexpr char kUserDefinedPapersKey[] = "userDefinedPapers";
inline constexpr char kPdfCurrentPaperKey[] = "PDFCurrentPaper";

// The built-in papers in file order; empty when the resource cannot be read.
QList<PrintPaper> builtInPapers();
// The papers of a property-list file holding an array of paper dictionaries;
// entries that are not dictionaries are left out. Empty when the file cannot
// be read or does not hold an array.
QList<PrintPaper> papersFromPropertyList(const QString& path);

// The user's papers in stored order (entries that are not dictionaries are
// left out), and the whole list written back in order.
QList<PrintPaper> userDefinedPapers(const PreferencesStore& store);
void setUserDefinedPapers(PreferencesStore& store, const QList<PrintPaper>& papers);

// The stored current paper as it was written; none when the key is absent or
// does not hold a dictionary.
std::optional<PrintPaper> storedCurrentPaper(const PreferencesStore& store);
void setCurrentPaper(PreferencesStore& store, const PrintPaper& paper);

// Where the stored paper is among the listed ones (built-in papers first,
// then the user's): the last paper with its uid, -1 when none has it.
qsizetype matchingPaperIndex(const QList<PrintPaper>& listed, const std::optional<PrintPaper>& stored);

// The paper of every page: the listed paper matching the stored one, the
// first built-in paper when none matches. Without any built-in paper, the
// stored paper as it was written, or a new paper when nothing is stored.
PrintPaper resolveCurrentPaper(const QList<PrintPaper>& builtIn, const QList<PrintPaper>& userDefined,
                               const std::optional<PrintPaper>& stored);

// "8.50 x 11.00 inches": portrait width first, whatever the orientation.
QString sizeString(const PrintPaper& paper);

// The papers a user means by a name or uid given on a command line: the one
// with that uid (letter case ignored), else every paper whose name matches
// when letter case and spaces are ignored and "x" stands for "×" ("a4",
// "US letter", "4x6in").
QList<PrintPaper> papersMatching(const QString& nameOrUid, const QList<PrintPaper>& papers);

} // namespace qrv
