// The JSON form of definition files (frames, watermarks and presets): how
// model values are written as JSON for people and
// scripts, and how a hand-written JSON object is read back into a model with
// a precise message for the first field that cannot be used.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qrv {

// ---- values as JSON ----

// "#RRGGBBAA", upper-case hexadecimal.
QString formatColor(const QColor& color);
// "#RRGGBBAA" or "#RRGGBB" (opaque), either case; none for anything else.
std::optional<QColor> parseColor(const QString& text);

// None (a null QString) is null.
QJsonValue jsonString(const QString& s);
// The shortest decimal that reads back as the same float (1.1, not
// 1.100000023841858). JSON has no infinities and no NaN, which the files can
// hold: they are the strings "Infinity", "-Infinity" and "NaN", which the
// readers below take back.
QJsonValue jsonNumber(float v);
// Doubles print as Qt prints them (shortest round trip); non-finite values
// as for floats.
QJsonValue jsonNumber(double v);
QJsonValue jsonColor(const std::optional<QColor>& color);
// ISO 8601 in UTC ("2024-05-01T12:30:00Z", milliseconds when there are any).
// Years count as ISO 8601 does (0000 is 1 BC, -0001 is 2 BC); years before 0
// or after 9999 are written with a sign and at least four digits ("-0005",
// "+10000"), as ISO 8601 expands them.
QJsonValue jsonDate(const std::optional<QDateTime>& date);
QString formatDate(const QDateTime& date);
// The dates formatDate writes and the other ISO 8601 forms Qt reads (a time
// without an offset is UTC); an invalid QDateTime for anything else.
QDateTime parseDate(const QString& text);
// {"width": w, "height": h}; null for no image.
QJsonValue jsonImageSize(const QImage& image);

// Indented JSON with the keys of every object in the order of `keyOrder`
// (keys not listed follow in alphabetical order), ending with a newline.
QByteArray orderedJson(const QJsonValue& value, const QStringList& keyOrder);

// ---- reading JSON into a model ----

// State shared by the readers of one document: where image paths start and
// the first error met.
struct JsonReadContext {
    QDir baseDir;  // relative image paths are resolved against this folder
    QString error; // "subFrames[0].left.margin: expected a number"
    // False where image files must not be opened (JSON of unknown origin,
    // such as the fuzz target's): an image path is then an error.
    bool readImages = true;

    bool ok() const { return error.isEmpty(); }
    // Keeps the first error only: later ones are usually its consequences.
    void fail(const QString& path, const QString& message);
};

// Reads the fields of one JSON object. A field that is missing leaves the
// model's value alone; a field of the wrong kind records an error naming its
// path. finish() reports fields nobody asked for, which are typing mistakes
// more often than not.
class JsonObjectReader {
public:
    JsonObjectReader(const QJsonObject& object, QString path, JsonReadContext* context);

    bool has(const char* key) const;
    // The path of a field of this object, as error messages show it.
    QString pathOf(const char* key) const;

    void read(const char* key, bool* out);
    void read(const char* key, int32_t* out);
    // A number, or one of the strings "Infinity", "-Infinity" and "NaN".
    void read(const char* key, float* out);
    void read(const char* key, double* out);
    // A string, or null for none.
    void read(const char* key, QString* out);
    // "#RRGGBBAA", "#RRGGBB", or null for none.
    void read(const char* key, std::optional<QColor>* out);
    // ISO 8601 (UTC when no offset is given), or null for none.
    void read(const char* key, std::optional<QDateTime>* out);
    // The path of an image file (relative to the context's folder), or null
    // for none; `file` receives the absolute path of the file read.
    void readImage(const char* key, QImage* out, QString* file = nullptr);
    // A nested object or array; none (after recording an error when the
    // field has another kind) when it is missing or unusable.
    std::optional<QJsonObject> object(const char* key);
    std::optional<QJsonArray> array(const char* key);
    // A field that is allowed but has no effect.
    void ignore(const char* key);

    // Records an error for the first field never asked for.
    void finish();

private:
    std::optional<QJsonValue> take(const char* key);
    QJsonObject m_object;
    QString m_path;
    JsonReadContext* m_context;
    QSet<QString> m_seen;
};

// Reads the nested object `key` of `parent` with `apply(JsonObjectReader&)`,
// then reports its unknown fields; nothing when the field is missing.
template <typename Apply>
void readNested(JsonObjectReader& parent, const char* key, JsonReadContext* context, Apply apply)
{
    if (const auto o = parent.object(key)) {
        JsonObjectReader r(*o, parent.pathOf(key), context);
        apply(r);
        r.finish();
    }
}

} // namespace qrv
