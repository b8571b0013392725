// The TIFF files we write carry only directory entries strict readers accept:
// every entry of a known field type with at least one value, tags in
// ascending order, whatever the source's EXIF held.
#include "TestSupport.h"
#include "imaging/Metadata.h"
#include "imaging/TiffCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <vector>

namespace {

using qrv::MetadataTarget;

// ---------------------------------------------------------------------------
// A little-endian EXIF block made by hand, damaged on purpose.
// ---------------------------------------------------------------------------

struct RawEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // stored in place when 4 bytes or fewer
};

void put16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

// One directory at `offset`, its out-of-line values right after it; `next`
// holds the offset of the byte after them.
QByteArray directory(const std::vector<RawEntry>& entries, quint32 offset, quint32* next)
{
    QByteArray dir, data;
    const quint32 dataStart = offset + 2 + quint32(entries.size()) * 12 + 4;
    put16(dir, quint16(entries.size()));
    for (const RawEntry& e : entries) {
        put16(dir, e.tag);
        put16(dir, e.type);
        put32(dir, e.count);
        if (e.value.size() <= 4) {
            dir += e.value.leftJustified(4, '\0', true);
        } else {
            put32(dir, dataStart + quint32(data.size()));
            data += e.value;
            if (data.size() % 2)
                data += '\0';
        }
    }
    put32(dir, 0);
    *next = dataStart + quint32(data.size());
    return dir + data;
}

QByteArray le16(quint16 v)
{
    QByteArray b;
    put16(b, v);
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b;
    put32(b, v);
    return b;
}

// IFD0 out of order, with an entry of type 0 and count 0 (as in damaged TIFF
// files), one of an unknown type and an empty text; the Exif IFD holds a good
// date and another entry of an unknown type.
QByteArray damagedExif()
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    quint32 afterIfd0 = 0;
    // Sized first to learn where the Exif IFD goes, then made with that offset.
    auto ifd0 = [&](quint32 exifOffset) {
        return std::vector<RawEntry>{
            {0x0110, 2, 6, QByteArray("Model\0", 6)},
            {0x0000, 0, 0, QByteArray()},
            {0x010f, 2, 5, QByteArray("Make\0", 5)},
            {0x0131, 2, 0, QByteArray()},
            {0x9999, 20, 1, le32(7)},
            {0x8769, 4, 1, le32(exifOffset)},
            {0x0112, 3, 1, le16(1)},
        };
    };
    directory(ifd0(0), 8, &afterIfd0);
    tiff += directory(ifd0(afterIfd0), 8, &afterIfd0);
    quint32 end = 0;
    tiff += directory({{0x9003, 2, 20, QByteArray("2020:01:02 03:04:05\0", 20)}, {0x9204, 17, 2, le32(5)}}, afterIfd0,
                      &end);
    return QByteArray("Exif\0\0", 6) + tiff;
}

QByteArray jpegWithApp1(const QByteArray& app1)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    QByteArray segment("\xff\xe1", 2);
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xff);
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// ---------------------------------------------------------------------------
// Reading the written TIFF's directories.
// ---------------------------------------------------------------------------

struct Walk {
    QStringList problems;
    QList<quint16> tags; // of every directory, in file order
};

void walkDirectory(const QByteArray& file, bool little, quint32 offset, const char* name, Walk* walk, int depth = 0)
{
    auto u16 = [&](qint64 at) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData()) + at;
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    auto u32 = [&](qint64 at) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData()) + at;
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    if (depth > 3 || qint64(offset) + 2 > file.size()) {
        walk->problems << QStringLiteral("%1: directory outside the file").arg(QLatin1String(name));
        return;
    }
    const int count = u16(offset);
    if (qint64(offset) + 2 + qint64(count) * 12 > file.size()) {
        walk->problems << QStringLiteral("%1: truncated").arg(QLatin1String(name));
        return;
    }
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        const qint64 at = qint64(offset) + 2 + qint64(i) * 12;
        const quint16 tag = u16(at), type = u16(at + 2);
        const quint32 n = u32(at + 4);
        walk->tags << tag;
        if (int(tag) <= previous)
            walk->problems << QStringLiteral("%1: tag %2 after %3").arg(QLatin1String(name)).arg(tag).arg(previous);
        previous = tag;
        if (type < 1 || type > 13)
            walk->problems << QStringLiteral("%1: tag %2 of type %3").arg(QLatin1String(name)).arg(tag).arg(type);
        if (n == 0)
            walk->problems << QStringLiteral("%1: tag %2 with no value").arg(QLatin1String(name)).arg(tag);
        if (tag == 0x8769)
            walkDirectory(file, little, u32(at + 8), "Exif", walk, depth + 1);
        if (tag == 0x8825)
            walkDirectory(file, little, u32(at + 8), "GPS", walk, depth + 1);
        if (tag == 0xa005)
            walkDirectory(file, little, u32(at + 8), "Interop", walk, depth + 1);
    }
}

Walk walkTiff(const QByteArray& file)
{
    Walk walk;
    if (file.size() < 8 || (!file.startsWith("II*\0") && !file.startsWith(QByteArray("MM\0*", 4)))) {
        walk.problems << QStringLiteral("not a TIFF file");
        return walk;
    }
    const bool little = file.startsWith("II");
    const auto* p = reinterpret_cast<const uchar*>(file.constData()) + 4;
    walkDirectory(file, little, little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p), "IFD0", &walk);
    return walk;
}

// Damaged EXIF from a JPEG and from a TIFF file with an empty entry, written
// into TIFF files of both byte orders: only valid entries, in order, and the
// good values still there.
TEST(TiffDirectories, DamagedSourceEntriesAreNotCopied)
{
    struct Source {
        const char* what;
        QByteArray bytes;
        const char* make; // expected to survive, when the source has it
    };
    std::vector<Source> sources{{"hand-made EXIF", jpegWithApp1(damagedExif()), "Make"}};
    if (qrvtest::haveCorpus()) {
        QFile file(qrvtest::corpusFile(QStringLiteral("bad/tiff-twelvemonkeys/emptyexiftag.tif")));
        if (file.open(QIODevice::ReadOnly))
            sources.push_back({"emptyexiftag.tif", file.readAll(), nullptr});
    }
    QImage canvas(20, 10, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    for (const Source& source : sources) {
        const auto meta = qrv::readMetadataFromData(source.bytes);
        ASSERT_TRUE(meta.has_value()) << source.what;
        for (int order : {8192, 16384}) {
            SCOPED_TRACE(std::string(source.what) + (order == 8192 ? " -> little-endian" : " -> big-endian"));
            qrv::TiffWriteOptions options;
            options.byteOrder = order;
            QByteArray bytes;
            ASSERT_TRUE(qrv::encodeTiff(canvas, options, &bytes));
            qrv::MetadataEdits edits;
            edits.pixelWidth = 20;
            edits.pixelHeight = 10;
            ASSERT_TRUE(qrv::embedMetadata(&bytes, MetadataTarget::Tiff, meta->packet.get(), QByteArray(), edits));
            const Walk walk = walkTiff(bytes);
            EXPECT_EQ(walk.problems.join(QLatin1Char('\n')), QString());
            EXPECT_FALSE(walk.tags.contains(0x9999));
            EXPECT_FALSE(walk.tags.contains(0x9204));
            const auto back = qrv::readMetadataFromData(bytes);
            ASSERT_TRUE(back.has_value());
            if (source.make) {
                const QVariantMap tiff = back->properties.value(QStringLiteral("{TIFF}")).toMap();
                EXPECT_EQ(tiff.value(QStringLiteral("Make")).toString(), QLatin1String(source.make));
                EXPECT_EQ(tiff.value(QStringLiteral("Model")).toString(), QStringLiteral("Model"));
                const QVariantMap exif = back->properties.value(QStringLiteral("{Exif}")).toMap();
                EXPECT_EQ(exif.value(QStringLiteral("DateTimeOriginal")).toString(),
                          QStringLiteral("2020:01:02 03:04:05"));
            }
        }
    }
}

// Camera files with full EXIF (GPS, Interop, maker notes) give well-formed
// directories too.
TEST(TiffDirectories, CameraMetadataGivesWellFormedDirectories)
{
    QRV_REQUIRE_CORPUS();
    const char* files[] = {"exif/exiftool-t/Canon.jpg",  "exif/exiftool-t/NikonD70.jpg",
                           "exif/exiftool-t/Pentax.jpg", "exif/exiftool-t/GPS.jpg",
                           "exif/tiff/pc260001.tif",     "exif/phones/iphone_hdr_YES.jpg"};
    QImage canvas(20, 10, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    for (const char* name : files) {
        const auto meta = qrv::readMetadata(qrvtest::corpusFile(QLatin1String(name)));
        ASSERT_TRUE(meta.has_value()) << name;
        for (int order : {8192, 16384}) {
            SCOPED_TRACE(std::string(name) + (order == 8192 ? " -> little-endian" : " -> big-endian"));
            qrv::TiffWriteOptions options;
            options.byteOrder = order;
            QByteArray bytes;
            ASSERT_TRUE(qrv::encodeTiff(canvas, options, &bytes));
            ASSERT_TRUE(qrv::embedMetadata(&bytes, MetadataTarget::Tiff, meta->packet.get(), QByteArray(), {}));
            EXPECT_EQ(walkTiff(bytes).problems.join(QLatin1Char('\n')), QString());
        }
    }
}

} // namespace
