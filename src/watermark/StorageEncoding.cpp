/*
 * Implements the writer and reader of the little-endian definition encoding, and the helpers
 * around them. StorageWriter appends each field to m_data through appendRaw. Strings, images and
 * colours are nested as an int32 byte count followed by the bytes. appendDigest seals the buffer
 * with the MD5 of everything before it, which hasValidDigest later checks. StorageReader advances
 * m_pos through take, which sets m_ok to false on the first short or invalid read, so every later
 * read returns its zero value. DefinitionReadScope keeps a thread-local file name so that
 * warnUndecodable can name the file whose colour or image failed to decode.
 */
#include "watermark/StorageEncoding.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QtEndian>
#include <cstring>

#include "platform/Archives.h"
#include "platform/Logging.h"

namespace qrv {

void StorageWriter::appendRaw(const void* p, qsizetype n)
{
    m_data.append(static_cast<const char*>(p), n);
}

void StorageWriter::appendShort(int16_t v)
{
    const int16_t le = qToLittleEndian(v);
    appendRaw(&le, 2);
}

void StorageWriter::appendInt(int32_t v)
{
    const int32_t le = qToLittleEndian(v);
    appendRaw(&le, 4);
}

void StorageWriter::appendFloat(float v)
{
    uint32_t bits;
    // memcpy copies the bit pattern, so the bytes of the float are swapped into little-endian
    // order; a numeric cast would convert the value instead.
    std::memcpy(&bits, &v, 4);
    bits = qToLittleEndian(bits);
    appendRaw(&bits, 4);
}

void StorageWriter::appendDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = qToLittleEndian(bits);
    appendRaw(&bits, 8);
}

void StorageWriter::appendBool(bool v)
{
    const char b = v ? 1 : 0;
    appendRaw(&b, 1);
}

void StorageWriter::appendDate(const std::optional<QDateTime>& date)
{
    // An invalid date also writes 0, so it reads back as the epoch rather than as no date.
    appendDouble(date && date->isValid() ? double(date->toMSecsSinceEpoch()) / 1000.0 : 0.0);
}

void StorageWriter::appendString(const QString& s)
{
    appendDataWithLength(s.toUtf8());
}

void StorageWriter::appendDataWithLength(const QByteArray& block)
{
    appendInt(int32_t(block.size()));
    m_data.append(block);
}

void StorageWriter::appendImage(const QImage& image)
{
    // Only the length 0 is written, and readImage reads that back as no image.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        appendInt(0);
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer must be open for writing before QImageWriter can fill png, which is then stored
    // as a length-prefixed block.
    buffer.open(QIODevice::WriteOnly);
    // Drawn at full opacity into 8-bit RGBA, as the bitmap the file stores.
    QImageWriter(&buffer, "png").write(image.convertToFormat(QImage::Format_RGBA8888));
    appendDataWithLength(png);
}

void StorageWriter::appendColor(const std::optional<QColor>& color)
{
    appendDataWithLength(color && color->isValid() ? archiveColor(*color) : QByteArray());
}

void StorageWriter::appendDigest()
{
    // The digest covers every byte appended before this call, so it has to be the last field:
    // anything appended after it makes hasValidDigest fail.
    m_data.append(md5Hash(m_data));
}

bool StorageReader::take(qsizetype n, const char** p)
{
    // Once m_ok is false every later take fails too, even with bytes left, so reads after an error
    // give zeros rather than misaligned fields. For example, with 3 bytes remaining, readInt asks
    // for 4, fails, and the position stays put.
    if (!m_ok || n < 0 || n > remaining()) {
        m_ok = false;
        return false;
    }
    *p = m_data.constData() + m_pos;
    m_pos += n;
    return true;
}

int16_t StorageReader::readShort()
{
    const char* p;
    // A failed read yields 0, and m_ok records the failure.
    return take(2, &p) ? qFromLittleEndian<int16_t>(p) : 0;
}

int32_t StorageReader::readInt()
{
    const char* p;
    return take(4, &p) ? qFromLittleEndian<int32_t>(p) : 0;
}

float StorageReader::readFloat()
{
    const char* p;
    if (!take(4, &p))
        return 0.0f;
    const uint32_t bits = qFromLittleEndian<uint32_t>(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double StorageReader::readDouble()
{
    const char* p;
    if (!take(8, &p))
        return 0.0;
    const uint64_t bits = qFromLittleEndian<uint64_t>(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

bool StorageReader::readBool()
{
    const char* p;
    return take(1, &p) && *p != 0;
}

QDateTime StorageReader::readDate()
{
    const double seconds = readDouble();
    // Dates beyond what a calendar can hold read as the epoch rather than garbage.
    const double ms = seconds * 1000.0;
    // The negated test also sends NaN to the epoch, because every comparison with NaN is false.
    if (!(ms > -8.0e15 && ms < 8.0e15))
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Rounded, not truncated: seconds × 1000 of a whole millisecond can land
    // just below it (2147483648.002 s gives 2147483648001.9998).
    return QDateTime::fromMSecsSinceEpoch(qRound64(ms), Qt::UTC);
}

QByteArray StorageReader::readBytes(qsizetype n)
{
    const char* p;
    return take(n, &p) ? QByteArray(p, n) : QByteArray();
}

QByteArray StorageReader::readDataWithLength()
{
    const int32_t n = readInt();
    // A truncated length field has already failed the reader, so no bytes are read.
    if (!m_ok)
        return {};
    // A negative length fails the whole reader and yields empty bytes.
    if (n < 0) {
        m_ok = false;
        return {};
    }
    return readBytes(n);
}

std::optional<QString> StorageReader::readString()
{
    const QByteArray bytes = readDataWithLength();
    // An empty block gives no string, matching appendString, which writes 0 for both the empty
    // string and no string.
    if (!m_ok || bytes.isEmpty())
        return std::nullopt;
    // A stateless decoder with a hasError check turns invalid UTF-8 into no string instead of
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QImage> decodeDefinitionImage(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // QBuffer needs a non-const byte array, so the decoder works on a copy of the bytes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads only the header, so an oversized image is rejected before its pixels are
    // decoded. Formats that report no size give an invalid size and are checked again after
    // decoding.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxDefinitionImageSide || size.height() > kMaxDefinitionImageSide))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (image.width() > kMaxDefinitionImageSide || image.height() > kMaxDefinitionImageSide)
        return std::nullopt;
    return image;
}

std::optional<QImage> StorageReader::readImage(const char* what)
{
    const QByteArray bytes = readDataWithLength();
    if (!m_ok || bytes.isEmpty())
        return std::nullopt;
    std::optional<QImage> image = decodeDefinitionImage(bytes);
    // Only a non-empty block that fails to decode is logged; an empty block silently means no
    // image.
    if (!image)
        warnUndecodable(QString::fromUtf8(what), QStringLiteral("using none"));
    return image;
}

std::optional<QColor> StorageReader::readColor(const char* what)
{
    const QByteArray bytes = readDataWithLength();
    if (!m_ok || bytes.isEmpty())
        return std::nullopt;
    std::optional<QColor> color = unarchiveColor(bytes);
    if (!color)
        warnUndecodable(QString::fromUtf8(what), QStringLiteral("using none"));
    return color;
}

namespace {
// Being thread_local, definitions read on different threads each report their own file.
thread_local QString t_currentFile;
} // namespace

// The outer scope's file is kept so that the destructor can restore it, which is what lets scopes
// nest.
DefinitionReadScope::DefinitionReadScope(const QString& file) : m_previous(t_currentFile)
{
    t_currentFile = file;
}

DefinitionReadScope::~DefinitionReadScope()
{
    t_currentFile = m_previous;
}

QString DefinitionReadScope::currentFile()
{
    return t_currentFile;
}

void warnUndecodable(const QString& what, const QString& fallback)
{
    const QString file = DefinitionReadScope::currentFile();
    // Outside every scope the message says "a definition" instead of a file name.
    const QString where = file.isEmpty() ? QStringLiteral("a definition") : QStringLiteral("'%1'").arg(file);
    qCWarning(lcDefinitions, "%s", qPrintable(QStringLiteral("Cannot decode %1 in %2; %3").arg(what, where, fallback)));
}

QByteArray md5Hash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

bool hasValidDigest(const QByteArray& file)
{
    // Anything shorter cannot even hold the 16-byte digest.
    if (file.size() < 16)
        return false;
    // For a 100-byte file, the MD5 of the first 84 bytes must equal the last 16.
    return md5Hash(file.left(file.size() - 16)) == file.right(16);
}

} // namespace qrv
