// Writing a whole file so that it appears whole or not at all: the bytes go
// to a temporary file in the same folder, which then replaces the target. A
// failed write leaves any existing file at the target untouched.
//
// A claim says how a new file takes its name: replacing what is there (the
// item at the path itself — a symbolic link is replaced, its target never
// written), or only if the name is free, moving on to the next name the
// caller offers when it is not (two processes writing into one folder never
// take the same name).
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace qrv {

struct FileClaim {
    enum class Mode {
        Replace,   // the item at the path is replaced (a link itself, not its target)
        Exclusive, // the path is taken only when nothing is there
    };
    Mode mode = Mode::Replace;
    // Exclusive: the next name to try when the last one was taken; an empty
    // result (or no function) gives up with "File exists".
    std::function<QString()> nextName;
    // Set on success: where the file was written.
    QString claimedPath;
};

// False when the file could not be written; `error` then receives the
// system's description (which may be empty). Without a claim, a link at the
// path is followed and its target replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         FileClaim* claim = nullptr);

} // namespace qrv
