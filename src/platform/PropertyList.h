// Property lists (XML or binary) read into Qt values: dictionaries become
// QVariantMap, arrays QVariantList, strings, booleans, integers, reals and
// data their Qt equivalents; dates and other node kinds read as invalid
// values. Used for the lists the program ships and for presets saved as
// property lists.
#pragma once

#include <QByteArray>
#include <QVariant>
#include <optional>

namespace qrv {

// The largest property list the program reads; bigger input is refused
// before it is parsed.
inline constexpr qsizetype kMaxPropertyListSize = 16 * 1024 * 1024;

// The top-level value of an XML ("<?xml …" or "<plist …") or binary
// ("bplist00") property list; none for anything else, for input larger than
// kMaxPropertyListSize and for lists that do not parse.
std::optional<QVariant> propertyListFromData(const QByteArray& data);

// The same for a file; none when it cannot be read or is too large.
std::optional<QVariant> propertyListFromFile(const QString& path);

} // namespace qrv
