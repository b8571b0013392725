// Tags in watermark text, filled from real camera files and compared with the
// exiftool readings kept beside them; the exposure-time fraction text.
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "watermark/TagSubstitution.h"

using namespace qrv;

TEST(FractionValue, WorkedValues)
{
    // Worked rows: 0.008 is 1 / 125 and 0.3 is 3 / 10; whole numbers other than 1 get a
    // denominator of 1 (30 / 1); 1, and 1.0000004 which is within rounding of it, print as 1''.
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.008, "1 / 125"},
                 {0.5, "1 / 2"},
                 {0.3, "3 / 10"},
                 {2, "2 / 1"},
                 {30, "30 / 1"},
                 {1.5, "3 / 2"},
                 {1, "1''"},
                 {0.00025, "1 / 3985"},
                 {1.0000004, "1''"},
                 {0.25, "1 / 4"},
                 {1e12, "1000000000000 / 1"}};
    for (const auto& c : cases)
        EXPECT_EQ(fractionValue(c.v), QLatin1String(c.text)) << c.v;
}

TEST(FractionValue, FinishesForAnyNumber)
{
    // Each of these would loop for ever (or for 10^12 steps) in a plain stepwise search.
    for (const double v : {0.0, -0.3, -5.0, std::nan(""), double(INFINITY), -double(INFINITY), 1e12 + 0.37,
                           123456789.123, 1e300, -1e300, 4.9e-324, 0.9999}) {
        // Only finite inputs are checked for form; NaN and the infinities only have to return.
        const QString text = fractionValue(v);
        if (std::isfinite(v)) {
            EXPECT_TRUE(text.contains(QLatin1String(" / ")) || text.endsWith(QLatin1String("''"))) << v;
        }
    }
    // Zero is pinned to an exact text, "0 / 2".
    EXPECT_EQ(fractionValue(0.0), QStringLiteral("0 / 2"));
}

TEST(TagSubstitution, SampleValuesWithoutAFile)
{
    // With an empty path the tags are filled from sample values.
    EXPECT_EQ(InfoContentStringForFile(QString(), QStringLiteral("<Maker> <Model>, ISO <ISO>")),
              QStringLiteral("Nikon Nikon D700, ISO 200"));
    // A path of only spaces is treated the same as no path.
    EXPECT_EQ(InfoContentStringForFile(QStringLiteral("  "), QStringLiteral("<ExpTime> <Filename> <Width>x<Height>")),
              QStringLiteral("1/125 DSC_102.JPG 1600x1200"));
    // Unknown and lower-case tags stay; the same tag twice is replaced twice.
    EXPECT_EQ(InfoContentStringForFile(QString(), QStringLiteral("<iso> <Camera> <ISO>/<ISO>")),
              QStringLiteral("<iso> <Camera> 200/200"));
    // Without a file, <Date> is today's date in the system locale's short format, so the
    // expectation is formatted the same way.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(InfoContentStringForFile(QString(), QStringLiteral("<Date>")), today);
}

TEST(TagSubstitution, RealCameraFilesAgreeWithExiftool)
{
    QRV_REQUIRE_CORPUS();
    QFile json(qrvtest::corpusFile(QStringLiteral("exif/exiftool.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray all = QJsonDocument::fromJson(json.readAll()).array();
    int checked = 0;
    for (const QJsonValue& entry : all) {
        const QJsonObject o = entry.toObject();
        // mid(2) drops the first two characters of SourceFile, leaving a path relative to the exif
        // directory.
        const QString rel = o.value(QStringLiteral("SourceFile")).toString().mid(2);
        // Only JPEG entries that have a model, an f-number and an ISO are compared; the rest are
        // skipped and not counted.
        if (!o.contains(QStringLiteral("IFD0:Model")) || !o.contains(QStringLiteral("ExifIFD:FNumber")) ||
            !o.contains(QStringLiteral("ExifIFD:ISO")) || !rel.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            continue;
        SCOPED_TRACE(rel.toStdString());
        const QString path = qrvtest::corpusFile(QStringLiteral("exif/") + rel);
        // One call fills all nine tags and splitting on | gives them back by position; <lens> is
        // lower case, so it must come back unchanged.
        const QString got = InfoContentStringForFile(
            path, QStringLiteral("<Maker>|<Model>|<ISO>|<FNumber>|<FLength>|<ExpTime>|<Filename>|<LensModel>|<lens>"));
        const QStringList parts = got.split(QLatin1Char('|'));
        ASSERT_EQ(parts.size(), 9);
        EXPECT_EQ(parts[0], o.value(QStringLiteral("IFD0:Make")).toVariant().toString().trimmed());
        EXPECT_EQ(parts[1], o.value(QStringLiteral("IFD0:Model")).toVariant().toString().trimmed());
        // A list of ISO values prints its first; numbers print their integer part (5.6 → 5).
        const QString iso =
            o.value(QStringLiteral("ExifIFD:ISO")).toVariant().toString().section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(parts[2], QString::number(qint64(iso.toDouble())));
        EXPECT_EQ(parts[3], QString::number(qint64(o.value(QStringLiteral("ExifIFD:FNumber")).toDouble())));
        if (o.contains(QStringLiteral("ExifIFD:FocalLength"))) {
            EXPECT_EQ(parts[4], QString::number(qint64(o.value(QStringLiteral("ExifIFD:FocalLength")).toDouble())));
        }
        if (o.contains(QStringLiteral("ExifIFD:ExposureTime"))) {
            // Exposure goes through fractionValue on both sides, so this compares the value read
            // from the file, not the fraction text.
            EXPECT_EQ(parts[5], fractionValue(o.value(QStringLiteral("ExifIFD:ExposureTime")).toDouble()));
        }
        EXPECT_EQ(parts[6], QFileInfo(path).fileName());
        if (!o.contains(QStringLiteral("ExifIFD:LensModel")) && !o.contains(QStringLiteral("XMP-aux:Lens"))) {
            // A missing lens prints nothing (unless the maker notes name one).
            EXPECT_TRUE(parts[7].isEmpty() || !parts[7].contains(QLatin1Char('<')));
        }
        EXPECT_EQ(parts[8], QStringLiteral("<lens>"));
        ++checked;
    }
    // More than 20 comparisons are required so that a corpus whose entries are all filtered out
    // cannot pass unnoticed.
    EXPECT_GT(checked, 20);

    // The known case: F 5.6 prints 5, ISO 1000, 1/200 s.
    EXPECT_EQ(InfoContentStringForFile(qrvtest::corpusFile(QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg")),
                                       QStringLiteral("f/<FNumber> ISO <ISO> <ExpTime>")),
              QStringLiteral("f/5 ISO 1000 1 / 200"));
}

TEST(TagSubstitution, DatesComeFromTheExifOrTheFile)
{
    QRV_REQUIRE_CORPUS();
    const QString canon = qrvtest::corpusFile(QStringLiteral("exif/cameras/ianare-hdr/canon_hdr_YES.jpg"));
    // The date this file's EXIF records, taken as local time with no zone.
    const QDateTime taken(QDate(2015, 2, 9), QTime(22, 48, 10));
    const QLocale locale = QLocale::system();
    EXPECT_EQ(InfoContentStringForFile(canon, QStringLiteral("<Date> <Time>")),
              locale.toString(taken.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                  locale.toString(taken.time(), QLocale::ShortFormat));

    // No EXIF date: the file's own date, not now.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    QImage(8, 8, QImage::Format_RGB32).save(plain);
    // birthTime is invalid where the file system does not record creation; the last-modified date
    // is then expected instead.
    const QString expected =
        locale.toString(QFileInfo(plain).birthTime().isValid() ? QFileInfo(plain).birthTime().date()
                                                               : QFileInfo(plain).lastModified().date(),
                        QLocale::ShortFormat);
    // The PNG has no EXIF, so ISO and Model print empty, leaving the two separators.
    EXPECT_EQ(InfoContentStringForFile(plain, QStringLiteral("<Date>|<ISO>|<Model>")), expected + QStringLiteral("||"));
    // An unreadable file still fills what it can.
    EXPECT_EQ(InfoContentStringForFile(dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("[<Filename>] <ISO>!")),
              QStringLiteral("[gone.jpg] !"));
}
