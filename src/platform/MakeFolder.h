// Creating a folder with its missing parents, and saying why it could not be
// done in the system's words ("Permission denied", "Not a directory") where
// QDir::mkpath only answers yes or no.
#pragma once

#include <QString>

namespace qrv {

// True when `path` is a folder afterwards; otherwise `error` (when given)
// receives the reason, such as "Permission denied", or "Not a directory"
// when a file is in the way.
bool makeFolder(const QString& path, QString* error = nullptr);

} // namespace qrv
