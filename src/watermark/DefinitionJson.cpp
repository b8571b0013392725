/*
 * Converts model values (colours, floats and doubles, dates, image sizes) to JSON and back, prints
 * JSON with a chosen key order, and reads hand-written JSON objects field by field into a model.
 * Each writer pairs with a reader: non-finite numbers become the strings numberValue takes back,
 * the expanded years formatDate writes are what parseDate's fallback pattern reads, and
 * formatColor's "#RRGGBBAA" is one of the two forms parseColor accepts. A JsonObjectReader marks
 * every key it is asked for, present or not, so finish() must come after all reads and ignore()
 * calls, or the later fields count as unknown. All readers of one document share one
 * JsonReadContext, which keeps only the first error.
 */
#include "watermark/DefinitionJson.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "watermark/StorageEncoding.h"

namespace qrv {

// ---- values as JSON ----

QString formatColor(const QColor& color)
{
    // Channels are read in RGB terms whatever spec the colour was built with, and alpha comes
    // last: opaque red gives "#FF0000FF".
    const QColor c = color.toRgb();
    return QString::asprintf("#%02X%02X%02X%02X", c.red(), c.green(), c.blue(), c.alpha());
}

std::optional<QColor> parseColor(const QString& text)
{
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    // Alpha defaults to 255, so "#RRGGBB" (size 7, (7 - 1) / 2 = 3 pairs) gives an opaque colour,
    // while "#RRGGBBAA" (4 pairs) overwrites it.
    int v[4] = {0, 0, 0, 255};
    for (int i = 0; i < (text.size() - 1) / 2; ++i) {
        // toInt would also take a sign or white space; a colour is hex digits only.
        const QString pair = text.mid(1 + 2 * i, 2);
        // Without this check a pair such as "+1" or " 1" would still read as the value 1.
        const bool hex = std::all_of(pair.begin(), pair.end(), [](QChar ch) {
            return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
                   (ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f'));
        });
        if (!hex)
            return std::nullopt;
        // For example "7f" gives 127.
        v[i] = pair.toInt(nullptr, 16);
    }
    return QColor(v[0], v[1], v[2], v[3]);
}

QJsonValue jsonString(const QString& s)
{
    // An empty but non-null string stays "", which the QString reader turns back into none.
    return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

namespace {

// numberValue matches these strings exactly, case included; any other string is not a number.
const QString kInfinity = QStringLiteral("Infinity");
const QString kNegativeInfinity = QStringLiteral("-Infinity");
const QString kNaN = QStringLiteral("NaN");

// Only called for non-finite values, so anything that is not NaN is an infinity and its sign picks
// the name.
QJsonValue nonFinite(double v)
{
    if (std::isnan(v))
        return kNaN;
    return v > 0 ? kInfinity : kNegativeInfinity;
}

// The value of a number field: a JSON number or one of the non-finite names.
std::optional<double> numberValue(const QJsonValue& v)
{
    // Only the float and double readers use this; the whole-number reader accepts JSON numbers
    // alone.
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return std::nullopt;
    const QString s = v.toString();
    if (s == kInfinity)
        return std::numeric_limits<double>::infinity();
    if (s == kNegativeInfinity)
        return -std::numeric_limits<double>::infinity();
    if (s == kNaN)
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

} // namespace

QJsonValue jsonNumber(float v)
{
    if (!std::isfinite(v))
        return nonFinite(double(v));
    // std::to_chars without a format writes the shortest text that reads back as the same float:
    // 1.1f becomes "1.1", and reading that text as a double stores 1.1 rather than the widened
    // 1.100000023841858. Sixty-four bytes is more than any float needs.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QJsonValue(QByteArray(buffer, result.ptr - buffer).toDouble());
}

QJsonValue jsonNumber(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : nonFinite(v);
}

QJsonValue jsonColor(const std::optional<QColor>& color)
{
    return color && color->isValid() ? QJsonValue(formatColor(*color)) : QJsonValue(QJsonValue::Null);
}

QString formatDate(const QDateTime& date)
{
    // Converting to UTC first writes the same instant whatever time spec the value had, always
    // ending in "Z".
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Qt has no year 0: its year -1 is 1 BC, which ISO 8601 numbers 0.
    const int year = d.year() < 0 ? d.year() + 1 : d.year();
    const QString yearText = year >= 0 && year <= 9999 ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
                                                       : QStringLiteral("%1%2")
                                                             .arg(year < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                                             .arg(std::abs(year), 4, 10, QLatin1Char('0'));
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(yearText)
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(t.hour(), 2, 10, QLatin1Char('0'))
                       .arg(t.minute(), 2, 10, QLatin1Char('0'))
                       .arg(t.second(), 2, 10, QLatin1Char('0'));
    // The fraction appears only when the milliseconds are non-zero, so 12:30:00.000 is written
    // without one.
    if (t.msec())
        text += QStringLiteral(".%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QDateTime parseDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (date.isValid()) {
        // A string without an offset parses as local time; rebuilding it from the same date and
        // clock time in UTC keeps those figures, where toUTC alone would shift them by the local
        // offset.
        if (date.timeSpec() == Qt::LocalTime)
            date = QDateTime(date.date(), date.time(), QTimeZone::utc());
        return date.toUTC();
    }
    // What Qt does not read: years of ISO 8601's expanded form ("-0005",
    // "+10000") and year 0000.
    static const QRegularExpression expanded(QStringLiteral(
        R"(^([+-]\d{4,6}|\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,3}))?(Z|[+-]\d\d:\d\d)?$)"));
    const QRegularExpressionMatch m = expanded.match(text);
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    // The reverse of formatDate's year shift: ISO year 0 becomes Qt year -1 and ISO -4 becomes Qt
    // -5; positive years such as "+10000" pass unchanged.
    const QDate d(year <= 0 ? year - 1 : year, m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    // The fraction is padded to three digits before being cut: ".5" gives 500 ms, ".05" gives 50
    // ms.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!d.isValid() || !t.isValid())
        return {};
    QDateTime utc(d, t, QTimeZone::utc());
    const QString offset = m.captured(8);
    // Only a "+hh:mm" or "-hh:mm" offset has six characters; "Z" or no offset leaves the value as
    // UTC.
    if (offset.size() == 6) {
        const int minutes = offset.mid(1, 2).toInt() * 60 + offset.mid(4, 2).toInt();
        // The offset is subtracted to reach UTC: "10:00+02:00" is 08:00 UTC, and a minus offset
        // adds instead.
        utc = utc.addSecs(qint64(offset.startsWith(QLatin1Char('-')) ? minutes : -minutes) * 60);
    }
    return utc;
}

QJsonValue jsonDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(formatDate(*date));
}

QJsonValue jsonImageSize(const QImage& image)
{
    if (image.isNull())
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("width"), image.width()}, {QStringLiteral("height"), image.height()}};
}

namespace {

// A scalar as JSON text, with Qt's escaping and number formatting.
QByteArray scalarJson(const QJsonValue& value)
{
    // QJsonDocument serialises only objects and arrays, so the scalar is wrapped in a one-element
    // array and the surrounding brackets are cut off; a key passed here comes out quoted and
    // escaped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void writeJson(const QJsonValue& value, const QStringList& keyOrder, int depth, QByteArray* out)
{
    // Four spaces per level: entries sit one level deeper than the brackets that close them.
    const QByteArray indent(4 * (depth + 1), ' ');
    const QByteArray closing(4 * depth, ' ');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out->append("{}");
            return;
        }
        QStringList keys = object.keys(); // alphabetical
        // object.keys() is already alphabetical, and every key missing from keyOrder gets the same
        // rank, keyOrder.size(); the stable sort therefore leaves those keys in alphabetical order
        // after the listed ones. With keyOrder {"kind", "format"} and keys {"a", "format",
        // "kind"}, the result is kind, format, a.
        std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
            const qsizetype ia = keyOrder.indexOf(a), ib = keyOrder.indexOf(b);
            const qsizetype ra = ia < 0 ? keyOrder.size() : ia, rb = ib < 0 ? keyOrder.size() : ib;
            return ra < rb;
        });
        out->append("{\n");
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out->append(indent);
            out->append(scalarJson(keys.at(i)));
            out->append(": ");
            writeJson(object.value(keys.at(i)), keyOrder, depth + 1, out);
            // A comma follows every entry but the last.
            out->append(i + 1 < keys.size() ? ",\n" : "\n");
        }
        out->append(closing);
        out->append('}');
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out->append("[]");
            return;
        }
        out->append("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            out->append(indent);
            writeJson(array.at(i), keyOrder, depth + 1, out);
            out->append(i + 1 < array.size() ? ",\n" : "\n");
        }
        out->append(closing);
        out->append(']');
    } else {
        out->append(scalarJson(value));
    }
}

} // namespace

QByteArray orderedJson(const QJsonValue& value, const QStringList& keyOrder)
{
    QByteArray out;
    writeJson(value, keyOrder, 0, &out);
    // The newline is added only once, after the outermost value.
    out.append('\n');
    return out;
}

// ---- reading JSON into a model ----

void JsonReadContext::fail(const QString& path, const QString& message)
{
    // Any later failure is dropped, so the message always names the first field that went wrong.
    if (error.isEmpty())
        error = path + QStringLiteral(": ") + message;
}

JsonObjectReader::JsonObjectReader(const QJsonObject& object, QString path, JsonReadContext* context)
    : m_object(object), m_path(std::move(path)), m_context(context)
{
}

bool JsonObjectReader::has(const char* key) const
{
    return m_object.contains(QLatin1String(key));
}

QString JsonObjectReader::pathOf(const char* key) const
{
    // A top-level reader has an empty path, so its fields appear bare ("actions"), while nested
    // readers prefix theirs ("subFrames[0].left.margin").
    return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + QLatin1Char('.') + QLatin1String(key);
}

std::optional<QJsonValue> JsonObjectReader::take(const char* key)
{
    const QString k = QString::fromLatin1(key);
    // The key is marked as seen before the lookup, so a field that is asked for but fails to read
    // is not reported again by finish().
    m_seen.insert(k);
    const auto it = m_object.constFind(k);
    if (it == m_object.constEnd())
        return std::nullopt;
    return it.value();
}

void JsonObjectReader::read(const char* key, bool* out)
{
    const auto v = take(key);
    if (!v)
        return;
    if (!v->isBool())
        return m_context->fail(pathOf(key), QStringLiteral("expected true or false"));
    *out = v->toBool();
}

void JsonObjectReader::read(const char* key, int32_t* out)
{
    const auto v = take(key);
    if (!v)
        return;
    const double d = v->toDouble();
    if (!v->isDouble() || d != std::floor(d) || d < double(std::numeric_limits<int32_t>::min()) ||
        d > double(std::numeric_limits<int32_t>::max()))
        return m_context->fail(pathOf(key), QStringLiteral("expected a whole number"));
    *out = int32_t(d);
}

void JsonObjectReader::read(const char* key, float* out)
{
    const auto v = take(key);
    if (!v)
        return;
    const std::optional<double> d = numberValue(*v);
    // Finite doubles beyond the float range would become infinities unasked.
    if (!d || (std::isfinite(*d) && std::fabs(*d) > double(std::numeric_limits<float>::max())))
        return m_context->fail(pathOf(key), QStringLiteral("expected a number"));
    *out = float(*d);
}

void JsonObjectReader::read(const char* key, double* out)
{
    const auto v = take(key);
    if (!v)
        return;
    const std::optional<double> d = numberValue(*v);
    if (!d)
        return m_context->fail(pathOf(key), QStringLiteral("expected a number"));
    *out = *d;
}

void JsonObjectReader::read(const char* key, QString* out)
{
    const auto v = take(key);
    if (!v)
        return;
    if (v->isNull()) {
        *out = QString();
        return;
    }
    // Anything other than a string or null, numbers included, is refused rather than converted.
    if (!v->isString())
        return m_context->fail(pathOf(key), QStringLiteral("expected a string or null"));
    // The files store the empty string as none.
    *out = v->toString().isEmpty() ? QString() : v->toString();
}

void JsonObjectReader::read(const char* key, std::optional<QColor>* out)
{
    const auto v = take(key);
    if (!v)
        return;
    if (v->isNull()) {
        *out = std::nullopt;
        return;
    }
    // A value that is not a string reaches the same message as a malformed colour string.
    const std::optional<QColor> c = v->isString() ? parseColor(v->toString()) : std::nullopt;
    if (!c)
        return m_context->fail(pathOf(key), QStringLiteral("expected a colour \"#RRGGBBAA\" or null"));
    *out = c;
}

void JsonObjectReader::read(const char* key, std::optional<QDateTime>* out)
{
    const auto v = take(key);
    if (!v)
        return;
    if (v->isNull()) {
        *out = std::nullopt;
        return;
    }
    const QDateTime date = v->isString() ? parseDate(v->toString()) : QDateTime();
    if (!date.isValid())
        return m_context->fail(pathOf(key), QStringLiteral("expected a date such as \"2024-05-01T12:30:00Z\" or null"));
    *out = date;
}

void JsonObjectReader::readImage(const char* key, QImage* out, QString* file)
{
    const auto v = take(key);
    if (!v)
        return;
    if (v->isNull()) {
        *out = QImage();
        if (file)
            *file = QString();
        return;
    }
    // An empty string is refused instead of meaning none; null is the way to clear an image.
    if (!v->isString() || v->toString().isEmpty())
        return m_context->fail(pathOf(key), QStringLiteral("give an image file path"));
    // This check comes before any path is resolved, so no file is touched when image reading is
    // off.
    if (!m_context->readImages)
        return m_context->fail(pathOf(key), QStringLiteral("image files are not read here"));
    // A relative path is resolved against baseDir; an absolute path is kept as given.
    const QString path = QFileInfo(m_context->baseDir, v->toString()).absoluteFilePath();
    QImageReader reader(path);
    // size() comes from the file's header, so an oversized image is refused before it is decoded;
    // when the reader cannot tell the size, the image is decoded without this limit.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxDefinitionImageSide || size.height() > kMaxDefinitionImageSide))
        return m_context->fail(
            pathOf(key),
            QStringLiteral("the image '%1' is larger than %2 pixels a side").arg(path).arg(kMaxDefinitionImageSide));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return m_context->fail(pathOf(key),
                               QStringLiteral("cannot read the image '%1' (%2)").arg(path, reader.errorString()));
    *out = image;
    // The file path is only written once the image has been read, so a failure leaves both outputs
    // as they were.
    if (file)
        *file = path;
}

std::optional<QJsonObject> JsonObjectReader::object(const char* key)
{
    const auto v = take(key);
    if (!v)
        return std::nullopt;
    // The caller gets none both for a missing field and for one of the wrong kind; only
    // context->ok() tells the two apart.
    if (!v->isObject()) {
        m_context->fail(pathOf(key), QStringLiteral("expected an object"));
        return std::nullopt;
    }
    return v->toObject();
}

std::optional<QJsonArray> JsonObjectReader::array(const char* key)
{
    const auto v = take(key);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        m_context->fail(pathOf(key), QStringLiteral("expected an array"));
        return std::nullopt;
    }
    return v->toArray();
}

void JsonObjectReader::ignore(const char* key)
{
    m_seen.insert(QString::fromLatin1(key));
}

void JsonObjectReader::finish()
{
    // The loop stops at the first unknown key in the object's key order, since the context would
    // keep only that error anyway.
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        if (!m_seen.contains(it.key())) {
            m_context->fail(m_path.isEmpty() ? it.key() : m_path + QLatin1Char('.') + it.key(),
                            QStringLiteral("unknown field"));
            return;
        }
    }
}

} // namespace qrv
