// `qrv-convert papers [--json] [--config FILE]`: the papers the PDF export
// offers — the built-in ones, then the user's — with their sizes and margins
// in inches, the one the export would use marked.
#pragma once

#include <QStringList>

namespace qrvcli {

// Runs the command with its own arguments (the program name first, without
// "papers"); 0 on success, 2 for unusable arguments.
int runPapers(const QStringList& arguments);

} // namespace qrvcli
