// Writing a whole file so that it appears whole or not at all: the bytes go
// to a temporary file in the same folder, which then replaces the target. A
// failed write leaves any existing file at the target untouched.
#pragma once

#include <QByteArray>
#include <QString>

namespace qrv {

// False when the file could not be written; `error` then receives the
// system's description (which may be empty).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace qrv
