// Reading and writing whole definition files, reporting failures to the user
// through the alert controller ("Error to read '…'", "Error to write '…'").
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qrv {

// The most a definition file may hold (frames, watermarks, presets, their
// JSON forms). Real ones take kilobytes, a few megabytes with textures; a
// larger file is refused before it is read, so a wrong or hostile file never
// makes the program allocate its whole size.
inline constexpr qint64 kMaxDefinitionFileSize = 64 * 1024 * 1024;

// The whole file, or std::nullopt after telling the user why not (it cannot
// be read, or it is larger than `maxSize` bytes).
std::optional<QByteArray> dataFromFile(const QString& path, qint64 maxSize = kMaxDefinitionFileSize);
// The same, without telling the user: `error` receives the reason.
std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxSize, QString* error);
// Writes atomically (a temporary file renamed over the target). False after
// telling the user when the write failed; an existing file is then untouched.
bool writeToFile(const QByteArray& data, const QString& path);

} // namespace qrv
