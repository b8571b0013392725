/*
 * Converts model values to and from JSON for the definition command. The writing half turns
 * colours, floats, dates and images into JSON values, using null for anything absent, invalid or
 * non-finite. orderedJson then prints a document with four-space indentation and keys in an order
 * the caller gives. The reading half is JsonObjectReader: each read takes a key and marks it seen,
 * leaves the target untouched when the key is absent, and records a wrong type in the shared
 * JsonReadContext. finish() reports the first key no call asked for. Only the first error is kept,
 * so callers can read every field and check context->error once at the end.
 */
#include "cli/DefinitionJson.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "watermark/StorageEncoding.h"

namespace qrvcli {

// ---- values as JSON ----

QString formatColor(const QColor& color)
{
    // Converts to RGB first, so colours held in HSV or CMYK give RGB components. Alpha is always
    // written; opaque red gives #FF0000FF.
    const QColor c = color.toRgb();
    return QString::asprintf("#%02X%02X%02X%02X", c.red(), c.green(), c.blue(), c.alpha());
}

std::optional<QColor> parseColor(const QString& text)
{
    // Accepts only #RRGGBB or #RRGGBBAA, which gives 3 hex pairs for 7 characters and 4 for 9.
    // Without an alpha pair, alpha stays 255.
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    int v[4] = {0, 0, 0, 255};
    for (int i = 0; i < (text.size() - 1) / 2; ++i) {
        // toInt would also take a sign or white space; a colour is hex digits only.
        const QString pair = text.mid(1 + 2 * i, 2);
        const bool hex = std::all_of(pair.begin(), pair.end(), [](QChar ch) {
            return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f'));
        });
        if (!hex)
            return std::nullopt;
        v[i] = pair.toInt(nullptr, 16);
    }
    return QColor(v[0], v[1], v[2], v[3]);
}

// A null QString becomes JSON null, but an empty non-null string stays "".
QJsonValue jsonString(const QString& s) { return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

QJsonValue jsonNumber(float v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    char buffer[64];
    // to_chars gives the shortest text that reads back as the same float. Parsing that text as a
    // double keeps the float's binary expansion out of the output, so 0.1f is written as 0.1, not
    // 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QJsonValue(QByteArray(buffer, result.ptr - buffer).toDouble());
}

QJsonValue jsonNumber(double v) { return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null); }

QJsonValue jsonColor(const std::optional<QColor>& color)
{
    return color && color->isValid() ? QJsonValue(formatColor(*color)) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QJsonValue(QJsonValue::Null);
    const QDateTime utc = date->toUTC();
    // Dates are always written in UTC. Milliseconds appear only when they are not zero.
    return QJsonValue(utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate));
}

QJsonValue jsonImageSize(const QImage& image)
{
    if (image.isNull())
        return QJsonValue(QJsonValue::Null);
    // Only the image's dimensions are written, never its pixels.
    return QJsonObject{{QStringLiteral("width"), image.width()}, {QStringLiteral("height"), image.height()}};
}

namespace {

// A scalar as JSON text, with Qt's escaping and number formatting.
QByteArray scalarJson(const QJsonValue& value)
{
    // Qt serialises only whole documents, so the scalar is wrapped in a one-element array and the
    // brackets are cut off; [1.5] becomes 1.5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void writeJson(const QJsonValue& value, const QStringList& keyOrder, int depth, QByteArray* out)
{
    // Members sit one level deeper than the closing bracket, which lines up with the line that
    // opened the container.
    const QByteArray indent(4 * (depth + 1), ' ');
    const QByteArray closing(4 * depth, ' ');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Empty objects and arrays are written on one line as {} and [].
        if (object.isEmpty()) {
            out->append("{}");
            return;
        }
        QStringList keys = object.keys(); // alphabetical
        // Keys listed in keyOrder come first, in that order. Any other key ranks after all of them
        // and, since the sort is stable, keeps its alphabetical place. With keyOrder [kind, name]
        // and keys {a, kind, z}, the order is kind, a, z. The same keyOrder applies at every
        // nesting level.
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
    // The document ends with a newline, so printed output ends its line.
    out.append('\n');
    return out;
}

// ---- reading JSON into a model ----

void JsonReadContext::fail(const QString& path, const QString& message)
{
    // Only the first failure is kept, so the message points to where reading first went wrong.
    if (error.isEmpty())
        error = path + QStringLiteral(": ") + message;
}

JsonObjectReader::JsonObjectReader(const QJsonObject& object, QString path, JsonReadContext* context)
    : m_object(object), m_path(std::move(path)), m_context(context)
{
}

bool JsonObjectReader::has(const char* key) const { return m_object.contains(QLatin1String(key)); }

QString JsonObjectReader::pathOf(const char* key) const
{
    // A reader whose path is "frame" reports the key "color" as "frame.color"; a top-level reader
    // uses the bare key.
    return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + QLatin1Char('.') + QLatin1String(key);
}

std::optional<QJsonValue> JsonObjectReader::take(const char* key)
{
    const QString k = QString::fromLatin1(key);
    // The key is marked seen even when it is absent or has the wrong type, so finish() flags only
    // keys nobody asked for.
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
    // Rejects non-numbers, fractions and values outside int32: 3.0 is read as 3, while 3.5 and
    // 3e10 fail. On failure *out keeps its previous value.
    if (!v->isDouble() || d != std::floor(d) || d < double(std::numeric_limits<int32_t>::min())
        || d > double(std::numeric_limits<int32_t>::max()))
        return m_context->fail(pathOf(key), QStringLiteral("expected a whole number"));
    *out = int32_t(d);
}

void JsonObjectReader::read(const char* key, float* out)
{
    const auto v = take(key);
    if (!v)
        return;
    const double d = v->toDouble();
    // Finite values beyond float's range are rejected, since narrowing them to float would give
    // infinity.
    if (!v->isDouble() || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return m_context->fail(pathOf(key), QStringLiteral("expected a number"));
    *out = float(d);
}

void JsonObjectReader::read(const char* key, double* out)
{
    const auto v = take(key);
    if (!v)
        return;
    const double d = v->toDouble();
    if (!v->isDouble() || !std::isfinite(d))
        return m_context->fail(pathOf(key), QStringLiteral("expected a number"));
    *out = d;
}

void JsonObjectReader::read(const char* key, QString* out)
{
    const auto v = take(key);
    if (!v)
        return;
    // null clears the string, the same as an empty string does below.
    if (v->isNull()) {
        *out = QString();
        return;
    }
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
    // A string with no offset parses as local time and is re-stamped as UTC below, so the result
    // does not depend on the machine's time zone.
    QDateTime date = v->isString() ? QDateTime::fromString(v->toString(), Qt::ISODateWithMs) : QDateTime();
    if (!date.isValid())
        return m_context->fail(pathOf(key), QStringLiteral("expected a date such as \"2024-05-01T12:30:00Z\" or null"));
    if (date.timeSpec() == Qt::LocalTime)
        date = QDateTime(date.date(), date.time(), QTimeZone::utc());
    *out = date.toUTC();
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
    if (!v->isString() || v->toString().isEmpty())
        return m_context->fail(pathOf(key), QStringLiteral("give an image file path"));
    // A relative path is taken against the JSON file's directory, and an absolute path is used as
    // given.
    const QString path = QFileInfo(m_context->baseDir, v->toString()).absoluteFilePath();
    QImageReader reader(path);
    const QSize size = reader.size();
    // The header's size is checked before decoding, so an image over the side limit is refused
    // without its pixels being loaded.
    if (size.isValid() && (size.width() > qrv::kMaxDefinitionImageSide || size.height() > qrv::kMaxDefinitionImageSide))
        return m_context->fail(pathOf(key), QStringLiteral("the image '%1' is larger than %2 pixels a side")
                                                .arg(path)
                                                .arg(qrv::kMaxDefinitionImageSide));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return m_context->fail(pathOf(key),
                               QStringLiteral("cannot read the image '%1' (%2)").arg(path, reader.errorString()));
    *out = image;
    // The absolute path is stored only after a successful read. On every failure both outputs are
    // left unchanged.
    if (file)
        *file = path;
}

std::optional<QJsonObject> JsonObjectReader::object(const char* key)
{
    const auto v = take(key);
    if (!v)
        return std::nullopt;
    // A wrong type records an error and returns nullopt, the same as an absent key, so callers
    // check context->error to tell the two apart.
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
    // As with object(): nullopt covers both an absent key and a wrong type.
    if (!v->isArray()) {
        m_context->fail(pathOf(key), QStringLiteral("expected an array"));
        return std::nullopt;
    }
    return v->toArray();
}

// Accepts a key without reading it, so finish() does not call it unknown.
void JsonObjectReader::ignore(const char* key) { m_seen.insert(QString::fromLatin1(key)); }

void JsonObjectReader::finish()
{
    // Must run after all the reads. It reports only the first unseen key in the object's sorted
    // iteration order, then stops.
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        if (!m_seen.contains(it.key())) {
            m_context->fail(m_path.isEmpty() ? it.key() : m_path + QLatin1Char('.') + it.key(),
                            QStringLiteral("unknown field"));
            return;
        }
    }
}

} // namespace qrvcli
