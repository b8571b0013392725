// PdfSettings: every choice of a PDF export in one value — the paper, the
// orientation, how images are scaled and turned, the document's information
// and its password — read from and written to the preferences under the
// export's keys. The desktop dialogs edit the keys; the command line reads
// them, overrides what it is told, and writes them back only when asked.
#pragma once

#include "pdf/PrintPaper.h"

#include <QString>

namespace qrv {

class PreferencesStore;

struct PdfSettings {
    PrintPaper paper;
    bool portrait = true;   // false: landscape, page width and height swapped
    int scaleMode = 1;      // 1: fit the whole image; anything else: fill and crop
    bool autoRotate = true; // turn an image a quarter to match the printable area
    QString title;
    QString author;
    QString subject;
    QString keywords;
    bool encrypted = false;
    QString password;

    bool fitToPage() const { return scaleMode == 1; }

    // The settings stored under the export's keys, each absent key giving its
    // default; the current paper is found again among the built-in and the
    // user's papers by its uid, the first built-in paper when none matches.
    static PdfSettings fromPreferences(PreferencesStore& store);
    // Writes every key (and flushes).
    void save(PreferencesStore& store) const;
};

} // namespace qrv
