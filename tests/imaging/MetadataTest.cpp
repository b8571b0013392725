// Metadata reading is checked against exiftool's reading of the same corpus
// files; metadata writing is checked by reading the written files back with
// exiftool, with Qt's decoders and with our own reader.
#include "imaging/Metadata.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <thread>

namespace {

using qrv::MetadataTarget;

// exiftool.json of the exif corpus folder, keyed by path relative to that folder.
const QHash<QString, QJsonObject>& oracle()
{
    // The table is built once, on first call, by the lambda; C++ makes that initialisation run
    // exactly once even if several threads call this first. A missing or unopenable file gives an
    // empty table, which the corpus test asserts against; the other tests then loop over nothing.
    static const QHash<QString, QJsonObject> table = [] {
        QHash<QString, QJsonObject> t;
        QFile file(qrvtest::corpusFile(QStringLiteral("exif/exiftool.json")));
        if (!file.open(QIODevice::ReadOnly))
            return t;
        // A file that is not a JSON array parses to an empty array, so a malformed oracle also
        // ends as an empty table rather than failing here.
        const QJsonArray all = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue& v : all) {
            const QJsonObject o = v.toObject();
            QString name = o.value(QStringLiteral("SourceFile")).toString();
            // Keys must join directly onto "exif/" in the tests, so a leading "./" is dropped,
            // e.g. "./phones/a.jpg" becomes "phones/a.jpg".
            if (name.startsWith(QLatin1String("./")))
                name.remove(0, 2);
            // insert replaces any earlier entry with the same name, so of two records for one file
            // only the last is kept.
            t.insert(name, o);
        }
        return t;
    }();
    return table;
}

// An empty group reads a top-level property such as ProfileName or DPIWidth. Otherwise the group
// is a nested map. A missing group or key gives an invalid QVariant either way, which the tests
// use to mean absent.
QVariant property(const qrv::SourceMetadata& meta, const QString& group, const QString& key)
{
    if (group.isEmpty())
        return meta.properties.value(key);
    return meta.properties.value(group).toMap().value(key);
}

// exiftool prints multi-valued numbers as "0 200"; the first is what we compare.
double firstNumber(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    return v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toDouble();
}

QString oracleText(const QJsonValue& v)
{
    // Numbers are turned into text so that they can be compared with our strings. Only trailing
    // spaces are removed; leading spaces stay and would make a comparison fail.
    QString s = v.isDouble() ? QString::number(v.toDouble()) : v.toString();
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

bool isNumber(const QVariant& v)
{
    // Only Double and Int count, so a value stored as text, a list or a LongLong fails the numeric
    // check in the corpus test.
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int;
}

void expectSameNumber(double actual, double expected)
{
    // The tolerance is relative, but it is never smaller than 1e-6 in absolute terms. An exposure
    // of 0.004 s allows 1e-6; an altitude of 3200 allows 0.0032.
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected)));
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

enum class Kind { Text, Number, FirstOfList, AbsNumber };
// One row of the table below: the exiftool key to look up, where our reader keeps the same value,
// and how the two are compared.
struct OracleField {
    const char* oracleKey;
    const char* group; // "" = top level
    const char* property;
    Kind kind;
    // Used only by the Number and AbsNumber branches, when the EXIF value in the oracle is text
    // that does not parse as a number.
    const char* xmpKey = nullptr; // the XMP copy, for values exiftool finds unusable in EXIF
};

// Two rows feed {ExifAux}/LensModel. The XMP-aux:Lens row is compared only when the oracle has no
// ExifIFD:LensModel for that file, because the test skips it in that case.
const OracleField kOracleFields[] = {
    {"IFD0:Make", "{TIFF}", "Make", Kind::Text},
    {"IFD0:Model", "{TIFF}", "Model", Kind::Text},
    {"IFD0:Software", "{TIFF}", "Software", Kind::Text},
    {"IFD0:Orientation", "{TIFF}", "Orientation", Kind::Number},
    {"ExifIFD:ExposureTime", "{Exif}", "ExposureTime", Kind::Number},
    {"ExifIFD:FNumber", "{Exif}", "FNumber", Kind::Number},
    {"ExifIFD:FocalLength", "{Exif}", "FocalLength", Kind::Number},
    {"ExifIFD:ISO", "{Exif}", "ISOSpeedRatings", Kind::FirstOfList},
    {"ExifIFD:DateTimeOriginal", "{Exif}", "DateTimeOriginal", Kind::Text},
    {"ExifIFD:Flash", "{Exif}", "Flash", Kind::Number},
    {"ExifIFD:MeteringMode", "{Exif}", "MeteringMode", Kind::Number},
    {"ExifIFD:LensModel", "{ExifAux}", "LensModel", Kind::Text},
    {"XMP-aux:Lens", "{ExifAux}", "LensModel", Kind::Text},
    {"GPS:GPSLatitude", "{GPS}", "Latitude", Kind::AbsNumber, "XMP-exif:GPSLatitude"},
    {"GPS:GPSLongitude", "{GPS}", "Longitude", Kind::AbsNumber, "XMP-exif:GPSLongitude"},
    {"GPS:GPSLatitudeRef", "{GPS}", "LatitudeRef", Kind::Text},
    {"GPS:GPSAltitude", "{GPS}", "Altitude", Kind::Number},
    {"IPTC:ObjectName", "{IPTC}", "ObjectName", Kind::Text},
    {"ICC_Profile:ProfileDescription", "", "ProfileName", Kind::Text},
};

// Every file of the exif corpus, every field above that exiftool found: our
// reader must find the same value.
TEST(MetadataRead, AgreesWithExiftoolOnTheCameraCorpus)
{
    QRV_REQUIRE_CORPUS();
    // ASSERT stops the test here, so an absent oracle shows up as one clear failure instead of a
    // vacuous pass.
    ASSERT_FALSE(oracle().isEmpty()) << "exif/exiftool.json missing";
    int compared = 0;
    // QHash order is arbitrary; the test compares each file on its own, so order does not matter.
    for (auto it = oracle().cbegin(); it != oracle().cend(); ++it) {
        const QString& name = it.key();
        const QJsonObject& expected = it.value();
        SCOPED_TRACE(name.toStdString());
        const auto meta = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/") + name));
        // Every file that exiftool described must open, and must yield a packet, even if it
        // carries few tags.
        ASSERT_TRUE(meta.has_value());
        ASSERT_TRUE(meta->packet);
        for (const OracleField& f : kOracleFields) {
            const QJsonValue want = expected.value(QLatin1String(f.oracleKey));
            // Fields that exiftool did not report are skipped before counting. Extra values in our
            // reader are never checked.
            if (want.isUndefined())
                continue;
            // The camera-specific lens tag is only a fallback when the standard one exists.
            if (QLatin1String(f.oracleKey) == QLatin1String("XMP-aux:Lens") &&
                expected.contains(QLatin1String("ExifIFD:LensModel")))
                continue;
            SCOPED_TRACE(f.oracleKey);
            // A missing group or key arrives here as an invalid QVariant, which fails the typed
            // checks below.
            const QVariant got = property(*meta, QLatin1String(f.group), QLatin1String(f.property));
            switch (f.kind) {
            case Kind::Text:
                // Example: Software written as "1.00" reaches the oracle as the number 1; our text
                // "1.00" becomes 1.0 and matches.
                if (want.isDouble()) { // exiftool's JSON turns "1.00" into 1
                    expectSameNumber(got.toString().toDouble(), want.toDouble());
                    break;
                }
                // The break leaves only the switch, so this case is still counted as compared even
                // though nothing was checked.
                if (oracleText(want).isEmpty())
                    break; // an empty string is "absent" for us
                // The values are compared as std::string so that gtest prints both texts on
                // failure.
                EXPECT_EQ(got.toString().toStdString(), oracleText(want).toStdString());
                break;
            case Kind::Number:
            case Kind::AbsNumber:
                // The comma operator first parses the first token into numeric and then tests
                // !numeric. For example, "undef" enters this branch, while a string such as "0
                // 200" parses its "0" and falls through to the numeric compare.
                if (bool numeric = false;
                    want.isString() &&
                    (want.toString().split(QLatin1Char(' ')).value(0).toDouble(&numeric), !numeric)) {
                    // exiftool could not make a number of it ("undef" for 0/0). We read
                    // 0/0 seconds of a coordinate as "none given"; the XMP copy agrees.
                    const QJsonValue xmp = f.xmpKey ? expected.value(QLatin1String(f.xmpKey)) : QJsonValue();
                    // When an XMP copy exists and is numeric, our value must equal it. Without
                    // one, our reader must report nothing at all for the field.
                    if (xmp.isDouble())
                        expectSameNumber(got.toDouble(), xmp.toDouble());
                    else
                        EXPECT_FALSE(got.isValid()) << got.toDouble();
                    break;
                }
                // ASSERT ends the whole test at the first non-numeric value, not just this field.
                // The streamed type name says what came back instead.
                ASSERT_TRUE(isNumber(got)) << got.typeName();
                // AbsNumber drops the sign on both sides, so -122.4 against 122.4 passes. The
                // hemisphere is checked separately through the LatitudeRef row.
                expectSameNumber(f.kind == Kind::AbsNumber ? std::fabs(got.toDouble()) : got.toDouble(),
                                 f.kind == Kind::AbsNumber ? std::fabs(firstNumber(want)) : firstNumber(want));
                break;
            case Kind::FirstOfList: {
                // ISO must come back as a list even when it holds a single value, and its first
                // element must be an Int, not a Double.
                ASSERT_EQ(got.typeId(), QMetaType::QVariantList);
                const QVariantList list = got.toList();
                ASSERT_FALSE(list.isEmpty());
                EXPECT_EQ(list.first().typeId(), QMetaType::Int);
                expectSameNumber(list.first().toDouble(), firstNumber(want));
                break;
            }
            }
            // Only the two continue paths above leave a field uncounted. The empty-text and
            // unusable-number branches still add to the count.
            ++compared;
        }
    }
    // This guards against the loop quietly comparing almost nothing, for example if the oracle
    // keys stop matching the file paths.
    EXPECT_GT(compared, 500); // the corpus has well over that many of these fields
}

// Shapes and conversions of individual properties on files whose values are known.
TEST(MetadataRead, ConvertsValueShapes)
{
    QRV_REQUIRE_CORPUS();
    const auto iphone = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/phones/iphone_hdr_YES.jpg")));
    ASSERT_TRUE(iphone.has_value());
    const QVariantMap exif = iphone->properties.value(QStringLiteral("{Exif}")).toMap();
    // Version tags come back as lists of small ints rather than as text.
    EXPECT_EQ(exif.value(QStringLiteral("ExifVersion")).toList(), (QVariantList{2, 2, 1}));
    EXPECT_EQ(exif.value(QStringLiteral("FlashPixVersion")).toList(), (QVariantList{1, 0}));
    // A single ISO value is still a one-element list, which matches the FirstOfList handling
    // above.
    EXPECT_EQ(exif.value(QStringLiteral("ISOSpeedRatings")).toList(), (QVariantList{32}));
    EXPECT_EQ(exif.value(QStringLiteral("SubjectArea")).toList(), (QVariantList{1754, 1356, 612, 607}));
    EXPECT_EQ(exif.value(QStringLiteral("LensSpecification")).toList(), (QVariantList{4.15, 4.15, 2.2, 2.2}));
    EXPECT_EQ(exif.value(QStringLiteral("LensMake")).toString(), QStringLiteral("Apple"));
    const QVariantMap gps = iphone->properties.value(QStringLiteral("{GPS}")).toMap();
    EXPECT_EQ(gps.value(QStringLiteral("TimeStamp")).toString(), QStringLiteral("18:12:23.06"));
    EXPECT_EQ(gps.value(QStringLiteral("DateStamp")).toString(), QStringLiteral("2015:04:10"));
    EXPECT_EQ(gps.value(QStringLiteral("LongitudeRef")).toString(), QStringLiteral("W"));
    // 31469/149 is about 211.2013. The 1e-9 tolerance means the rational must be divided in double
    // precision, not rounded.
    EXPECT_NEAR(gps.value(QStringLiteral("ImgDirection")).toDouble(), 31469.0 / 149.0, 1e-9);
    // The altitude reference must be an Int, not a byte array or a one-element list.
    EXPECT_EQ(gps.value(QStringLiteral("AltitudeRef")).typeId(), QMetaType::Int);
    const QVariantMap aux = iphone->properties.value(QStringLiteral("{ExifAux}")).toMap();
    // The same four values also appear under {ExifAux} as LensInfo.
    EXPECT_EQ(aux.value(QStringLiteral("LensInfo")).toList(), (QVariantList{4.15, 4.15, 2.2, 2.2}));
    // The resolution is a top-level property, so it is read without a group.
    EXPECT_DOUBLE_EQ(iphone->properties.value(QStringLiteral("DPIWidth")).toDouble(), 72.0);

    const auto gpsFile = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/exiftool-t/GPS.jpg")));
    ASSERT_TRUE(gpsFile.has_value());
    const QVariantMap gps2 = gpsFile->properties.value(QStringLiteral("{GPS}")).toMap();
    // A four-byte version is also read as a list of ints.
    EXPECT_EQ(gps2.value(QStringLiteral("Version")).toList(), (QVariantList{2, 0, 0, 0}));
    EXPECT_EQ(gps2.value(QStringLiteral("TimeStamp")).toString(), QStringLiteral("14:58:24"));
    EXPECT_EQ(gps2.value(QStringLiteral("MapDatum")).toString(), QStringLiteral("WGS84"));
    // Degrees and minutes are folded into decimal degrees: 1 + 54.85/60 = 1.914166…
    EXPECT_NEAR(gps2.value(QStringLiteral("Longitude")).toDouble(), 1.0 + 54.85 / 60.0, 1e-9);

    // XMP-only auxiliary data (no EXIF lens tags in this file).
    const auto canon7d = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/cameras/mei/Canon EOS 7D.jpg")));
    ASSERT_TRUE(canon7d.has_value());
    const QVariantMap aux7d = canon7d->properties.value(QStringLiteral("{ExifAux}")).toMap();
    EXPECT_EQ(aux7d.value(QStringLiteral("LensModel")).toString(), QStringLiteral("EF24-70mm f/2.8L USM"));
    // A four-part lens range in which some parts are 0/0 keeps only the parts that were given, so
    // two values remain here.
    EXPECT_EQ(aux7d.value(QStringLiteral("LensInfo")).toList(), (QVariantList{24.0, 70.0})); // 0/0 parts skipped

    // IPTC from a Photoshop file.
    const auto blue = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/xmp/BlueSquare.jpg")));
    ASSERT_TRUE(blue.has_value());
    const QVariantMap iptc = blue->properties.value(QStringLiteral("{IPTC}")).toMap();
    // Repeated IPTC keywords become a string list, and their order is kept.
    EXPECT_EQ(iptc.value(QStringLiteral("Keywords")).toList(),
              (QVariantList{QStringLiteral("XMP"), QStringLiteral("Blue Square"), QStringLiteral("test file"),
                            QStringLiteral("Photoshop"), QStringLiteral(".jpg")}));
    // The raw profile bytes are kept, and the profile's description is exposed separately as the
    // top-level ProfileName.
    EXPECT_FALSE(blue->iccProfile.isEmpty());
    EXPECT_EQ(blue->properties.value(QStringLiteral("ProfileName")).toString(), QStringLiteral("sRGB IEC61966-2.1"));
}

// Lens names that only the maker notes know, named through Exiv2's tables.
TEST(MetadataRead, LensNameFromMakerNotes)
{
    QRV_REQUIRE_CORPUS();
    // Each case pairs a corpus file with the lens name expected under {ExifAux}/LensModel.
    struct Case {
        const char* file;
        const char* lens; // nullptr: no name should be offered
    };
    const Case cases[] = {
        {"exif/exiftool-t/Canon1DmkIII.jpg", "EF16-35mm f/2.8L II USM"},
        {"exif/exiftool-t/NikonD70.jpg", "Nikon AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED"},
        {"exif/cameras/mei/Olympus PEN E-P3.jpg", "OLYMPUS M.17mm F1.8"},
        {"exif/exiftool-t/Canon.jpg", nullptr},                 // lens type 65535: unknown
        {"exif/cameras/ianare-hdr/canon_hdr_YES.jpg", nullptr}, // the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto meta = qrv::readMetadata(qrvtest::corpusFile(QLatin1String(c.file)));
        ASSERT_TRUE(meta.has_value());
        // The maker-note name must land in the same property that the standard EXIF lens tag uses.
        const QVariant lens = property(*meta, QStringLiteral("{ExifAux}"), QStringLiteral("LensModel"));
        // A null lens means the property must be missing entirely, not set to an empty string.
        if (c.lens)
            EXPECT_EQ(lens.toString(), QLatin1String(c.lens));
        else
            EXPECT_FALSE(lens.isValid()) << lens.toString().toStdString();
    }
}

// Orientation 0..8 sets (0 = no tag), EXIF and XMP, JPEG, TIFF and PNG.
TEST(MetadataRead, OrientationOfTheOrientationSets)
{
    QRV_REQUIRE_CORPUS();
    int checked = 0;
    // Only the oracle entries under the orientation sets are used. Every other corpus file is
    // skipped.
    for (auto it = oracle().cbegin(); it != oracle().cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("orientation/")))
            continue;
        SCOPED_TRACE(it.key().toStdString());
        // The default of 1 is what orientationOf must give when neither tag is present.
        int expected = 1;
        // XMP is checked first and IFD0 second, so when a file has both, the IFD0 value wins
        // because it is assigned last.
        for (const char* key : {"XMP-tiff:Orientation", "IFD0:Orientation"})
            if (it.value().contains(QLatin1String(key)))
                expected = it.value().value(QLatin1String(key)).toInt();
        // Orientation 0, a non-numeric value (toInt gives 0) or anything above 8 is expected to
        // read as 1.
        if (expected < 1 || expected > 8)
            expected = 1;
        const auto meta = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/") + it.key()));
        ASSERT_TRUE(meta.has_value());
        EXPECT_EQ(qrv::orientationOf(*meta), expected);
        ++checked;
    }
    // This makes sure that the orientation sets were actually found in the oracle.
    EXPECT_GE(checked, 50);
}

TEST(MetadataRead, ImageWithoutMetadataHasNoGroups)
{
    // This test builds its own file and does not need the corpus.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Qt's PNG writer is expected to add no EXIF, IPTC or orientation data here.
    ASSERT_TRUE(image.save(path));

    const auto meta = qrv::readMetadata(path);
    // Both outcomes are accepted: no result at all, or a result with an empty packet. Only the
    // second is inspected.
    if (meta) {
        EXPECT_TRUE(meta->packet);
        // A packet is present but must report that it carries no metadata.
        EXPECT_FALSE(qrv::packetHasMetadata(meta->packet.get()));
        for (const char* group : {"{TIFF}", "{Exif}", "{ExifAux}", "{GPS}", "{IPTC}", "Orientation"})
            EXPECT_FALSE(meta->properties.contains(QLatin1String(group))) << group;
        EXPECT_EQ(qrv::orientationOf(*meta), 1);
    }
}

TEST(MetadataRead, UnreadablePathsGiveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile garbage(dir.filePath(QStringLiteral("garbage.jpg")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The explicit length of 20 is needed because the literal contains NUL bytes, and a plain
    // char-pointer constructor would stop at the first one. The 100 filler bytes follow it.
    garbage.write(QByteArray("\xff\xd8\xff\xe1\x00\x10"
                             "Exif\0\0MM\0*\0\0\0\x08",
                             20) +
                  QByteArray(100, '\x7f'));
    garbage.close();

    // A missing file, a directory, an empty path, "-" and a URL must all yield no result, rather
    // than an error value or a crash.
    const QString paths[] = {dir.filePath(QStringLiteral("missing.jpg")), dir.path(), QString(), QStringLiteral("-"),
                             QStringLiteral("http://localhost:1/x.jpg")};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(qrv::readMetadata(p).has_value());
    }
    // Whether the header alone is enough to open the file is left open. If a result comes back,
    // the filler must not have been parsed into TIFF tags.
    const auto meta = qrv::readMetadata(garbage.fileName()); // may or may not open; must not crash
    if (meta) {
        EXPECT_FALSE(meta->properties.contains(QStringLiteral("{TIFF}")));
    }
    // Reading from memory has the same contract: empty input and 64 zero bytes both give no
    // result.
    EXPECT_FALSE(qrv::readMetadataFromData(QByteArray()).has_value());
    EXPECT_FALSE(qrv::readMetadataFromData(QByteArray(64, '\0')).has_value());
}

// Truncated, corrupt and fuzzed files: the reader returns, whatever it returns.
TEST(MetadataRead, SurvivesTheBadCorpus)
{
    QRV_REQUIRE_CORPUS();
    const QString badDir = qrvtest::corpusFile(QStringLiteral("bad"));
    if (!QFileInfo(badDir).isDir())
        GTEST_SKIP() << "no bad/ folder in the corpus";
    int files = 0;
    QDirIterator it(badDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Files over 50 MB (52,428,800 bytes) are skipped to keep the run short. They are not
        // counted in files.
        if (QFileInfo(path).size() > 50 * 1024 * 1024)
            continue;
        SCOPED_TRACE(path.toStdString());
        const auto meta = qrv::readMetadata(path);
        if (meta) {
            // Any result that comes back must still carry a packet, and orientationOf must cope
            // with whatever was parsed.
            EXPECT_TRUE(meta->packet);
            (void)qrv::orientationOf(*meta);
        }
        // The same bytes from memory, and with the tail cut off.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // The same bytes are read from memory, and then only their first half, e.g. 1001 bytes
            // gives left(500). The results are ignored; only returning counts.
            const QByteArray bytes = file.readAll();
            (void)qrv::readMetadataFromData(bytes);
            (void)qrv::readMetadataFromData(bytes.left(bytes.size() / 2));
        }
        ++files;
    }
    // More than 50 files confirms that the folder really held the bad corpus.
    EXPECT_GT(files, 50);
}

// Corpus files read from several threads at once give what one thread gives.
TEST(MetadataRead, ConcurrentReadsAgree)
{
    QRV_REQUIRE_CORPUS();
    QStringList files;
    // The first 24 oracle entries in QHash order are used. Fewer are used if the oracle is
    // smaller.
    for (auto it = oracle().cbegin(); it != oracle().cend() && files.size() < 24; ++it)
        files << qrvtest::corpusFile(QStringLiteral("exif/") + it.key());
    QList<QVariantMap> expected;
    for (const QString& f : files) {
        const auto meta = qrv::readMetadata(f);
        // A failed read is recorded as an empty map, so a read that fails in both runs still
        // compares equal.
        expected << (meta ? meta->properties : QVariantMap());
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<QVariantMap>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own results[t]. files is only read while the threads
        // run, so the threads share no writes.
        threads.emplace_back([&, t] {
            for (int i = 0; i < files.size(); ++i) {
                // The t*5 offset staggers the threads so they work on different files at the same
                // moment. For example, thread 2 starts at file 10 of 24 and wraps round to file 9.
                const QString& f = files.at((i + t * 5) % files.size());
                const auto meta = qrv::readMetadata(f);
                results[t].push_back(meta ? meta->properties : QVariantMap());
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // The same index formula maps each thread's i-th result back to the single-threaded reading of
    // that file.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(results[t][i], expected.at((i + t * 5) % files.size()))
                << files.at((i + t * 5) % files.size()).toStdString();
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

const QSize kImageSize(40, 30);

// This gives the Qt format name for each target; it is also used as the file suffix and in test
// names. An unlisted value gives an empty name.
QByteArray formatName(MetadataTarget target)
{
    switch (target) {
    case MetadataTarget::Jpeg:
        return "jpeg";
    case MetadataTarget::Png:
        return "png";
    case MetadataTarget::Tiff:
        return "tiff";
    }
    return {};
}

// This encodes a 40×30 white image with a red 20×15 top-left quarter. An empty result means this
// Qt build cannot write the format, and callers skip on that.
QByteArray encodeTestImage(MetadataTarget target)
{
    QImage image(kImageSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.fillRect(QRect(0, 0, 20, 15), Qt::red);
    // Painting is ended before the image is handed to the writer.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer writes into bytes through the buffer, so no file is involved.
    QImageWriter writer(&buffer, formatName(target));
    if (!writer.write(image))
        return {};
    return bytes;
}

// The file is always named out.<format> in dir, so a second call in the same directory overwrites
// the first. An empty path means the open failed or the write was short.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, MetadataTarget target)
{
    const QString path = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(formatName(target)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

struct EmbedCase {
    const char* source; // relative to the exif corpus folder
    MetadataTarget target;
};

// This builds a gtest case name from the source's base name and the target, e.g. "pc260001.tif"
// with Tiff gives "pc260001_tiff". completeBaseName drops only the last suffix.
std::string caseName(const testing::TestParamInfo<EmbedCase>& info)
{
    QString name = QFileInfo(QLatin1String(info.param.source)).completeBaseName() + QLatin1Char('_') +
                   QString::fromLatin1(formatName(info.param.target));
    // gtest names may hold only letters, digits and underscores, so "Canon EOS 7D" would become
    // "Canon_EOS_7D". Two cases that differ only in such characters would clash.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return name.toStdString();
}

// The fixture only carries the EmbedCase parameter; it has no setup of its own.
class MetadataEmbed : public testing::TestWithParam<EmbedCase> {};

// A camera file's metadata written into a freshly encoded image: descriptive
// tags survive, orientation and pixel size are updated, storage tags and the
// thumbnail are gone, the profile is there and the image still decodes.
TEST_P(MetadataEmbed, CopiesDescriptiveMetadataOnly)
{
    QRV_REQUIRE_CORPUS();
    const EmbedCase& c = GetParam();
    const QByteArray original = encodeTestImage(c.target);
    // The skip message names the format that this Qt build could not encode.
    if (original.isEmpty())
        GTEST_SKIP() << "Qt cannot write " << formatName(c.target).constData() << " here";

    const auto source = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/") + QLatin1String(c.source)));
    ASSERT_TRUE(source.has_value());
    // The oracle record for the source is the reference for the tag values expected after writing.
    const QJsonObject want = oracle().value(QLatin1String(c.source));
    ASSERT_FALSE(want.isEmpty());

    // The source's own profile when it has one, Display P3 otherwise.
    const QByteArray icc =
        source->iccProfile.isEmpty() ? QColorSpace(QColorSpace::DisplayP3).iccProfile() : source->iccProfile;
    ASSERT_FALSE(icc.isEmpty());

    QByteArray bytes = original;
    qrv::MetadataEdits edits;
    // The pixel size 123×45 deliberately differs from the real 40×30 image. That way the EXIF
    // dimensions checked below can only have come from these edits.
    edits.resetOrientation = true;
    edits.pixelWidth = 123;
    edits.pixelHeight = 45;
    // embedMetadata rewrites bytes in place. The next line confirms that it really changed them.
    ASSERT_TRUE(qrv::embedMetadata(&bytes, c.target, source->packet.get(), icc, edits));
    EXPECT_NE(bytes, original);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeTemp(dir, bytes, c.target);
    ASSERT_FALSE(path.isEmpty());
    const QJsonObject got = qrvtest::exiftool(path);
    ASSERT_FALSE(got.isEmpty());

    // Each tag is compared as the same JSON value exiftool gave for the source, and only where the
    // source had that tag.
    for (const char* key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime",
                            "ExifIFD:ISO", "ExifIFD:FNumber", "GPS:GPSLatitude", "IPTC:ObjectName"}) {
        SCOPED_TRACE(key);
        if (want.contains(QLatin1String(key))) {
            EXPECT_EQ(got.value(QLatin1String(key)), want.value(QLatin1String(key)));
        }
    }
    // The orientation is reset to 1 even for the source marked "orientation 6" in the case list.
    EXPECT_EQ(got.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    // When the source also carried an XMP orientation, that copy must be reset too, or readers
    // that prefer XMP would still rotate the image.
    if (want.contains(QStringLiteral("XMP-tiff:Orientation"))) {
        EXPECT_EQ(got.value(QStringLiteral("XMP-tiff:Orientation")).toInt(), 1);
    }
    // The EXIF pixel dimensions must match the edits, not the source and not the encoded image.
    EXPECT_EQ(got.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), 123);
    EXPECT_EQ(got.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), 45);

    // No thumbnail, no other IFDs, no copied storage tags, no stale XMP layout.
    for (auto it = got.constBegin(); it != got.constEnd(); ++it) {
        const QString& key = it.key();
        EXPECT_FALSE(key.startsWith(QLatin1String("IFD1:")) || key.startsWith(QLatin1String("SubIFD")) ||
                     key.endsWith(QLatin1String(":ThumbnailImage")) ||
                     key.endsWith(QLatin1String(":ThumbnailOffset")) ||
                     key.startsWith(QLatin1String("XMP-tiff:ImageWidth")) ||
                     key.startsWith(QLatin1String("XMP-tiff:BitsPerSample")))
            << key.toStdString();
    }
    // For TIFF output, IFD0 is the encoder's own image directory, so it keeps the real 40×30 size
    // rather than the 123×45 edits.
    if (c.target == MetadataTarget::Tiff) {
        // The encoder's own structure stays in charge.
        EXPECT_EQ(got.value(QStringLiteral("IFD0:ImageWidth")).toInt(), kImageSize.width());
        EXPECT_EQ(got.value(QStringLiteral("IFD0:ImageHeight")).toInt(), kImageSize.height());
    } else {
        // In JPEG and PNG output, none of the source's image-storage tags may reappear in IFD0.
        for (const char* key : {"IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:StripOffsets", "IFD0:BitsPerSample",
                                "IFD0:Compression", "IFD0:PhotometricInterpretation", "IFD0:RowsPerStrip",
                                "IFD0:PlanarConfiguration", "IFD0:SamplesPerPixel"})
            EXPECT_FALSE(got.contains(QLatin1String(key))) << key;
        // Chroma siting describes the new JPEG (centred), whatever the source said.
        if (c.target == MetadataTarget::Jpeg) {
            // For JPEG output the value must be 1 whatever the source carried. For PNG output the
            // tag must be absent altogether.
            EXPECT_EQ(got.value(QStringLiteral("IFD0:YCbCrPositioning")).toInt(), 1);
        } else {
            EXPECT_FALSE(got.contains(QStringLiteral("IFD0:YCbCrPositioning")));
        }
    }

    // The profile went in, in a form Qt's decoders accept.
    EXPECT_EQ(got.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(), qrv::iccProfileDescription(icc));
    QImage decoded;
    // Qt must still decode the file after embedding, at the original size and with a usable colour
    // space taken from the embedded profile.
    ASSERT_TRUE(decoded.loadFromData(bytes, formatName(c.target).constData()));
    EXPECT_EQ(decoded.size(), kImageSize);
    EXPECT_TRUE(decoded.colorSpace().isValid());

    // And our own reader finds it all again.
    const auto back = qrv::readMetadataFromData(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(qrv::orientationOf(*back), 1);
    EXPECT_EQ(property(*back, QStringLiteral("{TIFF}"), QStringLiteral("Make")),
              property(*source, QStringLiteral("{TIFF}"), QStringLiteral("Make")));
    EXPECT_EQ(property(*back, QStringLiteral("{Exif}"), QStringLiteral("PixelXDimension")).toInt(), 123);
    EXPECT_EQ(back->iccProfile, icc);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MetadataEmbed,
    testing::ValuesIn(std::vector<EmbedCase>{
        {"cameras/ianare-hdr/canon_hdr_YES.jpg", MetadataTarget::Jpeg}, // orientation 6, maker notes
        {"cameras/ianare-hdr/canon_hdr_YES.jpg", MetadataTarget::Png},
        {"cameras/ianare-hdr/canon_hdr_YES.jpg", MetadataTarget::Tiff},
        {"cameras/ianare/Canon_DIGITAL_IXUS_400.jpg", MetadataTarget::Jpeg}, // XMP orientation and layout
        {"cameras/ianare/Canon_DIGITAL_IXUS_400.jpg", MetadataTarget::Png},
        {"cameras/ianare/Canon_DIGITAL_IXUS_400.jpg", MetadataTarget::Tiff},
        {"phones/iphone_hdr_YES.jpg", MetadataTarget::Jpeg}, // GPS, lens
        {"phones/iphone_hdr_YES.jpg", MetadataTarget::Png},
        {"cameras/ianare/Canon_40D.jpg", MetadataTarget::Tiff}, // its own ICC profile
        {"xmp/BlueSquare.jpg", MetadataTarget::Png},            // IPTC, XMP, ICC, thumbnail
        {"tiff/pc260001.tif", MetadataTarget::Jpeg},            // TIFF source: storage tags in IFD0
        {"tiff/pc260001.tif", MetadataTarget::Tiff},
    }),
    caseName);

// Every camera file's metadata goes into every target: large maker notes,
// odd byte orders and XMP included. The result decodes and reads back.
TEST(MetadataEmbedEdits, EveryCorpusPacketFitsEveryTarget)
{
    // This test loops over the whole oracle, so it depends on the camera corpus.
    QRV_REQUIRE_CORPUS();
    const MetadataTarget targets[] = {MetadataTarget::Jpeg, MetadataTarget::Png, MetadataTarget::Tiff};
    // Each target is encoded once; every case below copies those bytes before embedding into the
    // copy.
    QByteArray encoded[3];
    for (int t = 0; t < 3; ++t)
        encoded[t] = encodeTestImage(targets[t]);
    qrv::MetadataEdits edits;
    edits.resetOrientation = true;
    // The edits set the real image size here, so the read-back orientation of 1 comes only from
    // resetOrientation.
    edits.pixelWidth = kImageSize.width();
    edits.pixelHeight = kImageSize.height();
    int written = 0;
    for (auto it = oracle().cbegin(); it != oracle().cend(); ++it) {
        const auto source = qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/") + it.key()));
        // Files with no readable metadata have nothing to embed, so they are skipped.
        if (!source || !qrv::packetHasMetadata(source->packet.get()))
            continue;
        const QVariant make = property(*source, QStringLiteral("{TIFF}"), QStringLiteral("Make"));
        for (int t = 0; t < 3; ++t) {
            // A target that this Qt build could not encode is skipped for every file.
            if (encoded[t].isEmpty())
                continue;
            SCOPED_TRACE(it.key().toStdString() + " -> " + formatName(targets[t]).toStdString());
            QByteArray bytes = encoded[t];
            // The profile passed in is the source's own, possibly empty. An empty one must leave
            // the output with no profile, which the last check confirms.
            ASSERT_TRUE(qrv::embedMetadata(&bytes, targets[t], source->packet.get(), source->iccProfile, edits));
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(bytes, formatName(targets[t]).constData()));
            EXPECT_EQ(decoded.size(), kImageSize);
            const auto back = qrv::readMetadataFromData(bytes);
            ASSERT_TRUE(back.has_value());
            // An absent Make must stay absent, since two invalid QVariants compare equal.
            EXPECT_EQ(property(*back, QStringLiteral("{TIFF}"), QStringLiteral("Make")), make);
            EXPECT_EQ(qrv::orientationOf(*back), 1);
            EXPECT_EQ(back->iccProfile, source->iccProfile);
            ++written;
        }
    }
    // More than 300 file/target pairs confirms that the loop actually exercised the corpus.
    EXPECT_GT(written, 300);
}

// A JPEG segment holds at most 64 KB: an XMP packet beyond that is left out of
// JPEG files (the rest of the metadata still goes in) but kept in PNG files.
TEST(MetadataEmbedEdits, OversizedXmpIsLeftOutOfJpegOnly)
{
    // The 100,000-character description pushes the packet well past the 64 KB a JPEG segment can
    // hold. The orientation of 6 inside it shows whether the packet was written.
    const QString xmp =
        QStringLiteral(
            "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
            "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "tiff:Orientation=\"6\"><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
            "</dc:description></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
            .arg(QString(100000, QLatin1Char('a')));
    QImage tagged(8, 8, QImage::Format_RGB32);
    tagged.fill(Qt::gray);
    // Qt stores this text with the PNG, under the keyword that PNG files use for XMP, so the
    // source can be built without the corpus.
    tagged.setText(QStringLiteral("XML:com.adobe.xmp"), xmp);
    QByteArray sourceBytes;
    QBuffer buffer(&sourceBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tagged.save(&buffer, "png"));
    const auto source = qrv::readMetadataFromData(sourceBytes);
    ASSERT_TRUE(source.has_value());
    // This confirms that the reader takes orientation from XMP when there is no EXIF.
    ASSERT_EQ(qrv::orientationOf(*source), 6);

    struct Case {
        MetadataTarget target;
        int orientationAfter; // 6 while the XMP is there, 1 when it was left out
    };
    // JPEG expects 1 because the whole packet, and with it the orientation, is left out. PNG and
    // TIFF keep the packet, so they read 6.
    for (const Case& c : {Case{MetadataTarget::Jpeg, 1}, Case{MetadataTarget::Png, 6}, Case{MetadataTarget::Tiff, 6}}) {
        SCOPED_TRACE(formatName(c.target).constData());
        QByteArray bytes = encodeTestImage(c.target);
        if (bytes.isEmpty())
            continue;
        const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
        // Default edits leave orientation alone, so the 1 read back for JPEG can come only from
        // the packet being left out.
        ASSERT_TRUE(qrv::embedMetadata(&bytes, c.target, source->packet.get(), icc, qrv::MetadataEdits()));
        const auto back = qrv::readMetadataFromData(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(qrv::orientationOf(*back), c.orientationAfter);
        // The profile must go in even when the XMP packet could not.
        EXPECT_EQ(back->iccProfile, icc);
    }
}

// Without edits the source's orientation and pixel size are written as they were.
TEST(MetadataEmbedEdits, LeavesOrientationAloneUnlessAsked)
{
    QRV_REQUIRE_CORPUS();
    const auto source =
        qrv::readMetadata(qrvtest::corpusFile(QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg")));
    ASSERT_TRUE(source.has_value());
    ASSERT_EQ(qrv::orientationOf(*source), 6);
    // The source's EXIF width is kept so that it can be compared after writing. It must be
    // positive for the comparison to mean anything.
    const int sourceWidth = property(*source, QStringLiteral("{Exif}"), QStringLiteral("PixelXDimension")).toInt();
    ASSERT_GT(sourceWidth, 0);
    for (MetadataTarget target : {MetadataTarget::Jpeg, MetadataTarget::Png, MetadataTarget::Tiff}) {
        SCOPED_TRACE(formatName(target).constData());
        QByteArray bytes = encodeTestImage(target);
        if (bytes.isEmpty())
            continue;
        // An empty profile is passed, so only the packet is written. With no edits, the
        // orientation of 6 and the width must come through as they were.
        ASSERT_TRUE(qrv::embedMetadata(&bytes, target, source->packet.get(), QByteArray(), qrv::MetadataEdits()));
        const auto back = qrv::readMetadataFromData(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(qrv::orientationOf(*back), 6);
        EXPECT_EQ(property(*back, QStringLiteral("{Exif}"), QStringLiteral("PixelXDimension")).toInt(), sourceWidth);
    }
}

// No packet: only the profile is written, and no EXIF block appears from nowhere.
TEST(MetadataEmbedEdits, ProfileAloneWithoutPacket)
{
    // This test builds its own images and needs no corpus.
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    qrv::MetadataEdits edits;
    edits.resetOrientation = true;
    edits.pixelWidth = 10;
    edits.pixelHeight = 10;
    for (MetadataTarget target : {MetadataTarget::Jpeg, MetadataTarget::Png, MetadataTarget::Tiff}) {
        SCOPED_TRACE(formatName(target).constData());
        QByteArray bytes = encodeTestImage(target);
        if (bytes.isEmpty())
            continue;
        // With a null packet the edits have nothing to apply to. They must not create an {Exif}
        // group on their own.
        ASSERT_TRUE(qrv::embedMetadata(&bytes, target, nullptr, icc, edits));
        const auto back = qrv::readMetadataFromData(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->iccProfile, icc);
        EXPECT_FALSE(back->properties.contains(QStringLiteral("{Exif}")));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(bytes, formatName(target).constData()));
        // Qt's decoder must take the colour space from the embedded profile.
        EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
}

// An encoder that already embedded a profile: a given profile replaces it
// (exactly one remains), no profile given keeps it.
TEST(MetadataEmbedEdits, GivenProfileReplacesTheEncodersOwn)
{
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    QImage image(kImageSize, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The P3 colour space is attached so that writers that support it embed the encoder's own
    // profile.
    image.setColorSpace(p3);
    int checked = 0;
    for (MetadataTarget target : {MetadataTarget::Jpeg, MetadataTarget::Png, MetadataTarget::Tiff}) {
        SCOPED_TRACE(formatName(target).constData());
        QByteArray original;
        QBuffer buffer(&original);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, formatName(target)).write(image))
            continue;
        buffer.close();
        const auto before = qrv::readMetadataFromData(original);
        // A format with no encoder-embedded profile cannot test replacement, so it is skipped and
        // not counted.
        if (!before || before->iccProfile.isEmpty())
            continue; // this Qt build does not embed profiles for the format

        QByteArray kept = original;
        // An empty profile means the encoder's own profile stays as it was.
        ASSERT_TRUE(qrv::embedMetadata(&kept, target, nullptr, QByteArray(), qrv::MetadataEdits()));
        EXPECT_EQ(qrv::readMetadataFromData(kept)->iccProfile, before->iccProfile);

        QByteArray replaced = original;
        // A given profile replaces the encoder's own. The decoded colour space then shows which
        // one Qt sees.
        ASSERT_TRUE(qrv::embedMetadata(&replaced, target, nullptr, srgb, qrv::MetadataEdits()));
        EXPECT_EQ(qrv::readMetadataFromData(replaced)->iccProfile, srgb);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(replaced, formatName(target).constData()));
        EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::SRgb));
        ++checked;
    }
    // At least two formats must have reached the replacement check.
    EXPECT_GE(checked, 2); // Qt embeds profiles in JPEG and PNG at least
}

// Bytes that are not an image of the named kind are refused and left as they were.
TEST(MetadataEmbedEdits, RefusesBytesThatAreNotTheTarget)
{
    QByteArray noise(4096, '\0');
    // A fixed seed makes the noise the same on every run, so a failure can be reproduced.
    QRandomGenerator rng(1234);
    for (char& ch : noise)
        ch = char(rng.bounded(256));
    const QByteArray png = encodeTestImage(MetadataTarget::Png);
    const QByteArray jpeg = encodeTestImage(MetadataTarget::Jpeg);
    ASSERT_FALSE(png.isEmpty());
    ASSERT_FALSE(jpeg.isEmpty());
    QByteArray pngWithoutEnd = png;
    // The last 12 bytes of a PNG are its IEND chunk (length, type and CRC), so this drops exactly
    // that chunk.
    pngWithoutEnd.chop(12);

    struct Case {
        const char* what;
        QByteArray bytes;
        MetadataTarget target;
    };
    // Random bytes, the wrong format for the target, a PNG without its end chunk and a four-byte
    // JPEG header must all be refused.
    const Case cases[] = {
        {"noise as JPEG", noise, MetadataTarget::Jpeg},
        {"noise as PNG", noise, MetadataTarget::Png},
        {"noise as TIFF", noise, MetadataTarget::Tiff},
        {"PNG as JPEG", png, MetadataTarget::Jpeg},
        {"JPEG as PNG", jpeg, MetadataTarget::Png},
        {"JPEG as TIFF", jpeg, MetadataTarget::Tiff},
        {"PNG without IEND", pngWithoutEnd, MetadataTarget::Png},
        {"JPEG header only", jpeg.left(4), MetadataTarget::Jpeg},
    };
    const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    qrv::MetadataEdits edits;
    edits.resetOrientation = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.bytes;
        // Refusal must leave the caller's bytes exactly as they were, not partly rewritten.
        EXPECT_FALSE(qrv::embedMetadata(&bytes, c.target, nullptr, icc, edits));
        EXPECT_EQ(bytes, c.bytes);
    }
    // Empty input and a null byte pointer are refused as well.
    QByteArray empty;
    EXPECT_FALSE(qrv::embedMetadata(&empty, MetadataTarget::Jpeg, nullptr, icc, edits));
    EXPECT_FALSE(qrv::embedMetadata(nullptr, MetadataTarget::Jpeg, nullptr, icc, edits));

    // A malformed profile is a failure too, for every target.
    for (MetadataTarget target : {MetadataTarget::Jpeg, MetadataTarget::Png, MetadataTarget::Tiff}) {
        SCOPED_TRACE(formatName(target).constData());
        const QByteArray good = encodeTestImage(target);
        if (good.isEmpty())
            continue;
        QByteArray bytes = good;
        // Two hundred 'x' bytes are not a valid ICC profile, so every target refuses them and
        // keeps the valid image unchanged.
        EXPECT_FALSE(qrv::embedMetadata(&bytes, target, nullptr, QByteArray(200, 'x'), edits));
        EXPECT_EQ(bytes, good);
    }
}

} // namespace
