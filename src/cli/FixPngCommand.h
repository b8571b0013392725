// `qrv-convert fix-png FILE...`: rewrites iPhone-optimised (CgBI) PNG files
// in place as standard PNG files, each after a verified backup copy of its
// original bytes. One line a file says what happened.
#pragma once

#include <QStringList>

namespace qrvcli {

// Runs the command with its own arguments (the program name first, without
// "fix-png"); 0 when every file was repaired or already standard, 1 when any
// was refused, 2 for unusable arguments.
int runFixPng(const QStringList& arguments);

} // namespace qrvcli
