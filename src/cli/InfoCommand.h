// `qrv-convert info FILE... [--json]`: what the information panel shows for
// each file — the metadata outline (groups and rows, values in words) and the
// histogram (format and the scale of each channel; --json adds the 256 bins).
#pragma once

#include <QStringList>

namespace qrvcli {

// Runs the command with its own arguments (the program name first, without
// "info"); 0 when every file was read, 1 when a file cannot be read as an
// image (the others are still shown), 2 for unusable arguments.
int runInfo(const QStringList& arguments);

} // namespace qrvcli
