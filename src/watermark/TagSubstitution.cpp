/*
 * Replaces tags in a watermark pattern with a photo's values. InfoContentStringForFile reads the
 * photo's properties once, replaces <Filename>, then <Date> and <Time>, then walks the
 * exifTranslate table. For each tag found, it looks the key up at the top level or inside its sub
 * group and formats the value with formatValue. With no path, a fixed file name, the current time
 * and each entry's sample value stand in. fractionValue turns an exposure time into a fraction
 * string by a bounded search.
 */
#include "watermark/TagSubstitution.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "convert/StringHelpers.h"
#include "imaging/ImageInfo.h"
#include "watermark/PhotoInfoExtractor.h"

namespace qrv {

const QList<TagDefinition>& exifTranslate()
{
    // A function-local static, built on the first call. Sample values are numbers or strings and
    // are formatted exactly like real metadata.
    static const QList<TagDefinition> table = {
        {QStringLiteral("<Width>"), QStringLiteral("Width"), QString(), QLatin1String(kPropertyPixelWidth), 1600},
        {QStringLiteral("<Height>"), QStringLiteral("Height"), QString(), QLatin1String(kPropertyPixelHeight), 1200},
        {QStringLiteral("<ExpTime>"), QStringLiteral("Exposure Time"), QLatin1String(kPropertyExifDictionary),
         QStringLiteral("ExposureTime"), QStringLiteral("1/125")},
        {QStringLiteral("<FNumber>"), QStringLiteral("Focal Number"), QLatin1String(kPropertyExifDictionary),
         QStringLiteral("FNumber"), 11},
        {QStringLiteral("<FLength>"), QStringLiteral("Focal Length"), QLatin1String(kPropertyExifDictionary),
         QStringLiteral("FocalLength"), 200},
        {QStringLiteral("<ISO>"), QStringLiteral("ISO"), QLatin1String(kPropertyExifDictionary),
         QStringLiteral("ISOSpeedRatings"), 200},
        {QStringLiteral("<LensModel>"), QStringLiteral("Lens Model"), QLatin1String(kPropertyExifAuxDictionary),
         QStringLiteral("LensModel"),
         QStringLiteral("Lens Model: AF-S DX VR Zoom-Nikkor 18-200mm f/3.5-5.6G IF-ED [II]")},
        {QStringLiteral("<Maker>"), QStringLiteral("Camera Maker"), QLatin1String(kPropertyTIFFDictionary),
         QStringLiteral("Make"), QStringLiteral("Nikon")},
        {QStringLiteral("<Model>"), QStringLiteral("Camera Model"), QLatin1String(kPropertyTIFFDictionary),
         QStringLiteral("Model"), QStringLiteral("Nikon D700")},
        {QStringLiteral("<DSVersion>"), QStringLiteral("Device Software Version"),
         QLatin1String(kPropertyTIFFDictionary), QStringLiteral("Software"), QStringLiteral("Ver.1.03")},
    };
    return table;
}

namespace {

bool isNumber(const QVariant& v)
{
    // Only these numeric types get integer or fraction formatting; anything else, including
    // strings of digits, goes through toString.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// "%d" of a number's integer part, truncated toward zero.
QString integerText(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Clamping to ±9e18 keeps the cast within qint64. For example, 3.9 gives "3", -3.9 gives "-3",
    // and NaN or infinity give empty text.
    return QString::number(qint64(std::trunc(std::clamp(v, -9.0e18, 9.0e18))));
}

QString formatValue(const QString& tag, const QVariant& v)
{
    // A missing value replaces the tag with empty text, so no tag is ever left in the output.
    if (!v.isValid() || v.isNull())
        return QString(QLatin1String(""));
    if (isNumber(v)) {
        // Only the exposure time becomes a fraction; every other numeric tag loses its fractional
        // part, so an FNumber of 5.6 shows as "5".
        if (tag == QLatin1String("<ExpTime>"))
            return fractionValue(v.toDouble());
        return integerText(v.toDouble());
    }
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        if (list.isEmpty())
            return QString(QLatin1String(""));
        // A list shows the integer part of its first element, so (200, 400) gives "200".
        return integerText(list.first().toDouble());
    }
    return v.toString();
}

// The photo's date: the EXIF original date, else the file's creation time
// (its birth time where the file system records it, else its last change);
// invalid when neither can be had.
QDateTime photoDate(const QString& path, const std::optional<QVariantMap>& info)
{
    if (info) {
        const QVariant exif =
            info->value(QLatin1String(kPropertyExifDictionary)).toMap().value(QStringLiteral("DateTimeOriginal"));
        if (exif.isValid()) {
            // The EXIF text is parsed in its colon-separated form. Text that does not match gives
            // an invalid date, which is returned as it is, without falling back to the file's
            // time.
            QDateTime parsed = QDateTime::fromString(exif.toString().trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            // The EXIF value has no zone, so it is taken as local time.
            parsed.setTimeSpec(Qt::LocalTime);
            return parsed;
        }
    }
    const QFileInfo file(path);
    QDateTime created = file.birthTime();
    if (!created.isValid())
        created = file.lastModified();
    return created;
}

} // namespace

QString InfoContentStringForFile(const QString& path, const QString& pattern)
{
    const bool havePath = !IsEmpty(path);
    // The properties are read once and shared by the date and every table tag. When they cannot be
    // read, every table tag becomes empty text.
    const std::optional<QVariantMap> info = havePath ? PhotoInfoExtractor::infoAtPath(path) : std::nullopt;
    QString text = pattern;

    // The check only gates the work; only the full "<Filename>" is replaced.
    if (text.contains(QLatin1String("<Filename")))
        text.replace(QStringLiteral("<Filename>"),
                     havePath ? QFileInfo(path).fileName() : QStringLiteral("DSC_102.JPG"));

    if (text.contains(QLatin1String("<Date>")) || text.contains(QLatin1String("<Time>"))) {
        // Without a file the preview shows now; with one, its own date.
        const QDateTime d = havePath ? photoDate(path, info) : QDateTime::currentDateTime();
        const QLocale locale = QLocale::system();
        // An unknown date leaves the rest of the text intact.
        text.replace(QStringLiteral("<Date>"),
                     d.isValid() ? locale.toString(d.date(), QLocale::ShortFormat) : QString());
        text.replace(QStringLiteral("<Time>"),
                     d.isValid() ? locale.toString(d.time(), QLocale::ShortFormat) : QString());
    }

    // Tags are replaced in table order over text that is already substituted, so a value
    // containing a later tag's text would be replaced again.
    for (const TagDefinition& t : exifTranslate()) {
        if (!text.contains(t.tag))
            continue;
        QVariant v;
        // With a path but no properties, v stays invalid and formatValue yields empty text.
        if (!havePath) {
            v = t.sample;
        } else if (info) {
            v = t.sub.isEmpty() ? info->value(t.key) : info->value(t.sub).toMap().value(t.key);
        }
        text.replace(t.tag, formatValue(t.tag, v));
    }
    return text;
}

QString fractionValue(double v)
{
    const double eps = 0.000001;
    if (!std::isfinite(v))
        return QString();
    // Values within eps of 1 show whole seconds: 1.0000001 gives t = 10, so the result is "1''".
    if (std::abs(v - 1.0) < eps) {
        const qint64 t = qint64(10.0 * v);
        if (t % 10 == 0)
            return QStringLiteral("%1''").arg(qint64(v + 0.5));
        return QString::asprintf("%.1f''", v);
    }
    // Search n / d as the stepwise approximation does — raise n while the
    // value is larger, else the next denominator — but jump over runs of
    // steps, so that every number finishes after at most ~1/eps denominators.
    long double n = 1, d = 1;
    // a is the current approximation n / d.
    long double a = 1;
    const long double lv = v;
    // The guard caps the iterations; if it runs out, the last n / d is returned.
    for (int guard = 0; guard < 3'000'000; ++guard) {
        // Tracing 0.008: each denominator d below 125 gives n = 0 and then n = 1 (an overshoot).
        // At d = 125, n = trunc(1.0) = 1 and a = 0.008, which is within eps, so the result is "1 /
        // 125".
        if (std::fabs(double(a - lv)) <= eps)
            break;
        if (lv > a) {
            const long double target = lv * d;
            // A value too large for lv × d to fit in qint64 is shown as a whole number over 1.
            if (target > 9.0e18L)
                return QString::asprintf("%.0f / 1", v);
            const long double below = std::floor(target);
            // Taking the floor when it is already within eps stops at the fraction just below the
            // value instead of passing over it.
            if (below > n && std::fabs(double(below / d - lv)) <= eps) {
                n = below; // reached within the tolerance before passing the value
            } else {
                // The ceiling jumps straight to the first numerator at or above the value for this
                // denominator, rather than stepping by one.
                n = std::max(n + 1, std::ceil(target));
            }
        } else {
            d += 1;
            const long double target = lv * d;
            // A huge denominator ends the search with the approximation reached so far.
            if (std::fabs(double(target)) > 9.0e18L)
                break;
            n = std::trunc(target);
        }
        a = n / d;
    }
    return QStringLiteral("%1 / %2").arg(qint64(n)).arg(qint64(d));
}

} // namespace qrv
