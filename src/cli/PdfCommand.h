// `qrv-convert pdf`: gathers images into one PDF document, one image a page,
// with the PDF export's settings from the preferences, adjusted by the
// command line's options.
#pragma once

#include <QStringList>

namespace qrvcli {

// Runs the command with its own arguments (without "pdf"); returns the
// process exit status: 0 when every file has its image on its page, 1 when
// a file left its page empty or the document could not be written, 2 for
// options that cannot be used, 130 when interrupted.
int runPdf(const QStringList& arguments);

} // namespace qrvcli
