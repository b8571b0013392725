// fuzz-storage: a StorageReader reading a mixed sequence of fields, nested
// blocks included, and the archives stored inside blocks.
//
// Input layout: the first byte is the number of operations k (0..63), the
// next k bytes choose them, the rest is what the reader reads. Every value
// read must survive being written and read again, and a failed reader must
// stay failed.
#include <QColor>
#include <QFont>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Archives.h"
#include "watermark/StorageEncoding.h"

namespace {

using qrv::StorageReader;
using qrv::StorageWriter;

// A cursor over the k operation bytes, shared by every nesting level. take() does no bounds check,
// so callers test more() first.
struct Ops {
    const uint8_t* op;
    size_t count;
    size_t next = 0;
    bool more() const { return next < count; }
    uint8_t take() { return op[next++]; }
};

// Compares the bytes, not the values: NaN never equals itself, and == treats -0.0 and 0.0 as the
// same. Comparing bytes makes both cases round trips that must hold exactly.
template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Writes one value and reads it back with a fresh reader.
template <typename Write, typename Read> void roundTrip(Write write, Read read)
{
    StorageWriter w;
    write(w);
    StorageReader r(w.data());
    read(r);
    // The read must succeed and use up every written byte, so a writer that adds or drops bytes is
    // caught even when the value comes back right.
    if (!r.ok() || r.remaining() != 0)
        qrvfuzz::broken("a value written does not read back whole");
}

// The same block is tried as a colour, a font and an integer dictionary. Each kind that decodes
// must archive and decode again to an equal value. Colours are compared at 16 bits per channel.
// Fonts are compared only by family, bold and italic.
void checkArchives(const QByteArray& block)
{
    if (const auto color = qrv::unarchiveColor(block)) {
        const auto back = qrv::unarchiveColor(qrv::archiveColor(*color));
        if (!back || back->rgba64() != color->rgba64())
            qrvfuzz::broken("colour archive round trip");
    }
    if (const auto font = qrv::unarchiveFont(block)) {
        const auto back = qrv::unarchiveFont(qrv::archiveFont(*font));
        if (!back || back->family() != font->family() || back->bold() != font->bold() ||
            back->italic() != font->italic())
            qrvfuzz::broken("font archive round trip");
    }
    if (const auto map = qrv::unarchiveIntDictionary(block)) {
        const auto bytes = qrv::archiveIntDictionary(*map);
        if (!bytes)
            qrvfuzz::broken("a dictionary read cannot be written");
        const auto back = qrv::unarchiveIntDictionary(*bytes);
        if (!back || *back != *map)
            qrvfuzz::broken("dictionary archive round trip");
    }
}

// Each operation byte chooses one of 14 steps by op % 14. A nested block takes the operation bytes
// that follow, until a step 12 ends it or the operations run out.
void readFields(StorageReader& r, Ops& ops, int depth)
{
    while (ops.more()) {
        const uint8_t op = ops.take();
        // Kept so that, after any step, the reader is checked to have only moved forward.
        const qsizetype before = r.remaining();
        switch (op % 14) {
        case 0: {
            const int16_t v = r.readShort();
            // A value is round-tripped only when the read succeeded.
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendShort(v); },
                          [&](StorageReader& b) {
                              if (b.readShort() != v)
                                  qrvfuzz::broken("short");
                          });
            break;
        }
        case 1: {
            const int32_t v = r.readInt();
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendInt(v); },
                          [&](StorageReader& b) {
                              if (b.readInt() != v)
                                  qrvfuzz::broken("int");
                          });
            break;
        }
        case 2: {
            const float v = r.readFloat();
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendFloat(v); },
                          [&](StorageReader& b) {
                              if (!sameBits(b.readFloat(), v))
                                  qrvfuzz::broken("float");
                          });
            break;
        }
        case 3: {
            const double v = r.readDouble();
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendDouble(v); },
                          [&](StorageReader& b) {
                              if (!sameBits(b.readDouble(), v))
                                  qrvfuzz::broken("double");
                          });
            break;
        }
        case 4: {
            const bool v = r.readBool();
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendBool(v); },
                          [&](StorageReader& b) {
                              if (b.readBool() != v)
                                  qrvfuzz::broken("bool");
                          });
            break;
        }
        case 5: {
            const QDateTime v = r.readDate();
            if (r.ok() && !v.isValid())
                qrvfuzz::broken("a date read is not a valid date");
            if (r.ok())
                roundTrip([&](StorageWriter& w) { w.appendDate(v); },
                          [&](StorageReader& b) {
                              // Only the instant is compared, so a date that comes back with
                              // another time zone setting still passes.
                              if (b.readDate().toMSecsSinceEpoch() != v.toMSecsSinceEpoch())
                                  qrvfuzz::broken("date");
                          });
            break;
        }
        case 6: {
            const std::optional<QString> v = r.readString();
            // A string comes back only from a reader that is still good, and never empty: an empty
            // string must read as no value.
            if (v && (!r.ok() || v->isEmpty()))
                qrvfuzz::broken("a string read from a failed reader or of length 0");
            if (v)
                roundTrip([&](StorageWriter& w) { w.appendString(*v); },
                          [&](StorageReader& b) {
                              if (b.readString() != v)
                                  qrvfuzz::broken("string");
                          });
            break;
        }
        case 7:
            // The bytes are tried as archives whether or not the length read succeeded.
            checkArchives(r.readDataWithLength());
            break;
        case 8: {
            const std::optional<QImage> v = r.readImage();
            if (v && (v->isNull() || v->width() > qrv::kMaxDefinitionImageSide ||
                      v->height() > qrv::kMaxDefinitionImageSide))
                qrvfuzz::broken("an image read is empty or too large");
            if (v)
                roundTrip([&](StorageWriter& w) { w.appendImage(*v); },
                          [&](StorageReader& b) {
                              const auto back = b.readImage();
                              // Only the size must survive; the pixels are not compared.
                              if (!back || back->size() != v->size())
                                  qrvfuzz::broken("image");
                          });
            break;
        }
        case 9: {
            const std::optional<QColor> v = r.readColor();
            if (v)
                roundTrip([&](StorageWriter& w) { w.appendColor(v); },
                          [&](StorageReader& b) {
                              const auto back = b.readColor();
                              if (!back || back->rgba64() != v->rgba64())
                                  qrvfuzz::broken("colour");
                          });
            break;
        }
        case 10:
            // The length comes from the operation byte: op 10 reads 0 bytes, op 24 reads 1, and op
            // 248 reads 17.
            r.readBytes(qsizetype(op / 14));
            break;
        case 11: {
            // A nested block, read by the operations that follow up to an end.
            const QByteArray block = r.readDataWithLength();
            // Nesting stops at depth 8. A deeper block is skipped whole and takes none of the
            // following operations.
            if (depth < 8) {
                StorageReader inner(block);
                readFields(inner, ops, depth + 1);
            }
            break;
        }
        case 12:
            // Ends the current nested block and returns to the outer reader. At the top level
            // there is nothing to end, so it does nothing.
            if (depth > 0)
                return;
            break;
        case 13: {
            // A failed reader reads nothing more and stays failed.
            if (!r.ok()) {
                // Once failed, readInt must give 0, readString no value, and ok() must stay false.
                if (r.readInt() != 0 || r.readString() || r.ok())
                    qrvfuzz::broken("a failed reader recovered");
            }
            break;
        }
        }
        // remaining() must never rise above its value before the step and never drop below zero.
        if (r.remaining() < 0 || r.remaining() > before)
            qrvfuzz::broken("the reader moved backwards or past the end");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    qrvfuzz::startApplication(); // fonts are made from the font archives
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no count byte, so there is nothing to run.
    if (size == 0)
        return 0;
    // Capped so that the operations stay inside the input. With size 10 and a first byte of 70: 70
    // % 64 = 6, so k is 6 and the payload is 3 bytes. With size 5 and 63: k is capped to 4,
    // leaving an empty payload.
    const size_t k = std::min<size_t>(data[0] % 64, size - 1);
    Ops ops{data + 1, k};
    const QByteArray payload = qrvfuzz::bytesOf(data + 1 + k, size - 1 - k);
    StorageReader r(payload);
    readFields(r, ops, 0);
    // The result is not checked; the digest check only has to run on arbitrary bytes without
    // crashing.
    qrv::hasValidDigest(payload);
    return 0;
}
