/*
 * Runs the fix-png subcommand: each named file goes to PNGNormalizer::repairFile, and its outcome
 * is printed on one line. The exit code is 0 when every file was repaired or already standard, 1
 * if any file was refused, and 2 when no file is given.
 */
#include "cli/FixPngCommand.h"

#include <cstdio>

#include "imaging/PNGNormalizer.h"

namespace qrvcli {

int runFixPng(const QStringList& arguments)
{
    const QStringList files = arguments.mid(1);
    // Help asked for goes to stdout with exit 0, while a call with no files prints the same text
    // to stderr with exit 2.
    if (files.isEmpty() || files.contains(QLatin1String("-h")) || files.contains(QLatin1String("--help"))) {
        std::fputs("Usage: qrv-convert fix-png FILE...\n"
                   "\n"
                   "Rewrites iPhone-optimised (CgBI) PNG files as standard PNG files. The original bytes\n"
                   "are kept beside each file as FILE.bak (or FILE.bak.1, .bak.2, ... when an older\n"
                   "backup holds other bytes). A file that cannot be converted exactly is left as it is.\n",
                   files.isEmpty() ? stderr : stdout);
        return files.isEmpty() ? 2 : 0;
    }
    bool refused = false;
    // A refusal does not stop the loop; the remaining files are still tried.
    for (const QString& path : files) {
        const qrv::PngRepairResult result = qrv::PNGNormalizer::repairFile(path);
        switch (result.status) {
        case qrv::PngRepairResult::Status::Repaired:
            std::printf("%s: repaired \u2192 %s\n", qPrintable(path), qPrintable(result.backupPath));
            break;
        case qrv::PngRepairResult::Status::AlreadyStandard:
            std::printf("%s: already standard\n", qPrintable(path));
            break;
        case qrv::PngRepairResult::Status::Refused:
            std::printf("%s: refused: %s\n", qPrintable(path), qPrintable(result.reason));
            refused = true;
            break;
        }
        // Flushed after each file so each result appears at once, even when stdout is a pipe.
        std::fflush(stdout);
    }
    return refused ? 1 : 0;
}

} // namespace qrvcli
