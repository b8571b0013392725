/*
 * Encodes colours, fonts and integer dictionaries as tagged little-endian byte arrays, and decodes
 * them back. Writer appends the four-byte tag and then the fields. Reader checks the tag and the
 * length of every field; once a read runs short, the reader stays failed and returns zeros or
 * empty text. Each decoder reads all of its fields first. It then rejects data with a wrong tag, a
 * field that ran short, or bytes left over.
 */
#include "platform/Archives.h"

#include <QtEndian>
#include <climits>
#include <cstring>

namespace qrv {
namespace {

// Little helpers over a byte array; every read checks the bytes that remain.
class Writer {
public:
    explicit Writer(const char* tag) { m_data.append(tag, 4); }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_data.append(b, 8);
    }
    void f64(double v)
    {
        quint64 bits;
        // Doubles travel as their raw 64-bit pattern, so a value reads back bit for bit, NaN
        // included.
        std::memcpy(&bits, &v, 8);
        i64(static_cast<qint64>(bits));
    }
    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        u32(static_cast<quint32>(utf8.size()));
        m_data.append(utf8);
    }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};

class Reader {
public:
    Reader(const QByteArray& data, const char* tag) : m_data(data)
    {
        // A wrong or short tag fails the reader at once; every later read then returns 0 or empty
        // text and never moves.
        m_ok = data.size() >= 4 && std::memcmp(data.constData(), tag, 4) == 0;
        m_pos = 4;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_data.size(); }
    quint32 u32()
    {
        if (!need(4))
            return 0;
        const quint32 v = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    qint64 i64()
    {
        if (!need(8))
            return 0;
        const qint64 v = qFromLittleEndian<qint64>(m_data.constData() + m_pos);
        m_pos += 8;
        return v;
    }
    double f64()
    {
        const quint64 bits = static_cast<quint64>(i64());
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QString text()
    {
        const quint32 n = u32();
        if (!need(n))
            return {};
        const QString s = QString::fromUtf8(m_data.constData() + m_pos, static_cast<qsizetype>(n));
        m_pos += n;
        return s;
    }

private:
    bool need(qint64 n)
    {
        // Comparing against the bytes left avoids overflowing m_pos + n; a huge length prefix,
        // e.g. 4,000,000,000 on a 10-byte array, simply fails.
        if (!m_ok || n > m_data.size() - m_pos) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_ok = false;
};

} // namespace

QByteArray archiveColor(const QColor& color)
{
    const QColor c = color.toRgb();
    Writer w("QRVC");
    w.f64(c.redF());
    w.f64(c.greenF());
    w.f64(c.blueF());
    w.f64(c.alphaF());
    return w.data();
}

std::optional<QColor> unarchiveColor(const QByteArray& data)
{
    Reader r(data, "QRVC");
    double v[4];
    for (double& x : v)
        x = r.f64();
    if (!r.ok() || !r.atEnd())
        return std::nullopt;
    // Components are clamped to 0..1; the negated test also turns NaN into 0, since NaN >= 0 is
    // false.
    for (double& x : v) {
        if (!(x >= 0.0))
            x = 0.0;
        if (x > 1.0)
            x = 1.0;
    }
    return QColor::fromRgbF(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

QByteArray archiveFont(const QFont& font)
{
    Writer w("QRVF");
    w.text(font.family());
    // A font sized in pixels reports a pointSizeF() of -1, so its pixel size is stored in the
    // point-size field instead.
    w.f64(font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize()));
    w.u32((font.italic() ? 1u : 0u) | (font.bold() ? 2u : 0u));
    return w.data();
}

std::optional<QFont> unarchiveFont(const QByteArray& data)
{
    Reader r(data, "QRVF");
    const QString family = r.text();
    const double size = r.f64();
    const quint32 traits = r.u32();
    if (!r.ok() || !r.atEnd())
        return std::nullopt;
    // The family as stored: the QFont(QString) constructor would read quotes
    // and commas in it as a list of families and change it.
    QFont font;
    font.setFamily(family);
    // Sizes out of range (0, negative, NaN, 10000 and above) leave QFont's default size.
    if (size > 0 && size < 10000)
        font.setPointSizeF(size);
    font.setItalic(traits & 1u);
    font.setBold(traits & 2u);
    return font;
}

std::optional<QByteArray> archiveIntDictionary(const QVariantMap& map)
{
    Writer w("QRVD");
    w.u32(static_cast<quint32>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        bool ok = false;
        // toLongLong alone would accept strings like "12" and doubles; the type check keeps only
        // integer types, so one non-integer value rejects the whole map.
        const qint64 v = it.value().toLongLong(&ok);
        const int type = it.value().typeId();
        const bool integral = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                              type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::Long;
        if (!ok || !integral)
            return std::nullopt;
        w.text(it.key());
        w.i64(v);
    }
    return w.data();
}

std::optional<QVariantMap> unarchiveIntDictionary(const QByteArray& data)
{
    Reader r(data, "QRVD");
    const quint32 count = r.u32();
    QVariantMap map;
    // The loop stops at the first short read; the check after it then rejects the data.
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        const QString key = r.text();
        const qint64 v = r.i64();
        if (r.ok())
            map.insert(key, (v >= INT_MIN && v <= INT_MAX) ? QVariant(int(v)) : QVariant(v));
    }
    if (!r.ok() || !r.atEnd())
        return std::nullopt;
    return map;
}

} // namespace qrv
