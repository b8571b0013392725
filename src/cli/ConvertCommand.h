// `qrv-convert convert`: converts the given images with the conversion
// settings, adjusted by the command line's options, into an output folder.
#pragma once

#include <QStringList>

namespace qrvcli {

// Runs the command with its own arguments (without "convert"); returns the
// process exit status.
int runConvert(const QStringList& arguments);

} // namespace qrvcli
