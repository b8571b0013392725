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

IccColorSpace iccColorSpace(const QByteArray& icc)
{
    if (!isPlausibleIcc(icc))
        return IccColorSpace::Unknown;
    const char* space = icc.constData() + 16;
    if (std::memcmp(space, "GRAY", 4) == 0)
        return IccColorSpace::Gray;
    if (std::memcmp(space, "RGB ", 4) == 0)
        return IccColorSpace::Rgb;
    if (std::memcmp(space, "CMYK", 4) == 0)
        return IccColorSpace::Cmyk;
    return IccColorSpace::Other;
}

namespace {

IccColorSpace jpegColorSpace(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xff)
            return IccColorSpace::Unknown;
        const uchar marker = d[pos + 1];
        if (marker == 0xff) { // fill byte
            ++pos;
            continue;
        }
        const qsizetype length = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return IccColorSpace::Unknown;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 8)
                return IccColorSpace::Unknown;
            switch (d[pos + 9]) {
            case 1:
                return IccColorSpace::Gray;
            case 3:
                return IccColorSpace::Rgb;
            case 4:
                return IccColorSpace::Cmyk;
            default:
                return IccColorSpace::Other;
            }
        }
        if (marker == 0xda || marker == 0xd9)
            return IccColorSpace::Unknown;
        pos += 2 + length;
    }
    return IccColorSpace::Unknown;
}

IccColorSpace pngColorSpace(const QByteArray& bytes)
{
    // Signature, IHDR length and type, width, height, bit depth, colour type.
    if (bytes.size() < 26 || std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0)
        return IccColorSpace::Unknown;
    switch (uchar(bytes.at(25))) {
    case 0:
    case 4:
        return IccColorSpace::Gray;
    case 2:
    case 3:
    case 6:
        return IccColorSpace::Rgb;
    default:
        return IccColorSpace::Unknown;
    }
}

IccColorSpace tiffColorSpace(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return IccColorSpace::Unknown;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const bool little = d[0] == 'I' && d[1] == 'I';
    if (!little && !(d[0] == 'M' && d[1] == 'M'))
        return IccColorSpace::Unknown;
    auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(d + at) : qFromBigEndian<quint16>(d + at);
    };
    auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(d + at) : qFromBigEndian<quint32>(d + at);
    };
    if (u16(2) != 42)
        return IccColorSpace::Unknown;
    const quint64 ifd = u32(4);
    if (ifd + 2 > quint64(bytes.size()))
        return IccColorSpace::Unknown;
    const quint16 count = u16(qsizetype(ifd));
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = ifd + 2 + i * 12;
        if (entry + 12 > quint64(bytes.size()))
            return IccColorSpace::Unknown;
        if (u16(qsizetype(entry)) != 262) // PhotometricInterpretation
            continue;
        switch (u16(qsizetype(entry + 8))) {
        case 0:
        case 1:
            return IccColorSpace::Gray;
        case 2:
        case 3:
            return IccColorSpace::Rgb;
        case 5:
            return IccColorSpace::Cmyk;
        default:
            return IccColorSpace::Other;
        }
    }
    return IccColorSpace::Unknown;
}

} // namespace

IccColorSpace encodedColorSpace(const QByteArray& encoded, MetadataTarget target)
{
    switch (target) {
    case MetadataTarget::Jpeg:
        return jpegColorSpace(encoded);
    case MetadataTarget::Png:
        return pngColorSpace(encoded);
    case MetadataTarget::Tiff:
        return tiffColorSpace(encoded);
    }
    return IccColorSpace::Unknown;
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
