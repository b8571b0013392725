// Reading and writing whole definition files, reporting failures to the user
// through the alert controller ("Error to read '…'", "Error to write '…'").
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qrv {

// The whole file, or std::nullopt after telling the user why not.
std::optional<QByteArray> dataFromFile(const QString& path);
// Writes atomically (a temporary file renamed over the target). False after
// telling the user when the write failed; an existing file is then untouched.
bool writeToFile(const QByteArray& data, const QString& path);

} // namespace qrv
