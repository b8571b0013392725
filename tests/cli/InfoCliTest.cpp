// qrv-convert info: the outline rows of the corpus camera files agree with the
// exiftool readings beside them (words from the code tables, exposure times as
// fractions), CMYK JPEGs give four histogram channels, and unreadable files
// make the command fail without hiding the others.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "library/ExifValueText.h"
#include "watermark/TagSubstitution.h"

namespace {

// exitCode stays -1 when the program fails to start, runs longer than 600000 ms, or does not exit
// normally. In that case out and err stay empty.
struct InfoRun {
    int exitCode = -1;
    QByteArray out, err;
};

InfoRun runInfo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QRV_CONVERT_BIN), QStringList{QStringLiteral("info")} + args);
    InfoRun run;
    if (!p.waitForStarted() || !p.waitForFinished(600000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// Prepends --json, checks the exit code, and parses stdout as one JSON document. It returns that
// document's top-level array, which is empty if the output was not an array.
QJsonArray runInfoJson(const QStringList& files, int expectedExit = 0)
{
    const InfoRun run = runInfo(QStringList{QStringLiteral("--json")} + files);
    EXPECT_EQ(run.exitCode, expectedExit) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.array();
}

// What a row must read, from exiftool's numeric reading (-n) of the same tag.
using Expectation = std::function<std::optional<QString>(const QJsonValue&, const QJsonObject& whole)>;

// Numbers are written in their shortest round-trip form, so 100.0 gives "100" and 0.5 gives "0.5";
// text is trimmed of surrounding spaces.
QString jsonText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString().trimmed();
}

// An expectation that returns nullopt leaves the row unchecked. One that returns an empty string
// means no row may be shown.
std::optional<QString> asText(const QJsonValue& v, const QJsonObject&)
{
    return jsonText(v);
}

// A non-numeric exiftool value is not compared for a numeric row.
std::optional<QString> asNumber(const QJsonValue& v, const QJsonObject&)
{
    if (!v.isDouble())
        return std::nullopt;
    return jsonText(v);
}

// The numeric code is turned into words through the program's own table for this label, so the row
// must show exactly those words.
Expectation asWords(const char* label)
{
    return [label](const QJsonValue& v, const QJsonObject&) -> std::optional<QString> {
        if (!v.isDouble())
            return std::nullopt;
        return qrv::metaInfoValueText(QLatin1String(label), v.toDouble());
    };
}

std::optional<QString> asFraction(const QJsonValue& v, const QJsonObject&)
{
    if (!v.isDouble())
        return std::nullopt;
    // Exposure times are compared as the fraction text that qrv::fractionValue makes from
    // exiftool's decimal.
    return qrv::fractionValue(v.toDouble());
}

// "0221" → (2,2,1), "0100" → (1,0): major, then the minor digits without a trailing zero.
std::optional<QString> asVersion(const QJsonValue& v, const QJsonObject&)
{
    // A numeric version is zero-padded to four digits, so 221 becomes "0221" and reads as (2,2,1).
    QString s = v.isDouble() ? QStringLiteral("%1").arg(int(v.toDouble()), 4, 10, QLatin1Char('0')) : v.toString();
    if (s.size() != 4 || !std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt; // not a version: the outline leaves such a value out
    // The major part loses its leading zero through toInt(), so "02" becomes "2".
    QStringList parts{QString::number(s.left(2).toInt()), s.mid(2, 1)};
    if (s[3] != QLatin1Char('0'))
        parts << s.mid(3, 1);
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// exiftool writes lists of numbers as "18 55 3.5 5.6".
std::optional<QString> asList(const QJsonValue& v, const QJsonObject&)
{
    QStringList parts;
    if (v.isDouble())
        parts << jsonText(v);
    else
        for (const QString& part : v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            parts << QString::number(part.toDouble(), 'g', QLocale::FloatingPointShortest);
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// exiftool gives the aperture as an f-number; the tag holds its APEX value.
std::optional<QString> asApex(const QJsonValue& v, const QJsonObject&)
{
    if (!v.isDouble() || v.toDouble() <= 0)
        return std::nullopt;
    return QString::number(2.0 * std::log2(v.toDouble()), 'g', QLocale::FloatingPointShortest);
}

// Resolution in dots per inch, as the tags give it in inches or centimetres.
std::optional<QString> asDpi(const QJsonValue& v, const QJsonObject& whole)
{
    const int unit = whole.value(QStringLiteral("IFD0:ResolutionUnit")).toInt(2);
    if (!v.isDouble() || (unit != 2 && unit != 3))
        return std::nullopt;
    return QString::number(v.toDouble() * (unit == 3 ? 2.54 : 1.0), 'g', QLocale::FloatingPointShortest);
}

// One checked outline row: the group and label it sits under, the exiftool key read for it, and
// how that key's value becomes the expected text.
struct RowOracle {
    const char* group;
    const char* label;
    const char* exiftoolKey;
    Expectation expected;
    bool numeric; // compare as numbers, allowing for rounding in exiftool's decimal text
};

// The table is built once, on the first call, and shared by every later call.
const std::vector<RowOracle>& rowOracles()
{
    static const std::vector<RowOracle> rows = {
        {"General", "Depth", "File:BitsPerSample", asNumber, true},
        {"General", "Pixel Width", "File:ImageWidth", asNumber, true},
        {"General", "Pixel Height", "File:ImageHeight", asNumber, true},
        {"General", "DPI Width", "IFD0:XResolution", asDpi, true},
        {"General", "DPI Height", "IFD0:YResolution", asDpi, true},
        {"Exif", "Color Space", "ExifIFD:ColorSpace", asWords("Color Space"), false},
        {"Exif", "Contrast", "ExifIFD:Contrast", asWords("Contrast"), false},
        {"Exif", "Date Time Digitized", "ExifIFD:CreateDate", asText, false},
        {"Exif", "Date Time Original", "ExifIFD:DateTimeOriginal", asText, false},
        {"Exif", "Digital Zoom Ratio", "ExifIFD:DigitalZoomRatio", asNumber, true},
        {"Exif", "Exif Version", "ExifIFD:ExifVersion", asVersion, false},
        {"Exif", "Exposure Bias Value", "ExifIFD:ExposureCompensation", asNumber, true},
        {"Exif", "Exposure Mode", "ExifIFD:ExposureMode", asWords("Exposure Mode"), false},
        {"Exif", "Exposure Program", "ExifIFD:ExposureProgram", asNumber, true},
        {"Exif", "Exposure Time", "ExifIFD:ExposureTime", asFraction, false},
        {"Exif", "File Source", "ExifIFD:FileSource", asNumber, true},
        {"Exif", "Flash", "ExifIFD:Flash", asWords("Flash"), false},
        {"Exif", "FlashPix Version", "ExifIFD:FlashpixVersion", asVersion, false},
        {"Exif", "F-Number", "ExifIFD:FNumber", asNumber, true},
        {"Exif", "Focal Length", "ExifIFD:FocalLength", asNumber, true},
        {"Exif", "Focal Length in 35mm Film", "ExifIFD:FocalLengthIn35mmFormat", asNumber, true},
        {"Exif", "Gain Control", "ExifIFD:GainControl", asWords("Gain Control"), false},
        {"Exif", "ISO Speed Ratings", "ExifIFD:ISO", asList, false},
        {"Exif", "Light Source", "ExifIFD:LightSource", asNumber, true},
        {"Exif", "Max Aperture Value", "ExifIFD:MaxApertureValue", asApex, true},
        {"Exif", "Metering Mode", "ExifIFD:MeteringMode", asWords("Metering Mode"), false},
        {"Exif", "Pixel X Dimension", "ExifIFD:ExifImageWidth", asNumber, true},
        {"Exif", "Pixel Y Dimension", "ExifIFD:ExifImageHeight", asNumber, true},
        {"Exif", "Saturation", "ExifIFD:Saturation", asWords("Saturation"), false},
        {"Exif", "Scene Capture Type", "ExifIFD:SceneCaptureType", asWords("Scene Capture Type"), false},
        {"Exif", "Sensing Method", "ExifIFD:SensingMethod", asWords("Sensing Method"), false},
        {"Exif", "Sharpness", "ExifIFD:Sharpness", asWords("Sharpness"), false},
        {"Exif", "White Balance", "ExifIFD:WhiteBalance", asWords("White Balance"), false},
        {"Exif", "Lens Model", "ExifIFD:LensModel", asText, false},
        {"Exif", "Lens Info", "ExifIFD:LensInfo", asList, false},
        {"Tiff", "Make", "IFD0:Make", asText, false},
        {"Tiff", "Model", "IFD0:Model", asText, false},
        {"Tiff", "Software", "IFD0:Software", asText, false},
    };
    return rows;
}

// The tolerance is relative, 1e-6·|b|, but never below 1e-6. Text that does not parse as a number
// on either side never matches.
bool sameNumber(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB && std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(y));
}

// Takes the first group with the given title, then the first row in it with the label. It returns
// an empty string with found false when either is missing.
QString rowValue(const QJsonObject& entry, const QString& group, const QString& label, bool* found)
{
    *found = false;
    for (const QJsonValue& g : entry.value(QStringLiteral("outline")).toArray()) {
        if (g[QStringLiteral("title")].toString() != group)
            continue;
        for (const QJsonValue& row : g[QStringLiteral("rows")].toArray())
            if (row[QStringLiteral("title")].toString() == label) {
                *found = true;
                return row[QStringLiteral("value")].toString();
            }
    }
    return {};
}

// The oracle keeps only exiftool entries from the cameras, phones, exiftool-t and tiff folders.
// Each is keyed by the corpus path built by dropping the leading "./", which is the form the info
// command echoes back in "file".
TEST(InfoCli, CameraFileRowsAgreeWithExiftool)
{
    QRV_REQUIRE_CORPUS();
    QFile oracleFile(qrvtest::corpusFile(QStringLiteral("exif/exiftool.json")));
    ASSERT_TRUE(oracleFile.open(QIODevice::ReadOnly)) << "exif/exiftool.json missing";
    QHash<QString, QJsonObject> oracle;
    for (const QJsonValue& v : QJsonDocument::fromJson(oracleFile.readAll()).array()) {
        const QString source = v[QStringLiteral("SourceFile")].toString();
        if (source.startsWith(QLatin1String("./cameras/")) || source.startsWith(QLatin1String("./phones/")) ||
            source.startsWith(QLatin1String("./exiftool-t/")) || source.startsWith(QLatin1String("./tiff/")))
            oracle.insert(qrvtest::corpusFile(QStringLiteral("exif/") + source.mid(2)), v.toObject());
    }
    // At least 51 files must be found, so a mostly missing corpus fails instead of passing with
    // little to check.
    ASSERT_GT(oracle.size(), 50);

    const QStringList files = oracle.keys();
    // All files go to a single info run, and each output entry is matched to its oracle entry by
    // its "file" field, not by position.
    const QJsonArray shown = runInfoJson(files);
    ASSERT_EQ(shown.size(), files.size());

    int compared = 0;
    for (const QJsonValue& value : shown) {
        const QJsonObject entry = value.toObject();
        const QString file = entry.value(QStringLiteral("file")).toString();
        const QJsonObject tags = oracle.value(file);
        ASSERT_FALSE(tags.isEmpty()) << file.toStdString();
        for (const RowOracle& row : rowOracles()) {
            bool found = false;
            const QString actual = rowValue(entry, QLatin1String(row.group), QLatin1String(row.label), &found);
            const QJsonValue tag = tags.value(QLatin1String(row.exiftoolKey));
            // When exiftool has no such tag, Exif rows other than the Lens ones must not appear.
            // General and Tiff rows are not checked in that case.
            if (tag.isUndefined()) {
                // The outline shows only what the file holds (Lens rows may come from XMP or maker notes).
                if (QLatin1String(row.group) == QLatin1String("Exif") &&
                    !QString::fromLatin1(row.label).startsWith(QLatin1String("Lens"))) {
                    EXPECT_FALSE(found) << file.toStdString() << ": " << row.label << " = " << actual.toStdString();
                }
                continue;
            }
            const std::optional<QString> expected = row.expected(tag, tags);
            if (!expected)
                continue;
            if (expected->isEmpty()) { // an empty tag gives no row
                EXPECT_FALSE(found) << file.toStdString() << ": " << row.label << " = " << actual.toStdString();
                continue;
            }
            EXPECT_TRUE(found) << file.toStdString() << ": no row " << row.label;
            if (!found)
                continue;
            ++compared;
            bool expectedIsNumber = false;
            expected->toDouble(&expectedIsNumber);
            // exiftool also writes number-like text ("1.00") as a number.
            if (row.numeric || (tag.isDouble() && expectedIsNumber))
                EXPECT_TRUE(sameNumber(actual, *expected))
                    << file.toStdString() << ": " << row.label << " = " << actual.toStdString() << ", exiftool "
                    << expected->toStdString();
            else
                EXPECT_EQ(actual, *expected) << file.toStdString() << ": " << row.label;
        }
    }
    // More than 1000 rows must actually be compared, so a run that skips most rows cannot pass.
    // The count is also written to the test report.
    EXPECT_GT(compared, 1000);
    RecordProperty("rows_compared", compared);
}

// A CMYK JPEG must give four channels named cyan, magenta, yellow and black in that order. Each
// channel has 256 bins whose counts add up to the picture's pixel count.
TEST(InfoCli, CmykJpegHasFourChannelsOfItsInkSamples)
{
    QRV_REQUIRE_CORPUS();
    const QString path = qrvtest::corpusFile(QStringLiteral("formats/jpeg/pil_sample_cmyk.jpg"));
    const QJsonArray shown = runInfoJson({path});
    ASSERT_EQ(shown.size(), 1);
    const QJsonObject histogram = shown[0][QStringLiteral("histogram")].toObject();
    EXPECT_EQ(histogram.value(QStringLiteral("format")).toInt(), 3);
    EXPECT_EQ(histogram.value(QStringLiteral("formatName")).toString(), QStringLiteral("CMYK"));
    const QJsonArray channels = histogram.value(QStringLiteral("channels")).toArray();
    ASSERT_EQ(channels.size(), 4);
    const QImage picture(path);
    const QStringList names{"cyan", "magenta", "yellow", "black"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(channels[c][QStringLiteral("name")].toString(), names[c]);
        const QJsonArray bins = channels[c][QStringLiteral("bins")].toArray();
        ASSERT_EQ(bins.size(), 256);
        double total = 0;
        for (const QJsonValue& b : bins)
            total += b.toDouble();
        EXPECT_EQ(total, double(picture.width()) * picture.height()) << names[c].toStdString();
    }
}

// The text file and the missing file yield error entries at their argument positions 0 and 2, and
// the exit code is 1. The PNG between them is still shown in full.
TEST(InfoCli, UnreadableFileFailsButOthersAreShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("grey.png"));
    QImage grey(4, 2, QImage::Format_Grayscale8);
    grey.fill(100);
    ASSERT_TRUE(grey.save(good));
    const QString bad = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));

    const QJsonArray shown = runInfoJson({bad, good, missing}, 1);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].toObject().contains(QStringLiteral("error")));
    EXPECT_TRUE(shown[2].toObject().contains(QStringLiteral("error")));
    const QJsonObject histogram = shown[1][QStringLiteral("histogram")].toObject();
    EXPECT_EQ(histogram.value(QStringLiteral("formatName")).toString(), QStringLiteral("Gray"));
    const QJsonArray bins = histogram[QStringLiteral("channels")][0][QStringLiteral("bins")].toArray();
    ASSERT_EQ(bins.size(), 256);
    // The 4×2 grey image is filled with level 100, so all 8 pixels fall in bin 100.
    EXPECT_EQ(bins[100].toDouble(), 8.0);

    const InfoRun text = runInfo({good});
    EXPECT_EQ(text.exitCode, 0);
    // In text mode, group titles are indented two spaces and their rows four.
    EXPECT_TRUE(text.out.contains("  General\n    Color Model: Gray\n")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("  Histogram: Gray\n    gray scale: ")) << text.out.toStdString();
    EXPECT_FALSE(text.out.contains("Exif")) << "a file without EXIF has no Exif group";

    // No files, or an unknown option, is a usage error: exit 2.
    EXPECT_EQ(runInfo({}).exitCode, 2);
    EXPECT_EQ(runInfo({QStringLiteral("--bogus"), good}).exitCode, 2);
}

} // namespace

// Phone-optimised PNG files are read by the program's own decoder; no PNG
// library is asked first, so nothing it would say about them reaches the user.
TEST(InfoCli, CgbiFilesAreShownWithoutComplaints)
{
    // Besides the exit code and the colour model, stderr must stay empty for this CGBI file.
    QRV_REQUIRE_CORPUS();
    const QString path = qrvtest::corpusFile(QStringLiteral("cgbi/an3park_cgbi2.png"));
    const InfoRun run = runInfo({path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Color Model: RGB")) << run.out.toStdString();
}
