// Small string and file operations shared across the program.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace qrv {

// No string, or white space only.
bool IsEmpty(const QString& s);
// The string, or the empty string for none (a null QString).
QString safeString(const QString& s);
// A new UUID in canonical upper-case text form (identifiers of frames and papers).
QString guid();
// "0", "1 byte", "512 bytes", "1.50 KB", "2.00 MB", "1.00 GB".
QString CapacityString(uint64_t bytes);

// The item itself (links not followed) is a folder.
bool IsFolderAtPath(const QString& path);
// Size in bytes; 0 when it cannot be read.
qint64 fileSizeAtPath(const QString& path);
// Creates missing parent folders of `target`, then copies. `error` receives a
// description on failure.
bool copyFile(const QString& source, const QString& target, QString* error = nullptr);
// An item exists there and is not a folder.
bool fileExistsAtPath(const QString& path);
// `path` when nothing exists there; otherwise the first free "name (n).ext".
// A null path gives a null result.
QString incramentFilePathIfExists(const QString& path);
// The same with the caller's idea of a name being taken (a job also counts
// the names it has promised to its own files).
QString incramentFilePathIfExists(const QString& path, const std::function<bool(const QString&)>& taken);
// "name (n).ext" for `path` "name.ext" ("name (n)" without an extension).
QString numberedFilePath(const QString& path, quint32 number);
// Anything is at the path, a dangling link included.
bool itemExistsAtPath(const QString& path);

} // namespace qrv
