// Maker notes leave a conversion exactly as the source has them (exiftool reads
// the same values from the written file) or not at all; never altered. Checked
// on the camera files of the exif corpus for every target format and, for
// TIFF, both byte orders.
#include "TestSupport.h"
#include "imaging/Metadata.h"
#include "imaging/TiffCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QStringList>

namespace {

using qrv::MetadataTarget;

struct Target {
    const char* name;
    MetadataTarget kind;
    int tiffByteOrder; // 8192 little-endian, 16384 big-endian; 0 for JPEG and PNG
};

const Target kTargets[] = {
    {"jpeg", MetadataTarget::Jpeg, 0},
    {"png", MetadataTarget::Png, 0},
    {"tiff-le", MetadataTarget::Tiff, 8192},
    {"tiff-be", MetadataTarget::Tiff, 16384},
};

QByteArray encodeFor(const Target& target)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    QByteArray bytes;
    if (target.kind == MetadataTarget::Tiff) {
        qrv::TiffWriteOptions options;
        options.byteOrder = target.tiffByteOrder;
        if (!qrv::encodeTiff(image, options, &bytes))
            return {};
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, target.kind == MetadataTarget::Jpeg ? "jpeg" : "png").write(image))
        return {};
    return bytes;
}

// exiftool's reading of the maker notes of many files in one run (unknown tags
// included), keyed by the path given. Tags that only say where a block sits in the file (preview
// starts, offsets) are left out: blocks move when the note is written again.
QHash<QString, QJsonObject> makerNotesOf(const QStringList& paths)
{
    QStringList args{QStringLiteral("-json"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-u"),
                     QStringLiteral("-MakerNotes:all")};
    args += paths;
    QProcess exiftool; // its warnings go to stderr, apart from the JSON
    exiftool.start(QStringLiteral("exiftool"), args);
    exiftool.waitForFinished(300000);
    QHash<QString, QJsonObject> readings;
    const QJsonArray files = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    for (const QJsonValue& file : files) {
        QJsonObject tags = file.toObject();
        const QString source = tags.take(QStringLiteral("SourceFile")).toString();
        for (const QString& key : tags.keys())
            if (key.endsWith(QLatin1String("Start")) || key.endsWith(QLatin1String("Offset")) ||
                key.endsWith(QLatin1String("Offsets")))
                tags.remove(key);
        readings.insert(source, tags);
    }
    return readings;
}

// What differs between two readings, as text ("" when they are the same).
std::string differences(const QJsonObject& got, const QJsonObject& want)
{
    if (got.isEmpty() && !want.isEmpty())
        return "no maker note written";
    QStringList lines;
    QStringList keys = got.keys() + want.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (got.value(key) != want.value(key))
            lines << key + QStringLiteral(": ") +
                         QString::fromUtf8(QJsonDocument(QJsonArray{got.value(key)}).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(" instead of ") +
                         QString::fromUtf8(QJsonDocument(QJsonArray{want.value(key)}).toJson(QJsonDocument::Compact));
    return lines.join(QLatin1Char('\n')).toStdString();
}

bool exiftoolAvailable()
{
    QByteArray out;
    return qrvtest::runProgram(QStringLiteral("exiftool"), {QStringLiteral("-ver")}, &out) == 0;
}

// Writes the metadata of every source into every target; returns the written
// files as (source, target name) -> path.
QHash<QPair<QString, QString>, QString> writeAll(const QStringList& sources, const QTemporaryDir& dir)
{
    QHash<QPair<QString, QString>, QString> written;
    int n = 0;
    for (const Target& target : kTargets) {
        const QByteArray encoded = encodeFor(target);
        EXPECT_FALSE(encoded.isEmpty()) << target.name;
        if (encoded.isEmpty())
            continue;
        for (const QString& source : sources) {
            SCOPED_TRACE(source.toStdString() + " -> " + target.name);
            const auto meta = qrv::readMetadata(source);
            EXPECT_TRUE(meta.has_value());
            if (!meta)
                continue;
            QByteArray bytes = encoded;
            qrv::MetadataEdits edits;
            edits.resetOrientation = true;
            edits.pixelWidth = 24;
            edits.pixelHeight = 16;
            EXPECT_TRUE(qrv::embedMetadata(&bytes, target.kind, meta->packet.get(), QByteArray(), edits));
            const QString path =
                dir.filePath(QStringLiteral("%1.%2").arg(++n).arg(target.kind == MetadataTarget::Jpeg  ? "jpg"
                                                                  : target.kind == MetadataTarget::Png ? "png"
                                                                                                       : "tif"));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            written.insert({source, QLatin1String(target.name)}, path);
        }
    }
    return written;
}

// Canon, Nikon and Pentax notes: carried exactly into JPEG and PNG, whose
// EXIF keeps the source's byte order. A TIFF file has the byte order its
// encoder chose; there a note is exact or absent (a note without a byte-order
// mark cannot change order; a note Exiv2 cannot write back unchanged is left
// out), and in the source's own order most are carried. Notes that hold a
// preview of the source picture (Nikon's preview directory, Pentax's preview)
// are left out whole, everywhere.
TEST(MakerNotes, CanonNikonPentaxAreExactOrLeftOutWhole)
{
    QRV_REQUIRE_CORPUS();
    if (!exiftoolAvailable())
        GTEST_SKIP() << "exiftool not installed";
    struct Case {
        const char* file;
        bool bigEndian;  // of the source's EXIF block
        bool hasPreview; // the note embeds a preview image
    };
    const Case cases[] = {
        {"exif/exiftool-t/Canon.jpg", false, false},
        {"exif/exiftool-t/Canon1DmkIII.jpg", false, false},
        {"exif/cameras/exif-org/canon-ixus.jpg", false, false},
        {"exif/exiftool-t/Nikon.jpg", false, false},
        {"exif/cameras/exif-org/nikon-e950.jpg", false, false},
        {"exif/cameras/ianare-gps/DSCN0010.jpg", false, false}, // encrypted lens data
        {"exif/exiftool-t/NikonD70.jpg", true, true},
        {"exif/exiftool-t/NikonD2Hs.jpg", true, true},
        {"exif/exiftool-t/Pentax.jpg", true, true}, // a big-endian note
    };
    QStringList sources;
    for (const Case& c : cases)
        sources << qrvtest::corpusFile(QLatin1String(c.file));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto written = writeAll(sources, dir);
    const auto readings = makerNotesOf(sources + written.values());

    int carriedIntoTiff = 0, expectedInTiff = 0;
    for (const Case& c : cases) {
        const QString source = qrvtest::corpusFile(QLatin1String(c.file));
        const QJsonObject want = readings.value(source);
        ASSERT_GT(want.size(), 5) << c.file << ": the source should have a maker note";
        for (const Target& target : kTargets) {
            SCOPED_TRACE(std::string(c.file) + " -> " + target.name);
            const QString path = written.value({source, QLatin1String(target.name)});
            ASSERT_FALSE(path.isEmpty());
            const QJsonObject got = readings.value(path);
            if (c.hasPreview) {
                EXPECT_TRUE(got.isEmpty()) << differences(got, want);
                continue;
            }
            const bool sameOrder = target.tiffByteOrder == (c.bigEndian ? 16384 : 8192);
            expectedInTiff += sameOrder;
            if (target.kind == MetadataTarget::Tiff && got.isEmpty())
                continue; // left out, which is allowed
            EXPECT_EQ(differences(got, want), "");
            carriedIntoTiff += sameOrder;
        }
    }
    EXPECT_GE(carriedIntoTiff, expectedInTiff - 1);
}

// Every maker of the exiftool sample set: the note is the source's, or absent.
TEST(MakerNotes, OtherMakersAreExactOrAbsent)
{
    QRV_REQUIRE_CORPUS();
    if (!exiftoolAvailable())
        GTEST_SKIP() << "exiftool not installed";
    const QDir folder(qrvtest::corpusFile(QStringLiteral("exif/exiftool-t")));
    QStringList sources;
    for (const QString& name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        sources << folder.filePath(name);
    ASSERT_GT(sources.size(), 20);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto written = writeAll(sources, dir);
    const auto readings = makerNotesOf(sources + written.values());

    QSet<QString> carried;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        SCOPED_TRACE(it.key().first.toStdString() + " -> " + it.key().second.toStdString());
        const QJsonObject got = readings.value(it.value());
        if (got.isEmpty())
            continue;
        EXPECT_EQ(differences(got, readings.value(it.key().first)), "");
        carried.insert(QFileInfo(it.key().first).fileName() + QLatin1Char(' ') + it.key().second);
    }
    // The makers whose notes Exiv2 writes back unchanged keep them in JPEG and
    // PNG: this is not a test that passes by dropping every note.
    for (const char* maker : {"Canon", "Casio", "FujiFilm", "Nikon", "Olympus", "Panasonic", "Sigma", "Sony"})
        for (const char* target : {"jpeg", "png"})
            EXPECT_TRUE(carried.contains(QStringLiteral("%1.jpg %2").arg(QLatin1String(maker), QLatin1String(target))))
                << maker << " -> " << target;
}

} // namespace
