// Conversion of Exiv2 values into the text, numbers and lists of the property record.
#include "imaging/MetadataValues.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qrv::metadata {

// Text from metadata bytes: up to the first NUL, UTF-8 when it is valid UTF-8
// (what current cameras and editors write), Latin-1 otherwise, trailing blanks removed.
QString decodeText(const char* data, std::size_t size)
{
    // Text stops at the first NUL, so padding and anything after it are dropped. The bytes 'C',
    // 'a', 'f', 0xE9 followed by NULs are not valid UTF-8 and decode through Latin-1 as "Café".
    if (const void* nul = std::memchr(data, 0, size))
        size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    // A new stateless decoder on each call means hasError reflects only these bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    qsizetype end = text.size();
    // Only trailing whitespace and NUL characters are removed; leading blanks stay.
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1).isNull()))
        --end;
    text.truncate(end);
    return text;
}

QString decodeText(const std::string& s)
{
    return decodeText(s.data(), s.size());
}

std::optional<double> parseNumberText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // "24/1" gives 24, "0/0" and "1/0" give nullopt, and " 2.8 " gives 2.8. Decimal text that
    // parses to infinity or NaN is refused.
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    bool ok = false;
    if (slash >= 0) {
        bool okDen = false;
        const qint64 num = t.left(slash).toLongLong(&ok);
        const qint64 den = t.mid(slash + 1).toLongLong(&okDen);
        if (!ok || !okDen || den == 0)
            return std::nullopt;
        return double(num) / double(den);
    }
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isIntegerType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    // UNDEFINED and IFD-offset values are read as integers too, for example a one-byte UNDEFINED
    // FileSource code.
    case Exiv2::undefined:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

// Component `i` of a numeric value; nullopt for missing components, rationals
// with a zero denominator and non-numeric types.
std::optional<double> numberAt(const Exiv2::Value& value, long i)
{
    if (i < 0 || i >= value.count())
        return std::nullopt;
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::unsignedRational) {
        const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
        // The dynamic_cast covers a value whose type id and class disagree. The denominator check
        // turns n/0 into no value instead of an infinity.
        if (!v || std::size_t(i) >= v->value_.size() || v->value_[i].second == 0)
            return std::nullopt;
        return double(v->value_[i].first) / double(v->value_[i].second);
    }
    if (type == Exiv2::signedRational) {
        const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&value);
        if (!v || std::size_t(i) >= v->value_.size() || v->value_[i].second == 0)
            return std::nullopt;
        return double(v->value_[i].first) / double(v->value_[i].second);
    }
    if (isIntegerType(type))
        return double(value.toLong(i));
    if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
        const double x = value.toFloat(i);
        return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
    }
    // XMP numbers are text. Only component 0 is parsed, as one rational or decimal.
    if (type == Exiv2::xmpText && i == 0)
        return parseNumberText(decodeText(value.toString()));
    return std::nullopt;
}

std::optional<int> intAt(const Exiv2::Value& value, long i)
{
    if (i < 0 || i >= value.count())
        return std::nullopt;
    double x = 0;
    // Integer types are taken exactly. Other types are rounded to nearest, halves away from zero:
    // 2.5 gives 3, 1/3 gives 0.
    if (isIntegerType(value.typeId())) {
        x = double(value.toLong(i));
    } else {
        const std::optional<double> n = numberAt(value, i);
        if (!n)
            return std::nullopt;
        x = std::round(*n);
    }
    // Values outside the int range, such as an unsigned LONG of 4294967295, yield nullopt rather
    // than wrapping.
    if (x < double(std::numeric_limits<int>::min()) || x > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(x);
}

// The raw bytes of a value as stored (ASCII, UNDEFINED or BYTE data).
std::string rawBytes(const Exiv2::Value& value)
{
    // copy() fills value.size() bytes. The byte-order argument affects only multi-byte types.
    std::string bytes(static_cast<std::size_t>(std::max(0L, value.size())), '\0');
    if (!bytes.empty())
        value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return bytes;
}

std::optional<QString> textOf(const Exiv2::Value& value)
{
    QString text;
    switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::undefined:
    case Exiv2::unsignedByte: {
        const std::string bytes = rawBytes(value);
        text = decodeText(bytes);
        break;
    }
    case Exiv2::comment:
        if (const auto* c = dynamic_cast<const Exiv2::CommentValue*>(&value))
            text = decodeText(c->comment());
        break;
    case Exiv2::xmpText:
        text = decodeText(value.toString());
        break;
    case Exiv2::langAlt:
        if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
            // "x-default" is preferred; otherwise the first entry of the language map is used.
            const auto it = alt->value_.find("x-default");
            if (it != alt->value_.end())
                text = decodeText(it->second);
            else if (!alt->value_.empty())
                text = decodeText(alt->value_.begin()->second);
        }
        break;
    default:
        return std::nullopt;
    }
    // Empty text counts as absent, so a blank tag leaves no property.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// EXIF UserComment: an 8-byte character-set marker followed by the text.
std::optional<QString> userCommentOf(const Exiv2::Value& value)
{
    if (value.typeId() == Exiv2::comment)
        return textOf(value);
    std::string bytes = rawBytes(value);
    // Each marker is compared as exactly 8 bytes, embedded NULs included. An unknown or short
    // prefix leaves the bytes whole, and they are decoded as plain text.
    static const char* const kMarkers[] = {"ASCII\0\0\0", "UNICODE\0", "JIS\0\0\0\0\0", "\0\0\0\0\0\0\0\0"};
    if (bytes.size() >= 8) {
        for (const char* marker : kMarkers) {
            if (std::memcmp(bytes.data(), marker, 8) == 0) {
                if (std::memcmp(marker, "UNICODE", 7) == 0) {
                    // UCS-2 without a reliable byte order: take the common little-endian form.
                    QString text;
                    // Each byte pair after the marker is one 16-bit unit, low byte first. An odd
                    // last byte is ignored.
                    for (std::size_t k = 8; k + 1 < bytes.size(); k += 2)
                        text += QChar(char16_t(static_cast<unsigned char>(bytes[k]) |
                                               (static_cast<unsigned char>(bytes[k + 1]) << 8)));
                    // Passing the text through UTF-8 and decodeText cuts it at the first NUL unit
                    // and trims trailing blanks.
                    const QString trimmed = decodeText(text.toStdString());
                    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
                }
                // ASCII, JIS and the all-NUL marker drop their 8 bytes, and the rest decodes as
                // UTF-8 or Latin-1.
                bytes.erase(0, 8);
                break;
            }
        }
    }
    const QString text = decodeText(bytes);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// "0221" -> [2, 2, 1], "0100" -> [1, 0], "0230" -> [2, 3].
std::optional<QVariantList> versionListOf(const Exiv2::Value& value)
{
    const std::string bytes = rawBytes(value);
    if (bytes.size() < 4)
        return std::nullopt;
    int digits[4];
    // Each of the first four bytes may be an ASCII digit or a raw value 0..9; anything else
    // refuses the whole value. The first two digits form the major number, and a zero fourth digit
    // is dropped.
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[std::size_t(i)]);
        if (c >= '0' && c <= '9')
            digits[i] = c - '0';
        else if (c <= 9) // some writers store the digits as numbers
            digits[i] = c;
        else
            return std::nullopt;
    }
    QVariantList list{digits[0] * 10 + digits[1], digits[2]};
    if (digits[3] != 0)
        list << digits[3];
    return list;
}

QVariantList doubleListOf(const Exiv2::Value& value)
{
    QVariantList list;
    // Unusable components are skipped, so the list can be shorter than count().
    for (long i = 0; i < value.count(); ++i)
        if (const auto x = numberAt(value, i))
            list << *x;
    return list;
}

QVariantList intListOf(const Exiv2::Value& value)
{
    QVariantList list;
    for (long i = 0; i < value.count(); ++i)
        if (const auto x = intAt(value, i))
            list << *x;
    return list;
}

// XMP lists of rationals ("24/1 70/1 0/0 0/0"); unusable entries are skipped.
QVariantList doubleListOfText(const QString& text)
{
    QVariantList list;
    // Separators are runs of whitespace or commas. "24/1 70/1 0/0 0/0" gives [24, 70] because 0/0
    // is refused.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (const auto x = parseNumberText(part))
            list << *x;
    return list;
}

const Exiv2::Value* exifValue(const Exiv2::ExifData& data, const char* key)
{
    // ExifKey throws for a key Exiv2 does not know. That case and an entry with no components both
    // read as absent. The pointer points into `data` and is valid only while `data` is unchanged.
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &it->value();
    } catch (...) {
        return nullptr;
    }
}

const Exiv2::Exifdatum* exifDatum(const Exiv2::ExifData& data, const char* key)
{
    // Returns the whole datum rather than its value, for callers that need print() with the tag's
    // container.
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &*it;
    } catch (...) {
        return nullptr;
    }
}

const Exiv2::Value* xmpValue(const Exiv2::XmpData& data, const char* key)
{
    // The same rules as exifValue, with XmpKey; an unknown XMP namespace reads as absent.
    try {
        const auto it = data.findKey(Exiv2::XmpKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &it->value();
    } catch (...) {
        return nullptr;
    }
}

std::optional<QString> exifText(const Exiv2::ExifData& data, const char* key)
{
    // textOf gives nullopt for non-text types and for empty text, so either case looks like a
    // missing tag.
    const Exiv2::Value* v = exifValue(data, key);
    return v ? textOf(*v) : std::nullopt;
}

std::optional<QString> xmpText(const Exiv2::XmpData& data, const char* key)
{
    const Exiv2::Value* v = xmpValue(data, key);
    return v ? textOf(*v) : std::nullopt;
}

} // namespace qrv::metadata
