// Reading metadata: Exiv2's containers of a file turned into the property record
// the rest of the program reads (see Metadata.h), with copies of the containers
// kept so the save step can write them into the converted file.
#include "imaging/Exiv2Session.h"
#include "imaging/HeifDecoder.h"
#include "imaging/IccProfile.h"
#include "imaging/Metadata.h"
#include "imaging/MetadataValues.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <cmath>
#include <cstring>

namespace qrv {

namespace {

using namespace metadata;

// The key is inserted only when the optional holds a value, so a tag that is missing and a tag
// that could not be converted both leave no key in the group.
template <typename T> void put(QVariantMap& map, const char* name, const std::optional<T>& value)
{
    if (value)
        map.insert(QLatin1String(name), QVariant::fromValue(*value));
}

// Empty lists are left out in the same way, so a group with nothing usable stays empty and
// putGroup drops it.
void putList(QVariantMap& map, const char* name, const QVariantList& list)
{
    if (!list.isEmpty())
        map.insert(QLatin1String(name), list);
}

// Links a property name of the record to the Exiv2 key it is read from. The two spellings may
// differ: "FocalLenIn35mmFilm" reads Exif.Photo.FocalLengthIn35mmFilm.
struct Field {
    const char* name; // property name
    const char* key;  // Exiv2 key
};

// ---------------------------------------------------------------------------
// Property groups
// ---------------------------------------------------------------------------

QVariantMap tiffGroup(const Exiv2::ExifData& exif)
{
    // Text tags of the main image IFD go through exifText, which cuts at the first NUL, trims
    // trailing blanks and treats empty text as absent.
    static constexpr Field kText[] = {
        {"Make", "Exif.Image.Make"},
        {"Model", "Exif.Image.Model"},
        {"Software", "Exif.Image.Software"},
        {"DateTime", "Exif.Image.DateTime"},
        {"Artist", "Exif.Image.Artist"},
        {"Copyright", "Exif.Image.Copyright"},
        {"ImageDescription", "Exif.Image.ImageDescription"},
        {"HostComputer", "Exif.Image.HostComputer"},
    };
    QVariantMap map;
    for (const Field& f : kText)
        put(map, f.name, exifText(exif, f.key));
    // Numeric tags read only their first component. A rational with a zero denominator yields no
    // key.
    if (const auto* v = exifValue(exif, "Exif.Image.Orientation"))
        put(map, "Orientation", intAt(*v, 0));
    if (const auto* v = exifValue(exif, "Exif.Image.XResolution"))
        put(map, "XResolution", numberAt(*v, 0));
    if (const auto* v = exifValue(exif, "Exif.Image.YResolution"))
        put(map, "YResolution", numberAt(*v, 0));
    if (const auto* v = exifValue(exif, "Exif.Image.ResolutionUnit"))
        put(map, "ResolutionUnit", intAt(*v, 0));
    return map;
}

QVariantMap exifGroup(const Exiv2::ExifData& exif)
{
    // The four tables differ only in how each value is converted: numberAt for rationals, intAt
    // (rounded) for codes and counts, textOf for strings, and versionListOf for the four version
    // bytes.
    static constexpr Field kNumbers[] = {
        {"ExposureTime", "Exif.Photo.ExposureTime"},           {"FNumber", "Exif.Photo.FNumber"},
        {"ExposureBiasValue", "Exif.Photo.ExposureBiasValue"}, {"MaxApertureValue", "Exif.Photo.MaxApertureValue"},
        {"ApertureValue", "Exif.Photo.ApertureValue"},         {"ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue"},
        {"BrightnessValue", "Exif.Photo.BrightnessValue"},     {"FocalLength", "Exif.Photo.FocalLength"},
        {"DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio"},   {"SubjectDistance", "Exif.Photo.SubjectDistance"},
    };
    static constexpr Field kInts[] = {
        {"ExposureProgram", "Exif.Photo.ExposureProgram"},
        {"MeteringMode", "Exif.Photo.MeteringMode"},
        {"LightSource", "Exif.Photo.LightSource"},
        {"Flash", "Exif.Photo.Flash"},
        {"ExposureMode", "Exif.Photo.ExposureMode"},
        {"WhiteBalance", "Exif.Photo.WhiteBalance"},
        {"FocalLenIn35mmFilm", "Exif.Photo.FocalLengthIn35mmFilm"},
        {"SceneCaptureType", "Exif.Photo.SceneCaptureType"},
        {"GainControl", "Exif.Photo.GainControl"},
        {"Contrast", "Exif.Photo.Contrast"},
        {"Saturation", "Exif.Photo.Saturation"},
        {"Sharpness", "Exif.Photo.Sharpness"},
        {"SensingMethod", "Exif.Photo.SensingMethod"},
        {"FileSource", "Exif.Photo.FileSource"},
        {"SceneType", "Exif.Photo.SceneType"},
        {"CustomRendered", "Exif.Photo.CustomRendered"},
        {"SubjectDistRange", "Exif.Photo.SubjectDistanceRange"},
        {"ColorSpace", "Exif.Photo.ColorSpace"},
        {"PixelXDimension", "Exif.Photo.PixelXDimension"},
        {"PixelYDimension", "Exif.Photo.PixelYDimension"},
    };
    static constexpr Field kText[] = {
        {"DateTimeOriginal", "Exif.Photo.DateTimeOriginal"},
        {"DateTimeDigitized", "Exif.Photo.DateTimeDigitized"},
        {"SubsecTime", "Exif.Photo.SubSecTime"},
        {"SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
        {"SubsecTimeDigitized", "Exif.Photo.SubSecTimeDigitized"},
        {"LensMake", "Exif.Photo.LensMake"},
        {"LensModel", "Exif.Photo.LensModel"},
        {"BodySerialNumber", "Exif.Photo.BodySerialNumber"},
        {"CameraOwnerName", "Exif.Photo.CameraOwnerName"},
        {"ImageUniqueID", "Exif.Photo.ImageUniqueID"},
    };
    static constexpr Field kVersions[] = {
        {"ExifVersion", "Exif.Photo.ExifVersion"},
        {"FlashPixVersion", "Exif.Photo.FlashpixVersion"},
    };

    QVariantMap map;
    for (const Field& f : kNumbers)
        if (const auto* v = exifValue(exif, f.key))
            put(map, f.name, numberAt(*v, 0));
    for (const Field& f : kInts)
        if (const auto* v = exifValue(exif, f.key))
            put(map, f.name, intAt(*v, 0));
    for (const Field& f : kText)
        put(map, f.name, exifText(exif, f.key));
    for (const Field& f : kVersions)
        if (const auto* v = exifValue(exif, f.key))
            put(map, f.name, versionListOf(*v));
    // Multi-valued tags keep every usable component as a list. Components that cannot be converted
    // are skipped, so the list may be shorter than the tag's count.
    if (const auto* v = exifValue(exif, "Exif.Photo.ISOSpeedRatings"))
        putList(map, "ISOSpeedRatings", intListOf(*v));
    if (const auto* v = exifValue(exif, "Exif.Photo.LensSpecification"))
        putList(map, "LensSpecification", doubleListOf(*v));
    if (const auto* v = exifValue(exif, "Exif.Photo.SubjectArea"))
        putList(map, "SubjectArea", intListOf(*v));
    // UserComment goes through userCommentOf, so its 8-byte character-set marker is removed or
    // honoured rather than shown as text.
    if (const auto* v = exifValue(exif, "Exif.Photo.UserComment"))
        put(map, "UserComment", userCommentOf(*v));
    return map;
}

// A maker-note lens description Exiv2 printed from a lookup table, accepted only
// when it reads like a lens name rather than a number, a code or a list of guesses.
bool isLensName(const QString& printed, const QString& raw)
{
    // A printed value equal to the raw one (for example "123" for raw "123") means Exiv2 had no
    // name for it. Text with a leading parenthesis or with no letter is also refused. "50mm F1.8
    // Macro" passes; "24-70mm or 28-75mm" fails on " or ".
    const QString t = printed.trimmed();
    if (t.isEmpty() || t == raw.trimmed() || t.startsWith(QLatin1Char('(')))
        return false;
    if (!std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); }))
        return false;
    // The words are matched against lowercase text, so "Unknown" and "N/A" are refused too.
    static const char* const kRejected[] = {"unknown", "n/a", "*or*", " or ", "none"};
    const QString lower = t.toLower();
    for (const char* word : kRejected)
        if (lower.contains(QLatin1String(word)))
            return false;
    return true;
}

std::optional<QString> makerNoteLens(const Exiv2::ExifData& exif)
{
    // Maker notes that store the lens name as text.
    static const char* const kTextKeys[] = {
        "Exif.Canon.LensModel",
        "Exif.OlympusEq.LensModel",
        "Exif.Panasonic.LensType",
    };
    // For text keys the raw argument is empty, so only the parenthesis, letter and rejected-word
    // rules apply. Keys are tried in table order and the first acceptable name wins.
    for (const char* key : kTextKeys)
        if (const auto text = exifText(exif, key); text && isLensName(*text, QString()))
            return text;

    // Maker notes that store a lens number Exiv2 knows how to name.
    static const char* const kPrintedKeys[] = {
        "Exif.CanonCs.LensType",      "Exif.NikonLd3.LensIDNumber", "Exif.NikonLd2.LensIDNumber",
        "Exif.NikonLd1.LensIDNumber", "Exif.Pentax.LensType",       "Exif.PentaxDng.LensType",
        "Exif.OlympusEq.LensType",    "Exif.Sony1.LensID",          "Exif.Sony2.LensID",
        "Exif.Minolta.LensID",        "Exif.Samsung2.LensType",
    };
    // Numbered keys are tried only when no text key gave a name, again in table order.
    for (const char* key : kPrintedKeys) {
        const Exiv2::Exifdatum* d = exifDatum(exif, key);
        if (!d)
            continue;
        try {
            // print() receives the whole ExifData so Exiv2 can consult related tags when naming
            // the lens. A throw from print() or toString() only skips this key.
            const QString printed = decodeText(d->print(&exif));
            const QString raw = decodeText(d->value().toString());
            if (isLensName(printed, raw))
                return printed;
        } catch (...) {
        }
    }
    return std::nullopt;
}

QVariantMap exifAuxGroup(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    // Each field takes the first source that has it: the standard EXIF tag, then the XMP aux
    // property, then maker-note data for the lens and the owner.
    QVariantMap map;
    std::optional<QString> lens = exifText(exif, "Exif.Photo.LensModel");
    if (!lens)
        lens = xmpText(xmp, "Xmp.aux.Lens");
    if (!lens)
        lens = makerNoteLens(exif);
    put(map, "LensModel", lens);

    QVariantList lensInfo;
    if (const auto* v = exifValue(exif, "Exif.Photo.LensSpecification"))
        lensInfo = doubleListOf(*v);
    // The XMP LensInfo is a text list of rationals. It is parsed only when EXIF gave no usable
    // number.
    if (lensInfo.isEmpty())
        if (const auto text = xmpText(xmp, "Xmp.aux.LensInfo"))
            lensInfo = doubleListOfText(*text);
    putList(map, "LensInfo", lensInfo);

    std::optional<QString> serial = exifText(exif, "Exif.Photo.BodySerialNumber");
    if (!serial)
        serial = xmpText(xmp, "Xmp.aux.SerialNumber");
    put(map, "SerialNumber", serial);

    // ImageNumber is kept only when the whole XMP text is an integer. "12a" leaves it out.
    if (const auto text = xmpText(xmp, "Xmp.aux.ImageNumber")) {
        bool ok = false;
        const int number = text->toInt(&ok);
        if (ok)
            map.insert(QStringLiteral("ImageNumber"), number);
    }

    std::optional<QString> owner = exifText(exif, "Exif.Photo.CameraOwnerName");
    if (!owner)
        owner = xmpText(xmp, "Xmp.aux.OwnerName");
    if (!owner)
        owner = exifText(exif, "Exif.Canon.OwnerName");
    put(map, "OwnerName", owner);
    return map;
}

// Degrees from the degrees/minutes/seconds rationals. A 0/0 minute or second
// part means "not given"; any other zero denominator makes the value unusable.
std::optional<double> gpsDegrees(const Exiv2::Value& value)
{
    // Signed rationals are reduced to magnitudes, so the result is never negative. The hemisphere
    // stays in LatitudeRef and LongitudeRef.
    std::vector<std::pair<double, double>> parts; // numerator, denominator
    if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        for (const auto& r : u->value_)
            parts.emplace_back(double(r.first), double(r.second));
    } else if (const auto* s = dynamic_cast<const Exiv2::RationalValue*>(&value)) {
        for (const auto& r : s->value_)
            parts.emplace_back(std::fabs(double(r.first)), std::fabs(double(r.second)));
    }
    if (parts.empty())
        return std::nullopt;
    // Worked example: 48/1, 51/1, 2400/100 gives 48 + 51/60 + 24/3600 ≈ 48.856667. Components past
    // the third are ignored. Value types other than the two rational kinds give no parts and so
    // nullopt.
    static constexpr double kScale[] = {1.0, 60.0, 3600.0};
    double degrees = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, parts.size()); ++i) {
        const auto [num, den] = parts[i];
        // The list 48/1, 0/0, 0/0 gives 48. The list 48/1, 30/0 gives nothing, and so does a 0/0
        // degrees part.
        if (den == 0) {
            if (num == 0 && i > 0)
                continue;
            return std::nullopt;
        }
        degrees += num / den / kScale[i];
    }
    return degrees;
}

// "HH:MM:SS", or "HH:MM:SS.ss" when the seconds have a fraction.
std::optional<QString> gpsTime(const Exiv2::Value& value)
{
    // Hours, minutes and seconds are all required, and a negative part refuses the value.
    if (value.count() < 3)
        return std::nullopt;
    const auto h = numberAt(value, 0), m = numberAt(value, 1), s = numberAt(value, 2);
    if (!h || !m || !s || *h < 0 || *m < 0 || *s < 0)
        return std::nullopt;
    // Summing before formatting normalizes overflowing parts: 0 h, 90 min, 0 s prints "01:30:00".
    // Totals above 1e7 seconds are refused, which bounds the hours field at 2777 and keeps the
    // qint64 conversion in range.
    double total = *h * 3600.0 + *m * 60.0 + *s;
    if (total > 1e7)
        return std::nullopt;
    // Rounding to microseconds removes binary noise, so 7.4999999 s becomes 7.5. Worked example:
    // 14/1, 5/1, 75/10 gives a total of 50707.5, printed as "14:05:07.5".
    total = std::round(total * 1e6) / 1e6;
    const qint64 whole = qint64(std::floor(total));
    const double fraction = total - double(whole);
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                       .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (fraction > 0) {
        // mid(1) drops the leading "0" of "0.xxxxxx". Trailing zeros are then chopped, and a lone
        // "." is not appended.
        QString digits = QString::number(fraction, 'f', 6).mid(1); // ".xxxxxx"
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.size() > 1)
            text += digits;
    }
    return text;
}

QVariantMap gpsGroup(const Exiv2::ExifData& exif)
{
    // Text, numbers and coordinates are read independently. Any one that is missing or unusable is
    // simply absent.
    static constexpr Field kText[] = {
        {"LatitudeRef", "Exif.GPSInfo.GPSLatitudeRef"}, {"LongitudeRef", "Exif.GPSInfo.GPSLongitudeRef"},
        {"DateStamp", "Exif.GPSInfo.GPSDateStamp"},     {"ImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef"},
        {"SpeedRef", "Exif.GPSInfo.GPSSpeedRef"},       {"MapDatum", "Exif.GPSInfo.GPSMapDatum"},
    };
    static constexpr Field kNumbers[] = {
        {"Altitude", "Exif.GPSInfo.GPSAltitude"},
        {"ImgDirection", "Exif.GPSInfo.GPSImgDirection"},
        {"Speed", "Exif.GPSInfo.GPSSpeed"},
    };
    QVariantMap map;
    for (const Field& f : kText)
        put(map, f.name, exifText(exif, f.key));
    for (const Field& f : kNumbers)
        if (const auto* v = exifValue(exif, f.key))
            put(map, f.name, numberAt(*v, 0));
    // Latitude and longitude are unsigned degrees from gpsDegrees. A damaged rational leaves the
    // key out.
    if (const auto* v = exifValue(exif, "Exif.GPSInfo.GPSLatitude"))
        put(map, "Latitude", gpsDegrees(*v));
    if (const auto* v = exifValue(exif, "Exif.GPSInfo.GPSLongitude"))
        put(map, "Longitude", gpsDegrees(*v));
    if (const auto* v = exifValue(exif, "Exif.GPSInfo.GPSAltitudeRef"))
        put(map, "AltitudeRef", intAt(*v, 0));
    if (const auto* v = exifValue(exif, "Exif.GPSInfo.GPSTimeStamp"))
        put(map, "TimeStamp", gpsTime(*v));
    if (const auto* v = exifValue(exif, "Exif.GPSInfo.GPSVersionID"))
        putList(map, "Version", intListOf(*v));
    return map;
}

QVariantMap iptcGroup(const Exiv2::IptcData& iptc)
{
    static constexpr Field kText[] = {
        {"ObjectName", "Iptc.Application2.ObjectName"},
        {"Byline", "Iptc.Application2.Byline"},
        {"CopyrightNotice", "Iptc.Application2.Copyright"},
        {"Caption", "Iptc.Application2.Caption"},
    };
    QVariantMap map;
    // Repeated datasets of one field, such as several bylines, are joined with "; " into one
    // string, in the order Exiv2 holds them.
    for (const Field& f : kText) {
        QStringList values;
        for (const Exiv2::Iptcdatum& d : iptc)
            if (d.key() == f.key && d.count() > 0)
                if (const QString text = decodeText(d.toString()); !text.isEmpty())
                    values << text;
        if (!values.isEmpty())
            map.insert(QLatin1String(f.name), values.join(QStringLiteral("; ")));
    }
    // Keywords stay a list, with one entry per non-empty dataset.
    QVariantList keywords;
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.key() == "Iptc.Application2.Keywords" && d.count() > 0)
            if (const QString text = decodeText(d.toString()); !text.isEmpty())
                keywords << text;
    putList(map, "Keywords", keywords);
    return map;
}

std::optional<int> sourceOrientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    // EXIF wins. XMP is consulted only when EXIF has no orientation or one outside 1..8, and the
    // XMP value must pass the same range check. EXIF 0 with XMP 6 gives 6; EXIF 9 with no XMP
    // gives none.
    std::optional<int> value;
    if (const auto* v = exifValue(exif, "Exif.Image.Orientation"))
        value = intAt(*v, 0);
    if (!value || *value < 1 || *value > 8) {
        value.reset();
        if (const auto* v = xmpValue(xmp, "Xmp.tiff.Orientation"))
            value = intAt(*v, 0);
    }
    if (value && (*value < 1 || *value > 8))
        value.reset();
    return value;
}

void putResolution(QVariantMap& props, const Exiv2::ExifData& exif)
{
    // Only inch (2) and centimetre (3) produce DPI; for example, 118.11 pixels per centimetre ×
    // 2.54 ≈ 300 DPI. Any other unit, including 1 (no absolute unit), adds neither key.
    // Non-positive resolutions are skipped.
    int unit = 2; // TIFF's default unit is the inch
    if (const auto* v = exifValue(exif, "Exif.Image.ResolutionUnit"))
        unit = intAt(*v, 0).value_or(2);
    double scale = 0;
    if (unit == 2)
        scale = 1.0;
    else if (unit == 3)
        scale = 2.54;
    else
        return;
    const Field fields[] = {{"DPIWidth", "Exif.Image.XResolution"}, {"DPIHeight", "Exif.Image.YResolution"}};
    for (const Field& f : fields)
        if (const auto* v = exifValue(exif, f.key))
            if (const auto x = numberAt(*v, 0); x && *x > 0)
                props.insert(QLatin1String(f.name), *x * scale);
}

// Each group is built in its own try, so a group that throws does not cost the others.
template <typename Fn> void putGroup(QVariantMap& props, const char* name, Fn&& build)
{
    try {
        const QVariantMap group = build();
        if (!group.isEmpty())
            props.insert(QLatin1String(name), group);
    } catch (...) {
        // A group Exiv2 cannot render is simply left out.
    }
}

QVariantMap buildProperties(const MetadataPacket& packet, const QByteArray& icc)
{
    QVariantMap props;
    // Orientation and resolution share one try: a throw while reading the orientation also skips
    // the resolution.
    try {
        if (const auto orientation = sourceOrientation(packet.exif, packet.xmp))
            props.insert(QStringLiteral("Orientation"), *orientation);
        putResolution(props, packet.exif);
    } catch (...) {
    }
    // ProfileName is derived from the ICC bytes, so the caller must have filled them in before
    // this call.
    if (!icc.isEmpty())
        if (const QString name = iccProfileDescription(icc); !name.isEmpty())
            props.insert(QStringLiteral("ProfileName"), name);
    // Every group reads the packet as it is at this point. Any later change to the packet does not
    // reach the record.
    putGroup(props, "{TIFF}", [&] { return tiffGroup(packet.exif); });
    putGroup(props, "{Exif}", [&] { return exifGroup(packet.exif); });
    putGroup(props, "{ExifAux}", [&] { return exifAuxGroup(packet.exif, packet.xmp); });
    putGroup(props, "{GPS}", [&] { return gpsGroup(packet.exif); });
    putGroup(props, "{IPTC}", [&] { return iptcGroup(packet.iptc); });
    return props;
}

std::optional<SourceMetadata> readFromIo(Exiv2::BasicIo::AutoPtr io)
{
    // The lock is held for the whole read, building the properties included, because every step
    // calls into Exiv2.
    const auto lock = lockExiv2();
    try {
        // The type is checked from the bytes before opening, so only types isReadableImageType
        // accepts reach Exiv2's image parsers. Others count as having no metadata.
        if (!isReadableImageType(Exiv2::ImageFactory::getType(*io)))
            return std::nullopt;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get())
            return std::nullopt;
        // Any Exiv2 exception here or below ends in the catch, which reports no metadata.
        image->readMetadata();

        // The packet gets its own copies of the three containers, so it stays usable after `image`
        // is destroyed on return.
        auto packet = std::make_shared<MetadataPacket>();
        packet->exif = image->exifData();
        packet->iptc = image->iptcData();
        packet->xmp = image->xmpData();
        const Exiv2::ByteOrder order = image->byteOrder();
        // An order Exiv2 cannot tell is recorded as little-endian, so the packet always carries a
        // definite byte order.
        packet->byteOrder = order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order;

        SourceMetadata meta;
        // The ICC bytes are copied before buildProperties because ProfileName is derived from
        // them.
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            if (icc && icc->pData_ && icc->size_ > 0)
                meta.iccProfile = QByteArray(reinterpret_cast<const char*>(icc->pData_), qsizetype(icc->size_));
        }
        meta.properties = buildProperties(*packet, meta.iccProfile);
        // The packet is moved in only after buildProperties, which reads it through a reference.
        meta.packet = std::move(packet);
        return meta;
    } catch (...) {
        return std::nullopt;
    }
}

// In a container that turns its picture itself, the decoded picture is upright:
// the EXIF and XMP orientation describe only the coded picture. The record says
// so (orientation 1) and the kept packet carries 1, so neither this program nor
// a reader of the converted file turns the picture a second time. The file's
// own tag stays visible in the {TIFF} group.
void treatAsUpright(SourceMetadata& meta, MetadataPacket& packet)
{
    // Only values that already exist are overwritten. No key, EXIF tag or XMP property is added,
    // so a source without orientation stays without one.
    if (meta.properties.contains(QStringLiteral("Orientation")))
        meta.properties.insert(QStringLiteral("Orientation"), 1);
    const auto exifIt = packet.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (exifIt != packet.exif.end())
        packet.exif["Exif.Image.Orientation"] = uint16_t(1);
    const auto xmpIt = packet.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpIt != packet.xmp.end())
        xmpIt->setValue("1");
}

} // namespace

std::optional<SourceMetadata> readMetadataFromBlocks(const QByteArray& exif, const QByteArray& xmp,
                                                     const QByteArray& iccProfile, bool pixelsUpright)
{
    // An input with only an ICC profile still yields a record, with an empty packet. The byte
    // order is set only when an EXIF block decodes.
    if (exif.isEmpty() && xmp.isEmpty() && iccProfile.isEmpty())
        return std::nullopt;
    const auto lock = lockExiv2();
    auto packet = std::make_shared<MetadataPacket>();
    // A damaged block is left out; the other may still be good.
    if (!exif.isEmpty()) {
        try {
            const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
                packet->exif, reinterpret_cast<const Exiv2::byte*>(exif.constData()), uint32_t(exif.size()));
            packet->byteOrder = order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order;
        } catch (...) {
            packet->exif.clear();
        }
    }
    if (!xmp.isEmpty()) {
        try {
            // The XMP block counts as failed on a non-zero result as well as on a throw. Both
            // clear the XMP, so a partial parse is not kept.
            if (Exiv2::XmpParser::decode(packet->xmp, std::string(xmp.constData(), size_t(xmp.size()))) != 0)
                packet->xmp.clear();
        } catch (...) {
            packet->xmp.clear();
        }
    }
    SourceMetadata meta;
    meta.iccProfile = iccProfile;
    // Properties are built before treatAsUpright, so the {TIFF} group shows the orientation as
    // stored; only the top-level Orientation and the packet are changed afterwards.
    meta.properties = buildProperties(*packet, meta.iccProfile);
    if (pixelsUpright) {
        try {
            treatAsUpright(meta, *packet);
        } catch (...) {
            // When the change cannot be made, the whole read fails rather than returning a packet
            // that still carries the original orientation.
            return std::nullopt;
        }
    }
    meta.packet = std::move(packet);
    return meta;
}

std::optional<SourceMetadata> readMetadata(const QString& path)
{
    const QFileInfo info(path);
    // Directories, missing paths and other non-files are refused before any parsing.
    if (!info.isFile())
        return std::nullopt;
    // HEIF keeps EXIF and XMP as items of its container, read through libheif
    // (which also decodes the picture, already turned by the container).
    if (isHeifFile(info.absoluteFilePath())) {
        const std::optional<HeifMetadataBlocks> blocks = readHeifMetadataBlocks(info.absoluteFilePath());
        if (!blocks)
            return std::nullopt;
        // pixelsUpright is always true here, because libheif delivers the picture already turned.
        return readMetadataFromBlocks(blocks->exif, blocks->xmp, blocks->iccProfile, true);
    }
    try {
        // A FileIo takes the path literally: no URL or "-" (stdin) interpretation.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(info.absoluteFilePath()).toStdString()));
        return readFromIo(io);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SourceMetadata> readMetadataFromData(const QByteArray& fileBytes)
{
    // An empty buffer is refused before Exiv2 sees it. Otherwise the bytes are used only while
    // readFromIo runs, which finishes before this function returns.
    if (fileBytes.isEmpty())
        return std::nullopt;
    try {
        Exiv2::BasicIo::AutoPtr io(
            new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(fileBytes.constData()), long(fileBytes.size())));
        return readFromIo(io);
    } catch (...) {
        return std::nullopt;
    }
}

int orientationOf(const SourceMetadata& metadata)
{
    // Reads the record, not the packet, so a HEIF read gives 1 even when its tag says 6. A missing
    // or non-numeric key, or a value outside 1..8, also gives 1.
    bool ok = false;
    const int value = metadata.properties.value(QStringLiteral("Orientation")).toInt(&ok);
    return ok && value >= 1 && value <= 8 ? value : 1;
}

bool packetHasMetadata(const MetadataPacket* packet)
{
    // The ICC profile does not count, so a packet from an ICC-only block read reports false.
    return packet && (!packet->exif.empty() || !packet->iptc.empty() || !packet->xmp.empty());
}
} // namespace qrv
