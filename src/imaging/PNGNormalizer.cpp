// CgBI detection, decoding and repair (see PNGNormalizer.h).
#include "imaging/PNGNormalizer.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>
#include <zlib.h>

#include "imaging/PixelLimits.h"
#include "platform/AtomicFile.h"

namespace qrv {

namespace {

// Compared with the first eight bytes of any data before it is treated as PNG, and written as the
// first eight bytes of every rebuilt file.
constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Deflate never expands more than about 1032 to 1; image data claiming more
// than this per compressed byte cannot inflate to the size the header gives,
// so nothing that large is allocated for it.
constexpr quint64 kMaxDeflateRatio = 1040;
// Colour profiles and texts are small; a compressed one inflating beyond this
// is refused rather than held in memory.
constexpr qsizetype kMaxAncillaryInflated = 16 << 20;
// Backups tried per file before giving up: name.png.bak, .bak.1 … .bak.999.
constexpr int kMaxBackups = 1000;

// A view into the buffer given to readChunks, not a copy: `data` points inside that QByteArray, so
// a Chunk is usable only while that buffer lives unchanged.
struct Chunk {
    QByteArray type; // four ASCII letters
    const uchar* data = nullptr;
    quint32 length = 0;
    // Whether the stored checksum matched. Each caller decides by chunk type whether a mismatch is
    // fatal (IHDR, IDAT, PLTE) or the chunk is simply dropped (ancillary).
    bool crcOk = false;
};

bool hasSignature(const QByteArray& data)
{
    // The size check comes first so memcmp never reads past a short buffer.
    return data.size() >= 8 && std::memcmp(data.constData(), kSignature, 8) == 0;
}

bool isLetter(uchar c)
{
    // Plain ASCII ranges, so the test does not depend on the locale as isalpha would.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool typeIs(const Chunk& c, const char* type)
{
    // Compares exactly four bytes, so `type` must have at least four characters; every literal
    // passed here is a four-letter chunk name.
    return c.type == QByteArrayView(type, 4);
}

// Splits PNG data into chunks up to and including IEND. False (with the
// reason) when a chunk runs past the end, no IEND is found or a type is not
// four letters.
bool readChunks(const QByteArray& bytes, std::vector<Chunk>* chunks, QString* error)
{
    const auto* base = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 size = quint64(bytes.size());
    // Starts past the eight signature bytes; callers check the signature before calling.
    quint64 pos = 8;
    while (pos < size) {
        // Every chunk needs at least 12 bytes (length, type, checksum), so fewer remaining bytes
        // means a cut-off file.
        if (size - pos < 12) {
            *error = QStringLiteral("the file is truncated");
            return false;
        }
        const quint32 length = qFromBigEndian<quint32>(base + pos);
        // PNG caps a chunk length at 2^31-1. The subtraction cannot underflow because of the check
        // above. For example, at pos 8 in a 33-byte file, a chunk of length 13 fits exactly
        // (33-8-12 = 13).
        if (length > 0x7fffffffu || quint64(length) > size - pos - 12) {
            *error = QStringLiteral("the file is truncated");
            return false;
        }
        Chunk c;
        c.type = QByteArray(reinterpret_cast<const char*>(base + pos + 4), 4);
        for (char ch : c.type)
            if (!isLetter(uchar(ch))) {
                *error = QStringLiteral("a chunk is damaged");
                return false;
            }
        c.data = base + pos + 8;
        c.length = length;
        // The checksum sits right after the payload; the bounds check above guarantees these four
        // bytes are inside the buffer.
        const quint32 stored = qFromBigEndian<quint32>(base + pos + 8 + length);
        // The checksum covers the type and the payload, which is length+4 bytes from the type
        // field. This cannot overflow because length is at most 2^31-1.
        c.crcOk = quint32(crc32(0, base + pos + 4, length + 4)) == stored;
        chunks->push_back(c);
        // Stops at IEND, so any bytes after it are ignored without an error.
        if (typeIs(c, "IEND"))
            return true;
        pos += quint64(length) + 12;
    }
    *error = QStringLiteral("the file is truncated (no end chunk)");
    return false;
}

void appendChunk(QByteArray* out, const char* type, const uchar* data, quint32 length)
{
    char word[4];
    qToBigEndian<quint32>(length, word);
    out->append(word, 4);
    // Kept as an offset, not a pointer, because the appends below may reallocate the buffer. The
    // checksum start is computed only after the payload is in place.
    const qsizetype typeAt = out->size();
    out->append(type, 4);
    // A zero length with null data is allowed, as for IEND.
    if (length)
        out->append(reinterpret_cast<const char*>(data), qsizetype(length));
    const auto* crcStart = reinterpret_cast<const uchar*>(out->constData() + typeAt);
    qToBigEndian<quint32>(quint32(crc32(0, crcStart, uInt(length) + 4)), word);
    out->append(word, 4);
}

// Exact: the stream ended exactly at the expected size. Short: the stream ended early, or input
// ran out first. Long: the stream produces more than expected. Corrupt: zlib reported an error.
enum class Inflated { Exact, Short, Long, Corrupt };

// Inflates `in` into exactly `outSize` bytes. windowBits -15 reads raw
// deflate, 15 a zlib stream.
Inflated inflateExactly(const uchar* in, quint64 inSize, uchar* out, quint64 outSize, int windowBits)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return Inflated::Corrupt;
    Inflated result = Inflated::Corrupt;
    quint64 inLeft = inSize;
    quint64 outLeft = outSize;
    zs.next_in = const_cast<uchar*>(in);
    zs.next_out = out;
    for (;;) {
        // avail_in and avail_out are 32-bit uInt, so input and output are fed in slices of at most
        // 1 GiB while the totals are kept in 64-bit counters.
        const uInt inStep = uInt(std::min<quint64>(inLeft, 1u << 30));
        const uInt outStep = uInt(std::min<quint64>(outLeft, 1u << 30));
        zs.avail_in = inStep;
        zs.avail_out = outStep;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        // What this call consumed is the slice size minus what zlib left unused; the same holds
        // for output on the next line.
        inLeft -= inStep - zs.avail_in;
        outLeft -= outStep - zs.avail_out;
        if (ret == Z_STREAM_END) {
            // The stream finished; it counts as Exact only when it filled all of outSize.
            result = outLeft == 0 ? Inflated::Exact : Inflated::Short;
            break;
        }
        // Z_BUF_ERROR only means no progress was possible with the current buffers. Any other code
        // (data error, memory error, dictionary needed) means corrupt data.
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            result = Inflated::Corrupt;
            break;
        }
        // With the output full, one spare byte probes the rest of the stream. If the stream ends
        // without touching that byte, the size is exact. If the byte gets written, the data is too
        // long. Otherwise the stream is short, or corrupt if zlib reports a data error.
        if (outLeft == 0) {
            // The buffer is full: the stream must end here without more output.
            uchar extra = 0;
            zs.next_out = &extra;
            zs.avail_out = 1;
            zs.avail_in = uInt(std::min<quint64>(inLeft, 1u << 30));
            const int last = inflate(&zs, Z_FINISH);
            if (last == Z_STREAM_END && zs.avail_out == 1)
                result = Inflated::Exact;
            else if (zs.avail_out == 0)
                result = Inflated::Long;
            else
                result = last == Z_DATA_ERROR ? Inflated::Corrupt : Inflated::Short;
            break;
        }
        // All input is consumed and zlib wants more, so the stream ends before its end marker.
        if (inLeft == 0 && zs.avail_in == 0 && ret == Z_BUF_ERROR) {
            result = Inflated::Short;
            break;
        }
        // Nothing was consumed or produced in this call, so further calls would loop forever; this
        // is treated as short.
        if (inStep == zs.avail_in && outStep == zs.avail_out && ret == Z_BUF_ERROR) {
            result = Inflated::Short;
            break;
        }
    }
    // Reached on every path after a successful init, so zlib's state is always freed.
    inflateEnd(&zs);
    return result;
}

bool looksLikeZlib(const uchar* d, quint64 n)
{
    // Tests the RFC 1950 header: compression method 8, a window size field of at most 7, and the
    // two header bytes as a multiple of 31. For example, 0x78 0x9C gives 30876 = 31 × 996, which
    // passes.
    return n >= 2 && (d[0] & 0x0f) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0;
}

// A whole stream of unknown inflated size (at most kMaxAncillaryInflated).
std::optional<QByteArray> inflateWhole(const uchar* in, quint64 inSize, int windowBits)
{
    z_stream zs{};
    // Input beyond 2^31-1 is refused because it is handed to zlib in one avail_in assignment.
    if (inSize > 0x7fffffff || inflateInit2(&zs, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    zs.next_in = const_cast<uchar*>(in);
    zs.avail_in = uInt(inSize);
    int ret = Z_OK;
    char buffer[16384];
    // Each round inflates into the 16 KB stack buffer and appends what was produced; the loop
    // stops on any code other than Z_OK.
    while (ret == Z_OK) {
        zs.next_out = reinterpret_cast<uchar*>(buffer);
        zs.avail_out = sizeof buffer;
        ret = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        // Once the output passes 16 MiB (16 << 20 bytes), a forced error ends the loop, and the
        // result becomes nullopt below.
        if (out.size() > kMaxAncillaryInflated)
            ret = Z_MEM_ERROR;
    }
    inflateEnd(&zs);
    // Only a complete stream succeeds; truncated input (Z_BUF_ERROR) or any error yields nullopt.
    if (ret != Z_STREAM_END)
        return std::nullopt;
    return out;
}

QByteArray zlibCompress(const uchar* data, quint64 size)
{
    // compressBound gives the worst-case output size, so compress2 never runs out of room. It
    // updates `bound` to the real size, which is used to truncate below.
    uLongf bound = compressBound(uLong(size));
    QByteArray out(qsizetype(bound), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, data, uLong(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.truncate(qsizetype(bound));
    return out;
}

// A chunk whose payload from `offset` on is compressed (iCCP, zTXt, a
// compressed iTXt): kept when it is a zlib stream, recompressed as zlib when
// CgBI tools left raw deflate there; std::nullopt when neither inflates.
std::optional<QByteArray> zlibPayload(const Chunk& c, quint32 offset)
{
    const uchar* d = c.data + offset;
    const quint64 n = c.length - offset;
    // The header test alone could match raw deflate by chance, so the stream must also inflate
    // fully before the chunk is kept unchanged.
    if (looksLikeZlib(d, n) && inflateWhole(d, n, 15))
        return QByteArray(reinterpret_cast<const char*>(c.data), qsizetype(c.length));
    // Raw deflate is tried as the fallback (windowBits -15).
    const std::optional<QByteArray> raw = inflateWhole(d, n, -15);
    if (!raw)
        return std::nullopt;
    const QByteArray z = zlibCompress(reinterpret_cast<const uchar*>(raw->constData()), quint64(raw->size()));
    if (z.isEmpty())
        return std::nullopt;
    // The bytes before `offset` (keyword, method byte and so on) are kept, and only the compressed
    // tail is replaced by the new zlib stream.
    return QByteArray(reinterpret_cast<const char*>(c.data), qsizetype(offset)) + z;
}

// Where the compressed part of a chunk starts, or 0 when it has none (or is
// malformed: no keyword terminator, an unknown method).
quint32 compressedOffset(const Chunk& c)
{
    const auto* end = c.data + c.length;
    // The keyword ends at the first NUL inside the chunk; a chunk without one has no valid layout.
    const auto* nul = static_cast<const uchar*>(std::memchr(c.data, 0, c.length));
    if (!nul)
        return 0;
    if (typeIs(c, "iCCP") || typeIs(c, "zTXt")) {
        // For iCCP and zTXt, the byte after the keyword is the method, which must be 0. The
        // payload starts two bytes past the NUL; with a three-byte keyword it starts at offset 5.
        if (end - nul < 2 || nul[1] != 0)
            return 0;
        return quint32(nul + 2 - c.data);
    }
    // iTXt: keyword, flag, method, language tag, translated keyword, text.
    if (end - nul < 3 || nul[1] != 1 || nul[2] != 0)
        return 0;
    const uchar* p = nul + 3;
    // Skips two NUL-terminated fields (language tag, translated keyword); the text starts after
    // the second NUL.
    for (int field = 0; field < 2; ++field) {
        const auto* z = static_cast<const uchar*>(std::memchr(p, 0, size_t(end - p)));
        if (!z)
            return 0;
        p = z + 1;
    }
    return quint32(p - c.data);
}

// Ancillary chunks that PNG allows only before the image data.
bool belongsBeforeData(const Chunk& c)
{
    // Checked only once the image data has been written, so these chunks are dropped when the
    // source has them after IDAT. PLTE is in the list as well.
    static const char* const early[] = {"cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "bKGD", "hIST",
                                        "pHYs", "sPLT", "cICP", "mDCv", "cLLi", "PLTE"};
    for (const char* k : early)
        if (typeIs(c, k))
            return true;
    return false;
}

// Ancillary chunks whose meaning does not depend on the pixel data's layout;
// any other ancillary chunk is kept only when it is marked safe to copy.
bool isKnownAncillary(const Chunk& c)
{
    // Chunks copied even when not marked safe to copy. The check is reached only after the
    // critical, damaged and compressed cases are handled.
    static const char* const known[] = {"cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "bKGD", "hIST", "pHYs", "sPLT",
                                        "tIME", "iTXt", "tEXt", "zTXt", "eXIf", "cICP", "mDCv", "cLLi"};
    for (const char* k : known)
        if (typeIs(c, k))
            return true;
    return false;
}

// Filled from IHDR by parseCgbi; `interlaced` comes from the interlace byte, which is checked to
// be 0 or 1.
struct Header {
    quint32 width = 0;
    quint32 height = 0;
    bool interlaced = false;
};

// First column and row of a pass, and its column and row steps. kPlain covers every pixel in one
// pass; kAdam7 lists the seven Adam7 passes in PNG order.
struct Pass {
    int x0, y0, dx, dy;
};
constexpr Pass kPlain[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Columns in a pass, computed as a rounded-up division. For width 10, pass {4,0,8,8} has
// (10-4+7)/8 = 1 column (x = 4), and pass {0,0,8,8} has 2 (x = 0 and 8).
quint64 passColumns(const Pass& p, quint32 width)
{
    // Zero when the image is narrower than the pass's first column (for example, width 3 with x0 =
    // 4). Such passes hold no rows and no filter bytes, and are skipped.
    return width > quint32(p.x0) ? (width - p.x0 + p.dx - 1) / p.dx : 0;
}
quint64 passRows(const Pass& p, quint32 height)
{
    return height > quint32(p.y0) ? (height - p.y0 + p.dy - 1) / p.dy : 0;
}

int paeth(int a, int b, int c)
{
    // The PNG Paeth predictor. Ties favour a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5,
    // pc=0, so c is chosen.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the PNG filter of one row of `length` bytes (4 bytes a pixel) in
// place; `prior` is the unfiltered row above, or null for the first row.
bool unfilterRow(uchar type, uchar* row, const uchar* prior, quint64 length)
{
    // Fixed at 4 bytes per pixel because parseCgbi accepts only 8-bit colour type 6.
    constexpr quint64 bpp = 4;
    switch (type) {
    case 0:
        return true;
    case 1:
        // Works left to right in place, so row[i-bpp] is already unfiltered when it is read;
        // filters 3 and 4 rely on the same order.
        for (quint64 i = bpp; i < length; ++i)
            row[i] = uchar(row[i] + row[i - bpp]);
        return true;
    case 2:
        if (prior)
            for (quint64 i = 0; i < length; ++i)
                row[i] = uchar(row[i] + prior[i]);
        return true;
    case 3:
        for (quint64 i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prior ? prior[i] : 0;
            // The sum is taken in int before halving, so 200 and 100 average to 150 with no 8-bit
            // overflow.
            row[i] = uchar(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (quint64 i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prior ? prior[i] : 0;
            const int upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
            row[i] = uchar(row[i] + paeth(left, up, upLeft));
        }
        return true;
    default:
        // Filter types above 4 are unknown; the caller reports the row as damaged.
        return false;
    }
}

// Premultiplied blue, green, red, alpha to straight red, green, blue, alpha,
// rounded to the nearest value; colour under zero alpha is black.
inline void storeStraight(const uchar* bgra, uchar* rgba)
{
    // The input order is blue, green, red, alpha, so output channel i reads bgra[2-i]: red comes
    // from byte 2.
    const unsigned a = bgra[3];
    if (a == 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Rounds v*255/a to the nearest value. For example, v=64 and a=128 give (16320+64)/128 =
        // 128. A colour byte above alpha would give more than 255 (v=200, a=100 gives 510), so the
        // result is clamped.
        const unsigned c = (unsigned(bgra[2 - i]) * 255 + a / 2) / a;
        rgba[i] = uchar(std::min(c, 255u));
    }
    rgba[3] = uchar(a);
}

// The chunks point into the bytes given to parseCgbi, and `image` holds the decoded pixels.
struct Parsed {
    std::vector<Chunk> chunks;
    Header header;
    QImage image; // straight RGBA8888
};

// Lets each failure set the reason and return false in one statement.
bool fail(QString* error, const QString& reason)
{
    *error = reason;
    return false;
}

// Reads CgBI data through to its picture. The chunk list stays valid as long
// as `bytes` does.
bool parseCgbi(const QByteArray& bytes, Parsed* parsed, QString* error)
{
    // Twenty bytes are needed to hold the signature plus the start of the first chunk.
    if (!hasSignature(bytes) || bytes.size() < 20)
        return fail(error, QStringLiteral("not a PNG file"));
    // The CgBI marker must be the type of the first chunk, which is why IHDR is required as the
    // second chunk below.
    if (!PNGNormalizer::isCgbiHeader(bytes))
        return fail(error, QStringLiteral("not an iPhone-optimised (CgBI) PNG"));
    std::vector<Chunk>& chunks = parsed->chunks;
    if (!readChunks(bytes, &chunks, error))
        return false;
    // IHDR must be exactly 13 bytes with a matching checksum, since every later size calculation
    // depends on it.
    if (chunks.size() < 3 || !typeIs(chunks[1], "IHDR") || chunks[1].length != 13 || !chunks[1].crcOk)
        return fail(error, QStringLiteral("the image header is damaged"));
    const uchar* h = chunks[1].data;
    Header& header = parsed->header;
    header.width = qFromBigEndian<quint32>(h);
    header.height = qFromBigEndian<quint32>(h + 4);
    // Only bit depth 8 and colour type 6 are accepted, giving four bytes per pixel as unfilterRow
    // and storeStraight assume.
    if (h[8] != 8 || h[9] != 6)
        return fail(error, QStringLiteral("only 8-bit pictures with four channels are converted (this one: %1-bit, "
                                          "colour type %2)")
                               .arg(h[8])
                               .arg(h[9]));
    // The compression and filter methods must be 0; the interlace method may only be 0 or 1.
    if (h[10] != 0 || h[11] != 0 || h[12] > 1)
        return fail(error, QStringLiteral("the image header is damaged"));
    header.interlaced = h[12] == 1;
    // Zero or oversized dimensions are reported as damage; other sizes outside the limit get the
    // limit's own reason.
    if (!withinPixelLimit(header.width, header.height)) {
        if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu || header.height > 0x7fffffffu)
            return fail(error, QStringLiteral("the image header is damaged"));
        return fail(error, pixelLimitReason(header.width, header.height));
    }

    for (size_t i = 2; i < chunks.size(); ++i)
        if (typeIs(chunks[i], "IHDR"))
            return fail(error, QStringLiteral("the file has a second image header"));

    // The image data: every IDAT chunk in file order, one stream.
    QByteArray stream;
    // All IDAT chunks are joined in file order. A bad checksum on any one of them fails the
    // conversion, unlike ancillary chunks, which are only dropped.
    for (const Chunk& c : chunks) {
        if (!typeIs(c, "IDAT"))
            continue;
        if (!c.crcOk)
            return fail(error, QStringLiteral("the image data is damaged (checksum mismatch)"));
        stream.append(reinterpret_cast<const char*>(c.data), qsizetype(c.length));
    }
    if (stream.isEmpty())
        return fail(error, QStringLiteral("the file has no image data"));

    const std::span<const Pass> passes =
        header.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kPlain);
    // The inflated size is, per pass, rows × (1 filter byte + 4 × columns). A 2×2 non-interlaced
    // picture needs 2 × (1+8) = 18 bytes.
    quint64 expected = 0;
    for (const Pass& p : passes) {
        const quint64 cols = passColumns(p, header.width), rows = passRows(p, header.height);
        if (cols && rows)
            expected += rows * (1 + 4 * cols);
    }
    // This is checked before allocating. With 1000 compressed bytes, at most 1,041,024 inflated
    // bytes are believed.
    if (expected > quint64(stream.size()) * kMaxDeflateRatio + 1024)
        return fail(error, QStringLiteral("the image data is shorter than the header says"));
    std::vector<uchar> raw;
    // The size can still be large, so an allocation failure is turned into a reason instead of
    // escaping.
    try {
        raw.resize(size_t(expected));
    } catch (const std::bad_alloc&) {
        return fail(error, QStringLiteral("not enough memory for the image"));
    }
    const auto* in = reinterpret_cast<const uchar*>(stream.constData());
    // The data is tried as raw deflate first. The zlib form is tried only if that attempt reports
    // corruption and the first two bytes form a valid zlib header.
    Inflated result = inflateExactly(in, quint64(stream.size()), raw.data(), expected, -15);
    if (result == Inflated::Corrupt && looksLikeZlib(in, quint64(stream.size())))
        result = inflateExactly(in, quint64(stream.size()), raw.data(), expected, 15);
    switch (result) {
    case Inflated::Exact:
        break;
    case Inflated::Short:
        return fail(error, QStringLiteral("the image data ends early (truncated)"));
    case Inflated::Long:
        return fail(error, QStringLiteral("the image data is longer than the header says"));
    case Inflated::Corrupt:
        return fail(error, QStringLiteral("the image data is damaged"));
    }

    QImage image(int(header.width), int(header.height), QImage::Format_RGBA8888);
    // A null image means QImage could not allocate the pixels.
    if (image.isNull())
        return fail(error, QStringLiteral("not enough memory for the image"));
    // Walks `raw` in pass order; each row is one filter byte followed by `stride` bytes.
    uchar* pos = raw.data();
    for (const Pass& p : passes) {
        const quint64 cols = passColumns(p, header.width), rows = passRows(p, header.height);
        if (!cols || !rows)
            continue;
        const quint64 stride = 4 * cols;
        // Reset for every pass, because the first row of a pass has no row above it in PNG
        // filtering.
        const uchar* prior = nullptr;
        for (quint64 r = 0; r < rows; ++r) {
            uchar* row = pos + 1;
            if (!unfilterRow(pos[0], row, prior, stride))
                return fail(error, QStringLiteral("the image data is damaged (unknown row filter %1)").arg(pos[0]));
            // Row r of a pass is image row y0 + r·dy, and its pixel x goes to column x0 + x·dx.
            // For example, row 1 of pass {4,0,8,8} lands on image row 8, column 4.
            uchar* line = image.scanLine(int(p.y0 + r * p.dy));
            for (quint64 x = 0; x < cols; ++x)
                storeStraight(row + 4 * x, line + 4 * (p.x0 + x * p.dx));
            // Points at the row just unfiltered in place inside `raw`, which is never resized, so
            // the pointer stays valid.
            prior = row;
            pos += 1 + stride;
        }
    }
    parsed->image = std::move(image);
    return true;
}

// Filtered rows of a straight RGBA image, each row with the filter that
// gives the smallest sum of absolute differences (the usual heuristic).
std::vector<uchar> filteredRows(const QImage& image)
{
    // Produces non-interlaced rows, each one filter byte plus width × 4 bytes. The filters are
    // computed against the unfiltered rows of `image`.
    const quint64 stride = quint64(image.width()) * 4;
    std::vector<uchar> out(size_t((stride + 1) * quint64(image.height())));
    std::vector<uchar> candidate(static_cast<size_t>(stride));
    uchar* dst = out.data();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        const uchar* prior = y > 0 ? image.constScanLine(y - 1) : nullptr;
        // Starts at the maximum so filter 0 is always stored. Only a strictly lower cost replaces
        // it, so ties keep the lower filter type.
        quint64 bestCost = ~quint64(0);
        for (uchar type = 0; type <= 4; ++type) {
            quint64 cost = 0;
            for (quint64 i = 0; i < stride; ++i) {
                const int left = i >= 4 ? row[i - 4] : 0;
                const int up = prior ? prior[i] : 0;
                const int upLeft = prior && i >= 4 ? prior[i - 4] : 0;
                int predicted = 0;
                switch (type) {
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    predicted = (left + up) >> 1;
                    break;
                case 4:
                    predicted = paeth(left, up, upLeft);
                    break;
                default:
                    break;
                }
                const uchar v = uchar(row[i] - predicted);
                candidate[i] = v;
                // Each residual counts as a signed byte, so 250 costs 6 and 3 costs 3.
                cost += v < 128 ? v : 256 - v;
            }
            if (cost < bestCost) {
                bestCost = cost;
                dst[0] = type;
                std::memcpy(dst + 1, candidate.data(), size_t(stride));
            }
        }
        dst += stride + 1;
    }
    return out;
}

bool sameBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Comparing sizes first avoids reading a file that cannot match; a file that cannot be opened
    // also counts as different.
    if (!f.open(QIODevice::ReadOnly) || f.size() != bytes.size())
        return false;
    return f.readAll() == bytes;
}

} // namespace

bool PNGNormalizer::isGoodPNGData(const QByteArray& data)
{
    // Only the signature and the CgBI marker are checked, not the chunk structure.
    return data.size() >= 20 && hasSignature(data) && !isCgbiHeader(data);
}

bool PNGNormalizer::isGoodPNGFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Only the first 20 bytes decide.
    const QByteArray head = f.read(20);
    return isGoodPNGData(head);
}

bool PNGNormalizer::isCgbiHeader(const QByteArray& head)
{
    // Bytes 12–15 are the type of the first chunk, right after the signature and its four-byte
    // length.
    return head.size() >= 16 && hasSignature(head) && std::memcmp(head.constData() + 12, "CgBI", 4) == 0;
}

QImage PNGNormalizer::decodeCgbi(const QByteArray& data, QString* error)
{
    QString ignored;
    Parsed parsed;
    // The error pointer is optional; on failure a null QImage is returned.
    if (!parseCgbi(data, &parsed, error ? error : &ignored))
        return {};
    return parsed.image;
}

std::optional<QByteArray> PNGNormalizer::dataFromPNGData(const QByteArray& data, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (data.size() < 20 || !hasSignature(data)) {
        *error = QStringLiteral("not a PNG file");
        return std::nullopt;
    }
    if (!isCgbiHeader(data))
        return data;
    Parsed parsed;
    if (!parseCgbi(data, &parsed, error))
        return std::nullopt;

    QByteArray out(reinterpret_cast<const char*>(kSignature), 8);
    bool wroteData = false;
    bool wrotePalette = false;
    // Chunks are rebuilt in source order, so ancillary chunks keep their place relative to the
    // image data.
    for (const Chunk& c : parsed.chunks) {
        // A clear bit 5 in the first letter (upper case) marks a critical chunk under PNG naming
        // rules.
        const bool critical = (uchar(c.type[0]) & 0x20) == 0;
        if (typeIs(c, "CgBI"))
            continue;
        // Out of place after the data, these would make the file invalid;
        // none of them changes the pixels of a four-channel picture.
        if (wroteData && belongsBeforeData(c))
            continue;
        if (typeIs(c, "IHDR")) {
            // The rewritten data is never interlaced.
            uchar header[13];
            std::memcpy(header, c.data, 13);
            // The interlace byte is cleared because filteredRows writes plain rows; width, height,
            // depth and colour type are copied unchanged.
            header[12] = 0;
            appendChunk(&out, "IHDR", header, 13);
        } else if (typeIs(c, "IDAT")) {
            // The new image data goes where the first source IDAT was; the later IDAT chunks are
            // skipped.
            if (wroteData)
                continue;
            wroteData = true;
            const std::vector<uchar> rows = filteredRows(parsed.image);
            const QByteArray z = zlibCompress(rows.data(), rows.size());
            // A chunk length must fit in 31 bits, so a larger stream cannot be stored.
            if (z.isEmpty() || z.size() > 0x7fffffff) {
                *error = QStringLiteral("the image data could not be compressed");
                return std::nullopt;
            }
            appendChunk(&out, "IDAT", reinterpret_cast<const uchar*>(z.constData()), quint32(z.size()));
        } else if (typeIs(c, "IEND")) {
            appendChunk(&out, "IEND", nullptr, 0);
        } else if (typeIs(c, "PLTE")) {
            // A suggested palette is allowed with four channels (once).
            if (!c.crcOk) {
                *error = QStringLiteral("the palette chunk is damaged");
                return std::nullopt;
            }
            // Only the first PLTE is written; a damaged one fails the conversion because PLTE is
            // critical.
            if (!wrotePalette)
                appendChunk(&out, "PLTE", c.data, c.length);
            wrotePalette = true;
        } else if (critical) {
            *error = QStringLiteral("unknown critical chunk \"%1\"").arg(QString::fromLatin1(c.type));
            return std::nullopt;
        } else if (!c.crcOk) {
            continue; // a damaged ancillary chunk is left out, as decoders do
        } else if (typeIs(c, "iCCP") || typeIs(c, "zTXt") || typeIs(c, "iTXt")) {
            const quint32 offset = compressedOffset(c);
            if (offset == 0) {
                // An uncompressed iTXt with a keyword terminator is copied as is; any other chunk
                // without a usable compressed part is dropped.
                if (typeIs(c, "iTXt") && std::memchr(c.data, 0, c.length))
                    appendChunk(&out, "iTXt", c.data, c.length); // uncompressed text
                continue;
            }
            const std::optional<QByteArray> payload = zlibPayload(c, offset);
            if (!payload) {
                // An unreadable profile fails the conversion, while unreadable compressed text is
                // only dropped.
                if (typeIs(c, "iCCP")) {
                    // Without its profile the picture would show other colours.
                    *error = QStringLiteral("the colour profile is damaged");
                    return std::nullopt;
                }
                continue;
            }
            appendChunk(&out, c.type.constData(), reinterpret_cast<const uchar*>(payload->constData()),
                        quint32(payload->size()));
        } else if (isKnownAncillary(c) || (uchar(c.type[3]) & 0x20)) {
            // Known chunks, and unknown ones marked safe to copy; the private
            // iDOT (decoding hints for the old layout) is neither.
            appendChunk(&out, c.type.constData(), c.data, c.length);
        }
    }
    return out;
}

std::optional<QByteArray> PNGNormalizer::dataWithContentsOfPNGFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The reason is set only when a pointer was given.
        if (error)
            *error = QStringLiteral("cannot read: %1").arg(f.errorString());
        return std::nullopt;
    }
    return dataFromPNGData(f.readAll(), error);
}

PngRepairResult PNGNormalizer::repairFile(const QString& path)
{
    PngRepairResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = QStringLiteral("cannot read: %1").arg(file.errorString());
        return result;
    }
    const QByteArray original = file.readAll();
    // readAll can return partial data, so the device error is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError) {
        result.reason = QStringLiteral("cannot read: %1").arg(file.errorString());
        return result;
    }
    file.close();
    // A standard file is left untouched. Data that is not PNG at all falls through, and
    // dataFromPNGData reports it as not a PNG file.
    if (isGoodPNGData(original)) {
        result.status = PngRepairResult::Status::AlreadyStandard;
        return result;
    }
    QString why;
    const std::optional<QByteArray> converted = dataFromPNGData(original, &why);
    if (!converted) {
        result.reason = why;
        return result;
    }

    // The backup: the first of name.bak, name.bak.1, … that already holds the
    // original bytes or is free (taken exclusively, so no file is replaced).
    QString backup;
    // Tries up to kMaxBackups names and stops at the first usable one.
    for (int n = 0; n < kMaxBackups && backup.isEmpty(); ++n) {
        const QString candidate = path + QStringLiteral(".bak") + (n ? QStringLiteral(".%1").arg(n) : QString());
        // Names already in use, including dangling symbolic links, are never written. An existing
        // regular file is reused only if it already holds the original bytes.
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink()) {
            if (!QFileInfo(candidate).isSymLink() && sameBytes(candidate, original))
                backup = candidate;
            continue;
        }
        FileClaim claim;
        // Exclusive mode makes the write fail rather than replace a file created under this name
        // in the meantime.
        claim.mode = FileClaim::Mode::Exclusive;
        QString writeError;
        if (writeFileAtomically(candidate, original, &writeError, &claim)) {
            backup = candidate;
        } else if (!QFileInfo(candidate).exists()) {
            result.reason = QStringLiteral("cannot write the backup %1: %2").arg(candidate, writeError);
            return result;
        }
    }
    if (backup.isEmpty()) {
        result.reason = QStringLiteral("no free name for the backup");
        return result;
    }
    // The backup is read back so the original is known to be on disk before the file is replaced.
    if (!sameBytes(backup, original)) {
        result.reason = QStringLiteral("the backup %1 does not hold the original bytes").arg(backup);
        return result;
    }
    // The file must still be the one converted.
    if (!sameBytes(path, original)) {
        result.reason = QStringLiteral("the file changed while it was being repaired");
        return result;
    }
    // The permissions are read before the rewrite and applied again afterwards, so the repaired
    // file keeps the original's mode.
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    QString writeError;
    if (!writeFileAtomically(path, *converted, &writeError)) {
        result.reason = QStringLiteral("cannot write: %1").arg(writeError);
        // The backup path is reported even when the rewrite fails, so the caller knows where the
        // original copy is.
        result.backupPath = backup;
        return result;
    }
    QFile::setPermissions(path, permissions);
    result.status = PngRepairResult::Status::Repaired;
    result.backupPath = backup;
    return result;
}

bool PNGNormalizer::fixPNGFileAtPath(const QString& path, QString* error, bool backup)
{
    // Without a backup, the repair is refused before the file is read.
    if (!backup) {
        if (error)
            *error = QStringLiteral("a repair is only made with a backup copy");
        return false;
    }
    const PngRepairResult result = repairFile(path);
    if (result.status == PngRepairResult::Status::Refused && error)
        *error = result.reason;
    // Returns true for an already standard file as well as a repaired one; `error` is set only on
    // refusal.
    return result.status != PngRepairResult::Status::Refused;
}

} // namespace qrv
