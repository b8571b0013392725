// PNG metadata chunks written without Exiv2 (see PngMetadataChunks.h).
#include "imaging/PngMetadataChunks.h"

#include "imaging/IccProfile.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qrv::metadata {

namespace {

// Computes the CRC-32 that PNG chunks carry, using the reflected polynomial 0xedb88320. The value
// is inverted on the way in and out, so passing an earlier result as `crc` continues a running
// checksum, and the default 0 starts a fresh one.
quint32 crc32(const char* data, qsizetype size, quint32 crc = 0)
{
    // The 256-entry lookup table is built once, on first call, by the lambda, and serves every
    // later call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Builds one complete chunk: big-endian data length, four type bytes, the data, then a CRC over
// type and data only. The result is always data.size() + 12 bytes.
QByteArray pngChunk(const char type[4], const QByteArray& data)
{
    QByteArray chunk;
    chunk.reserve(data.size() + 12);
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    chunk.append(length, 4);
    chunk.append(type, 4);
    chunk.append(data);
    char crc[4];
    // Skipping the first four bytes leaves the length out of the checksum, as PNG requires.
    qToBigEndian<quint32>(crc32(chunk.constData() + 4, chunk.size() - 4), crc);
    chunk.append(crc, 4);
    return chunk;
}

// A zlib stream (qCompress prefixes the uncompressed length, which PNG does not want).
QByteArray zlibCompress(const QByteArray& data)
{
    const QByteArray compressed = qCompress(data, 9);
    // An empty result means compression gave nothing usable, and callers treat that as failure.
    return compressed.size() > 4 ? compressed.mid(4) : QByteArray();
}

// The "Raw profile type" text convention for IPTC in PNG: type name, length and
// hex digits, wrapped in a zTXt chunk.
QByteArray rawProfileText(const char* type, const QByteArray& data)
{
    // For 10 bytes of data the text is "\niptc\n", then "      10\n" (the count right-justified in
    // 8 columns), then one line of 20 hex digits, because lines break every 72 digits.
    QByteArray text = QByteArray("\n") + type + "\n";
    text += QByteArray::number(data.size()).rightJustified(8, ' ') + "\n";
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 72)
        text += hex.mid(i, 72) + "\n";
    return text;
}

// Returns the keyword before the first NUL, searched only within the chunk's length and at most 80
// bytes (79 keyword characters plus the terminator). Without a NUL it returns empty, which matches
// no keyword.
QByteArray textChunkKeyword(const char* data, quint32 length)
{
    const quint32 limit = std::min<quint32>(length, 80);
    const void* nul = std::memchr(data, 0, limit);
    return nul ? QByteArray(data, static_cast<const char*>(nul) - data) : QByteArray();
}

} // namespace

WriteResult writePng(const QByteArray& encoded, const WriteSet& set, const QByteArray& icc, QByteArray* out)
{
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // 8 + 25 is the signature plus the smallest IHDR chunk (12 bytes of framing and 13 of data).
    if (encoded.size() < 8 + 25 || std::memcmp(encoded.constData(), kSignature, 8) != 0)
        return WriteResult::BadInput;

    struct Chunk {
        qsizetype offset;
        quint32 length;
        QByteArray type;
    };
    std::vector<Chunk> chunks;
    qsizetype pos = 8;
    bool sawEnd = false;
    // Walks the chunks without checking their CRCs. Any bytes after IEND are not recorded and so
    // are dropped from the output.
    while (pos + 12 <= encoded.size()) {
        const quint32 length = qFromBigEndian<quint32>(encoded.constData() + pos);
        // Refuses lengths above 2^31 − 1 and any chunk whose data and CRC would run past the end
        // of the buffer.
        if (length > 0x7fffffffu || qsizetype(length) > encoded.size() - pos - 12)
            return WriteResult::BadInput;
        chunks.push_back({pos, length, encoded.mid(pos + 4, 4)});
        pos += 12 + qsizetype(length);
        if (chunks.back().type == "IEND") {
            sawEnd = true;
            break;
        }
    }
    if (!sawEnd || chunks.empty() || chunks.front().type != "IHDR")
        return WriteResult::BadInput;

    QByteArray added;
    // Exiv2 encoders may throw, and any exception becomes Failed.
    try {
        if (!icc.isEmpty()) {
            // A profile that does not pass the plausibility check is a failure, not bad input,
            // because the encoded PNG itself was acceptable.
            if (!isPlausibleIcc(icc))
                return WriteResult::Failed;
            const QByteArray compressed = zlibCompress(icc);
            if (compressed.isEmpty())
                return WriteResult::Failed;
            // iCCP data is the profile name, its NUL terminator, compression method 0, then the
            // zlib stream.
            added += pngChunk("iCCP", QByteArray("ICC Profile") + '\0' + '\0' + compressed);
        }
        if (!set.exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, set.byteOrder, set.exif);
            if (!blob.empty())
                added +=
                    pngChunk("eXIf", QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size())));
        }
        if (!set.iptc.empty()) {
            const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, set.iptc);
            if (irb.size_ > 0) {
                const QByteArray data(reinterpret_cast<const char*>(irb.pData_), qsizetype(irb.size_));
                added += pngChunk("zTXt", QByteArray("Raw profile type iptc") + '\0' + '\0' +
                                              zlibCompress(rawProfileText("iptc", data)));
            }
        }
        if (!set.xmp.empty()) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, set.xmp, Exiv2::XmpParser::useCompactFormat) != 0)
                return WriteResult::Failed;
            QByteArray data("XML:com.adobe.xmp");
            data += QByteArray(5, '\0'); // keyword end, no compression, method, empty language and translation
            data += QByteArray::fromStdString(packet);
            added += pngChunk("iTXt", data);
        }
    } catch (...) {
        return WriteResult::Failed;
    }

    // Chunks from the encoder that the packet replaces.
    auto replaced = [&](const Chunk& c) {
        // Any eXIf chunk from the encoder is dropped, even when the set carries no Exif. The same
        // holds below for XMP and raw-profile text chunks.
        if (c.type == "eXIf")
            return true;
        // sRGB and cICP are dropped only when a new ICC profile is added, so that no other
        // colour-space chunk is left beside it.
        if (!icc.isEmpty() && (c.type == "iCCP" || c.type == "sRGB" || c.type == "cICP"))
            return true;
        if (c.type == "tEXt" || c.type == "zTXt" || c.type == "iTXt") {
            const QByteArray keyword = textChunkKeyword(encoded.constData() + c.offset + 8, c.length);
            return keyword == "XML:com.adobe.xmp" || keyword.startsWith("Raw profile type ");
        }
        return false;
    };

    // The output is written only on success, so `out` stays untouched whenever BadInput or Failed
    // is returned.
    QByteArray result;
    result.reserve(encoded.size() + added.size());
    result.append(encoded.constData(), 8);
    for (const Chunk& c : chunks) {
        if (replaced(c))
            continue;
        // Kept chunks are copied verbatim, CRC included, in their original order.
        result.append(encoded.constData() + c.offset, 12 + qsizetype(c.length));
        if (c.type == "IHDR")
            result += added; // ahead of PLTE and IDAT, where readers look for them
    }
    *out = result;
    return WriteResult::Ok;
}

} // namespace qrv::metadata
