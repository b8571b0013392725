// Turning Exiv2 values into Qt values: text in its likely encoding, numbers from
// integers, rationals and XMP text, lists, and lookups that never throw. Used by
// the metadata reader; internal to imaging/Metadata*.
#pragma once

#include <exiv2/exiv2.hpp>

#include <QString>
#include <QVariantList>

#include <cstddef>
#include <optional>
#include <string>

namespace qrv::metadata {

// Text from metadata bytes: up to the first NUL, UTF-8 when it is valid UTF-8
// (what current cameras and editors write), Latin-1 otherwise, trailing blanks removed.
QString decodeText(const char* data, std::size_t size);
QString decodeText(const std::string& s);
// "1/250", "2.8"; nullopt for anything else or a zero denominator.
std::optional<double> parseNumberText(const QString& text);
bool isIntegerType(Exiv2::TypeId type);
// Component `i` of a numeric value; nullopt for missing components, rationals
// with a zero denominator and non-numeric types.
std::optional<double> numberAt(const Exiv2::Value& value, long i);
std::optional<int> intAt(const Exiv2::Value& value, long i);
// The raw bytes of a value as stored (ASCII, UNDEFINED or BYTE data).
std::string rawBytes(const Exiv2::Value& value);
std::optional<QString> textOf(const Exiv2::Value& value);
// EXIF UserComment: an 8-byte character-set marker followed by the text.
std::optional<QString> userCommentOf(const Exiv2::Value& value);
// "0221" -> [2, 2, 1], "0100" -> [1, 0], "0230" -> [2, 3].
std::optional<QVariantList> versionListOf(const Exiv2::Value& value);
QVariantList doubleListOf(const Exiv2::Value& value);
QVariantList intListOf(const Exiv2::Value& value);
// XMP lists of rationals ("24/1 70/1 0/0 0/0"); unusable entries are skipped.
QVariantList doubleListOfText(const QString& text);

// Lookups by key; null or nullopt when the key is absent, empty or malformed.
const Exiv2::Value* exifValue(const Exiv2::ExifData& data, const char* key);
const Exiv2::Exifdatum* exifDatum(const Exiv2::ExifData& data, const char* key);
const Exiv2::Value* xmpValue(const Exiv2::XmpData& data, const char* key);
std::optional<QString> exifText(const Exiv2::ExifData& data, const char* key);
std::optional<QString> xmpText(const Exiv2::XmpData& data, const char* key);

} // namespace qrv::metadata
