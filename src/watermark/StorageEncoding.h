// The binary encoding of every definition file (watermarks, frame sets,
// presets): little-endian typed fields appended to a growing buffer and read
// back from the front of a consumable one, nested as length-prefixed blocks,
// with a 16-byte MD5 trailer over everything before it.
//
// Reading is bounds-checked: a field that needs more bytes than remain (or
// declares a negative length) fails, and the reader stays failed, so a caller
// checks ok() once after reading a whole structure. docs/file-formats.md
// describes every field byte by byte.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace qrv {

class StorageWriter {
public:
    void appendShort(int16_t v);
    void appendInt(int32_t v);
    void appendFloat(float v);
    void appendDouble(double v);
    void appendBool(bool v);
    // Seconds since 1970-01-01 00:00 UTC as a double; no date writes 0.
    void appendDate(const std::optional<QDateTime>& date);
    // UTF-8 with a 32-bit byte count; no string and the empty string write 0.
    void appendString(const QString& s);
    void appendDataWithLength(const QByteArray& block);
    // A PNG of the image as 8-bit RGBA; none or a zero-size image writes 0.
    void appendImage(const QImage& image);
    // The colour archive (see platform/Archives.h); none writes 0.
    void appendColor(const std::optional<QColor>& color);
    // Appends the MD5 digest of everything written so far.
    void appendDigest();

    const QByteArray& data() const { return m_data; }

private:
    void appendRaw(const void* p, qsizetype n);
    QByteArray m_data;
};

class StorageReader {
public:
    explicit StorageReader(QByteArray data) : m_data(std::move(data)) {}

    // False once any read ran past the end or met a negative length.
    bool ok() const { return m_ok; }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    int16_t readShort();
    int32_t readInt();
    float readFloat();
    double readDouble();
    bool readBool(); // any non-zero byte is true
    QDateTime readDate();
    // No string for a zero length and for bytes that are not valid UTF-8.
    std::optional<QString> readString();
    QByteArray readDataWithLength();
    // Any image format the program decodes; none for length 0 or bad bytes.
    // Bytes that do not decode are logged (warnUndecodable) as `what`, which
    // then falls back to none.
    std::optional<QImage> readImage(const char* what = "an image");
    // A colour archive; none for length 0 or bytes that do not decode
    // (logged as for readImage).
    std::optional<QColor> readColor(const char* what = "a colour");
    // The next `n` bytes as they are.
    QByteArray readBytes(qsizetype n);

private:
    bool take(qsizetype n, const char** p);
    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Names the definition file being read on this thread while it lives, so
// that the readers' warnings can say which file they are about. Scopes nest;
// the innermost names the file.
class DefinitionReadScope {
public:
    explicit DefinitionReadScope(const QString& file);
    ~DefinitionReadScope();
    DefinitionReadScope(const DefinitionReadScope&) = delete;
    DefinitionReadScope& operator=(const DefinitionReadScope&) = delete;
    // The file of the innermost scope; empty outside every scope.
    static QString currentFile();

private:
    QString m_previous;
};

// Logs (as a warning of kDefinitionLogCategory, platform/Logging.h) that a stored colour, font or
// image could not be decoded and what is used in its place, naming the file
// being read: "Cannot decode the text colour in '/home/a/b.wrk'; keeping
// #FFFFFFFF".
void warnUndecodable(const QString& what, const QString& fallback);

QByteArray md5Hash(const QByteArray& bytes);
// True when `file` is at least 16 bytes long and ends with the MD5 digest of
// the bytes before the last 16.
bool hasValidDigest(const QByteArray& file);

// The largest image a definition file may carry (textures, thumbnails, logos).
inline constexpr int kMaxDefinitionImageSide = 16384;

// An image stored in a definition file (any format the program reads);
// none for empty or undecodable bytes and for images beyond the size limit.
std::optional<QImage> decodeDefinitionImage(const QByteArray& bytes);

} // namespace qrv
