// ICC profiles: sanity check and description text (desc or mluc tag).
#include "imaging/IccProfile.h"

#include "imaging/Metadata.h"
#include "imaging/MetadataValues.h"

#include <QColorSpace>
#include <QtEndian>

#include <cstring>

namespace qrv {

namespace metadata {

// Exiv2 checks a profile the same way before accepting it; PNG gets the same check.
bool isPlausibleIcc(const QByteArray& icc)
{
    if (icc.size() < 132)
        return false;
    const quint32 declared = qFromBigEndian<quint32>(icc.constData());
    return declared == quint32(icc.size()) && std::memcmp(icc.constData() + 36, "acsp", 4) == 0;
}

} // namespace metadata

namespace {

using namespace metadata;

QString parseIccDescription(const QByteArray& icc)
{
    const auto* data = reinterpret_cast<const unsigned char*>(icc.constData());
    const quint64 size = quint64(icc.size());
    if (size < 132)
        return {};
    auto be32 = [&](quint64 at) { return qFromBigEndian<quint32>(data + at); };
    const quint32 count = be32(128);
    for (quint64 i = 0; i < count && 132 + (i + 1) * 12 <= size; ++i) {
        const quint64 entry = 132 + i * 12;
        if (std::memcmp(data + entry, "desc", 4) != 0)
            continue;
        const quint64 offset = be32(entry + 4), length = be32(entry + 8);
        if (offset + length > size || length < 12)
            return {};
        const unsigned char* tag = data + offset;
        if (std::memcmp(tag, "desc", 4) == 0) {
            const quint64 chars = qFromBigEndian<quint32>(tag + 8);
            if (chars == 0 || 12 + chars > length)
                return {};
            return decodeText(reinterpret_cast<const char*>(tag + 12), std::size_t(chars));
        }
        if (std::memcmp(tag, "mluc", 4) == 0 && length >= 28) {
            const quint32 records = qFromBigEndian<quint32>(tag + 8);
            const quint32 recordSize = qFromBigEndian<quint32>(tag + 12);
            if (records == 0 || recordSize < 12 || 16 + quint64(recordSize) > length)
                return {};
            const quint64 textLength = qFromBigEndian<quint32>(tag + 16 + 4);
            const quint64 textOffset = qFromBigEndian<quint32>(tag + 16 + 8);
            if (textOffset + textLength > length)
                return {};
            QString text;
            for (quint64 k = 0; k + 1 < textLength; k += 2)
                text += QChar(char16_t((tag[textOffset + k] << 8) | tag[textOffset + k + 1]));
            return decodeText(text.toUtf8().toStdString());
        }
        return {};
    }
    return {};
}

} // namespace

QString iccProfileDescription(const QByteArray& icc)
{
    // Read the 'desc' tag directly: QColorSpace only accepts RGB matrix
    // profiles and complains about the rest on stderr.
    QString name = parseIccDescription(icc);
    if (name.isEmpty() && isPlausibleIcc(icc)) {
        const QColorSpace space = QColorSpace::fromIccProfile(icc);
        if (space.isValid())
            name = space.description();
    }
    return name;
}

} // namespace qrv
