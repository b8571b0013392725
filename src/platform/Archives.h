// Byte encodings of the few values that are stored as opaque data: colours,
// fonts and small dictionaries of integers. The layouts are fixed (little-endian,
// versioned by a four-byte tag) so files and preferences written by one build
// read back in every later one; docs/file-formats.md describes them.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QVariantMap>
#include <optional>

namespace qrv {

// "QRVC", then red, green, blue, alpha as IEEE doubles 0..1.
QByteArray archiveColor(const QColor& color);
std::optional<QColor> unarchiveColor(const QByteArray& data);

// "QRVF", UTF-8 family (u32 length + bytes), point size (double), traits
// (u32: bit 0 italic, bit 1 bold).
QByteArray archiveFont(const QFont& font);
std::optional<QFont> unarchiveFont(const QByteArray& data);

// "QRVD", entry count (u32), then per entry: UTF-8 key (u32 length + bytes) and
// a signed 64-bit integer. Only integer values can be archived; std::nullopt
// otherwise.
std::optional<QByteArray> archiveIntDictionary(const QVariantMap& map);
std::optional<QVariantMap> unarchiveIntDictionary(const QByteArray& data);

} // namespace qrv
