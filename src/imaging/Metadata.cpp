// Metadata reading and writing through Exiv2.
//
// Reading turns Exiv2's containers into the property record the rest of the
// program reads (see Metadata.h) and keeps copies of the containers so the save
// step can write them into the converted file. Writing goes through Exiv2 on an
// in-memory copy of the encoded bytes for JPEG and TIFF; PNG chunks are written
// here because Exiv2 0.27 stores PNG EXIF as a hex text profile instead of an
// eXIf chunk and writes an iCCP chunk without a profile name, which libpng
// (and so Qt) rejects.
#include "imaging/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantList>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace qrv {

// Holds copies of the three Exiv2 containers taken from the source. readFromIo builds one per file
// and stores it, behind a shared pointer, in SourceMetadata::packet. When the converted file is
// saved, embedMetadata passes it to prepareWriteSet, which filters it for the new file. The copies
// stay usable after the source image object is gone.
class MetadataPacket {
public:
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    // readFromIo falls back to little-endian when Exiv2 reports an invalid order. writePng uses
    // this order to encode the eXIf chunk, so the new file keeps the source's byte order.
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian; // of the source's EXIF block
};

namespace {

// A function-local static, so it is built once and in a thread-safe way on first use. It is
// recursive because the XMP toolkit's lock callback takes this same mutex. That callback can run
// on a thread that already holds it through lockExiv2, and a plain mutex would deadlock there.
std::recursive_mutex& exiv2Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// ---------------------------------------------------------------------------
// Library set-up
// ---------------------------------------------------------------------------

void xmpLockCallback(void* data, bool lock)
{
    // `data` is the pointer given to XmpParser::initialize, which is always exiv2Mutex().
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Runs only through lockExiv2, before that function takes the lock. call_once makes the set-up
// happen exactly once, even when several threads make their first call at the same moment.
void ensureExiv2Ready()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Warnings about odd files would otherwise go straight to stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit's start-up is not thread-safe; do it once, and let it
        // serialize its namespace registry on the same lock as everything else.
        Exiv2::XmpParser::initialize(&xmpLockCallback, &exiv2Mutex());
        // HEIF/AVIF/CR3 containers carry EXIF and XMP too.
        Exiv2::enableBMFF(true);
    });
}

} // namespace

// Every use of Exiv2 here goes through this lock: readFromIo and embedMetadata hold the returned
// lock for their whole run. Returning a unique_lock lets the caller keep it until the end of its
// scope.
std::unique_lock<std::recursive_mutex> lockExiv2()
{
    ensureExiv2Ready();
    return std::unique_lock<std::recursive_mutex>(exiv2Mutex());
}

namespace {

// Exiv2 also registers readers for video containers; their parsers are much
// less hardened than the image ones and no image we convert lives in them.
// (Their type numbers come from riffvideo.hpp, matroskavideo.hpp,
// quicktimevideo.hpp and asfvideo.hpp, which do not compile on their own.)
bool isReadableImageType(int type)
{
    // `none` is what getType gives for bytes Exiv2 does not recognise, so unknown files are
    // rejected along with the four video containers.
    constexpr int kRiff = 20, kMatroska = 21, kQuickTime = 22, kAsf = 24;
    return type != Exiv2::ImageType::none && type != kRiff && type != kMatroska && type != kQuickTime
           && type != kAsf;
}

// ---------------------------------------------------------------------------
// Value conversion
// ---------------------------------------------------------------------------

// Text from metadata bytes: up to the first NUL, UTF-8 when it is valid UTF-8
// (what current cameras and editors write), Latin-1 otherwise, trailing blanks removed.
QString decodeText(const char* data, std::size_t size)
{
    // Only the text before the first NUL is kept. For example, "Canon\0\0\0" becomes "Canon".
    // `size` can only shrink here.
    if (const void* nul = std::memchr(data, 0, size))
        size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    // The decoder checks the whole buffer at once. A single invalid sequence anywhere turns the
    // whole text into Latin-1, so the two encodings are never mixed. For example, a lone byte 0xE9
    // fails as UTF-8 and becomes é.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    qsizetype end = text.size();
    // Only trailing blanks are removed; leading ones are kept.
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1).isNull()))
        --end;
    text.truncate(end);
    return text;
}

QString decodeText(const std::string& s) { return decodeText(s.data(), s.size()); }

// Accepts a rational "a/b" or a plain decimal, with surrounding blanks allowed. For example,
// "24/1" gives 24, " 2.8 " gives 2.8 and "-1/3" gives about -0.333. A zero denominator ("1/0"), an
// empty string and non-finite text such as "inf" all give nullopt.
std::optional<double> parseNumberText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    bool ok = false;
    if (slash >= 0) {
        bool okDen = false;
        const qint64 num = t.left(slash).toLongLong(&ok);
        const qint64 den = t.mid(slash + 1).toLongLong(&okDen);
        if (!ok || !okDen || den == 0)
            return std::nullopt;
        return double(num) / double(den);
    }
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// These types are read through toLong, one integer per component. UNDEFINED counts as an integer
// type, so tags stored as UNDEFINED, such as FileSource, come out as their byte value.
bool isIntegerType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::undefined:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

// Component `i` of a numeric value; nullopt for missing components, rationals
// with a zero denominator and non-numeric types.
std::optional<double> numberAt(const Exiv2::Value& value, long i)
{
    // Any index outside count() gives nullopt, so callers may ask for component 0 of any value.
    if (i < 0 || i >= value.count())
        return std::nullopt;
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::unsignedRational) {
        // Rationals are read from value_ directly, so a zero denominator can be caught before
        // dividing. For example, 28/10 gives 2.8, and 0/0 gives nullopt. A failed cast, or value_
        // being shorter than count(), also gives nullopt.
        const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
        if (!v || std::size_t(i) >= v->value_.size() || v->value_[i].second == 0)
            return std::nullopt;
        return double(v->value_[i].first) / double(v->value_[i].second);
    }
    if (type == Exiv2::signedRational) {
        const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&value);
        if (!v || std::size_t(i) >= v->value_.size() || v->value_[i].second == 0)
            return std::nullopt;
        return double(v->value_[i].first) / double(v->value_[i].second);
    }
    if (isIntegerType(type))
        return double(value.toLong(i));
    if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
        const double x = value.toFloat(i);
        return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
    }
    // XMP text holds a single string, so only component 0 exists. It is parsed like "28/10" or
    // "2.8".
    if (type == Exiv2::xmpText && i == 0)
        return parseNumberText(decodeText(value.toString()));
    return std::nullopt;
}

// Integer types are taken as they are. Rationals, floats and XMP text are rounded with std::round,
// which rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
std::optional<int> intAt(const Exiv2::Value& value, long i)
{
    if (i < 0 || i >= value.count())
        return std::nullopt;
    double x = 0;
    if (isIntegerType(value.typeId())) {
        x = double(value.toLong(i));
    } else {
        const std::optional<double> n = numberAt(value, i);
        if (!n)
            return std::nullopt;
        x = std::round(*n);
    }
    // The range check comes before the cast, because converting an out-of-range double to int is
    // undefined. For example, an unsigned LONG of 4000000000 gives nullopt.
    if (x < double(std::numeric_limits<int>::min()) || x > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(x);
}

// The raw bytes of a value as stored (ASCII, UNDEFINED or BYTE data).
std::string rawBytes(const Exiv2::Value& value)
{
    // value.size() is the stored size in bytes. std::max guards against a negative size, and
    // copy() is skipped for an empty value.
    std::string bytes(static_cast<std::size_t>(std::max(0L, value.size())), '\0');
    if (!bytes.empty())
        value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return bytes;
}

std::optional<QString> textOf(const Exiv2::Value& value)
{
    QString text;
    // Only types that hold text are read; numeric types give nullopt. Empty text also gives
    // nullopt, so put() leaves the property out instead of storing "".
    switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::undefined:
    case Exiv2::unsignedByte: {
        const std::string bytes = rawBytes(value);
        text = decodeText(bytes);
        break;
    }
    case Exiv2::comment:
        if (const auto* c = dynamic_cast<const Exiv2::CommentValue*>(&value))
            text = decodeText(c->comment());
        break;
    case Exiv2::xmpText:
        text = decodeText(value.toString());
        break;
    case Exiv2::langAlt:
        if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
            // For language alternatives, "x-default" is used when present; otherwise the first
            // entry is taken.
            const auto it = alt->value_.find("x-default");
            if (it != alt->value_.end())
                text = decodeText(it->second);
            else if (!alt->value_.empty())
                text = decodeText(alt->value_.begin()->second);
        }
        break;
    default:
        return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// EXIF UserComment: an 8-byte character-set marker followed by the text.
std::optional<QString> userCommentOf(const Exiv2::Value& value)
{
    // Exiv2's comment type already knows the marker; textOf reads the text through
    // CommentValue::comment().
    if (value.typeId() == Exiv2::comment)
        return textOf(value);
    std::string bytes = rawBytes(value);
    // Each marker is exactly 8 bytes, with the padding NULs written out. The marker must be cut
    // off before decoding, because decodeText stops at the first NUL. Without the cut, an ASCII or
    // all-zero marker would leave empty text. For example, "ASCII\0\0\0Hello" gives "Hello". When
    // no marker matches, all bytes are decoded as they stand.
    static const char* const kMarkers[] = {"ASCII\0\0\0", "UNICODE\0", "JIS\0\0\0\0\0", "\0\0\0\0\0\0\0\0"};
    if (bytes.size() >= 8) {
        for (const char* marker : kMarkers) {
            if (std::memcmp(bytes.data(), marker, 8) == 0) {
                if (std::memcmp(marker, "UNICODE", 7) == 0) {
                    // UCS-2 without a reliable byte order: take the common little-endian form.
                    QString text;
                    // Bytes are paired low byte first: 'H',0 gives U+0048. An odd last byte is
                    // dropped. The result goes back through decodeText so that an embedded U+0000
                    // ends the text and trailing blanks are trimmed.
                    for (std::size_t k = 8; k + 1 < bytes.size(); k += 2)
                        text += QChar(char16_t(static_cast<unsigned char>(bytes[k])
                                               | (static_cast<unsigned char>(bytes[k + 1]) << 8)));
                    const QString trimmed = decodeText(text.toStdString());
                    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
                }
                bytes.erase(0, 8);
                break;
            }
        }
    }
    const QString text = decodeText(bytes);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// "0221" -> [2, 2, 1], "0100" -> [1, 0], "0230" -> [2, 3].
std::optional<QVariantList> versionListOf(const Exiv2::Value& value)
{
    // Only the first four bytes are read; a shorter value gives nullopt. The fourth digit is added
    // only when it is non-zero, so bytes {0,2,0,0} give [2,0], and the binary form {0,2,2,1} gives
    // [2,2,1].
    const std::string bytes = rawBytes(value);
    if (bytes.size() < 4)
        return std::nullopt;
    int digits[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[std::size_t(i)]);
        if (c >= '0' && c <= '9')
            digits[i] = c - '0';
        else if (c <= 9) // some writers store the digits as numbers
            digits[i] = c;
        else
            return std::nullopt;
    }
    QVariantList list{digits[0] * 10 + digits[1], digits[2]};
    if (digits[3] != 0)
        list << digits[3];
    return list;
}

// Unusable components are skipped, so the list can be shorter than count(). For example, a
// LensSpecification of 24/1 70/1 0/0 0/0 gives [24, 70], because each 0/0 gives nullopt in
// numberAt.
QVariantList doubleListOf(const Exiv2::Value& value)
{
    QVariantList list;
    for (long i = 0; i < value.count(); ++i)
        if (const auto x = numberAt(value, i))
            list << *x;
    return list;
}

QVariantList intListOf(const Exiv2::Value& value)
{
    QVariantList list;
    for (long i = 0; i < value.count(); ++i)
        if (const auto x = intAt(value, i))
            list << *x;
    return list;
}

// XMP lists of rationals ("24/1 70/1 0/0 0/0"); unusable entries are skipped.
QVariantList doubleListOfText(const QString& text)
{
    QVariantList list;
    // Runs of blanks and commas separate the entries. With the example above, the two 0/0 parts
    // fail parseNumberText and the result is [24, 70].
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (const auto x = parseNumberText(part))
            list << *x;
    return list;
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

const Exiv2::Value* exifValue(const Exiv2::ExifData& data, const char* key)
{
    // Anything thrown while building the key or searching counts as "absent", and so does a value
    // with no components. findKey returns the first datum with this key.
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &it->value();
    } catch (...) {
        return nullptr;
    }
}

// Same rules as exifValue, but returns the whole datum, because print() is called on the datum.
const Exiv2::Exifdatum* exifDatum(const Exiv2::ExifData& data, const char* key)
{
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &*it;
    } catch (...) {
        return nullptr;
    }
}

const Exiv2::Value* xmpValue(const Exiv2::XmpData& data, const char* key)
{
    try {
        const auto it = data.findKey(Exiv2::XmpKey(key));
        if (it == data.end() || it->count() == 0)
            return nullptr;
        return &it->value();
    } catch (...) {
        return nullptr;
    }
}

std::optional<QString> exifText(const Exiv2::ExifData& data, const char* key)
{
    const Exiv2::Value* v = exifValue(data, key);
    return v ? textOf(*v) : std::nullopt;
}

std::optional<QString> xmpText(const Exiv2::XmpData& data, const char* key)
{
    const Exiv2::Value* v = xmpValue(data, key);
    return v ? textOf(*v) : std::nullopt;
}

// An empty optional adds nothing, so a group holds only the properties the file really has.
// QVariant::fromValue keeps the C++ type, giving an int, double, QString or QVariantList.
template <typename T> void put(QVariantMap& map, const char* name, const std::optional<T>& value)
{
    if (value)
        map.insert(QLatin1String(name), QVariant::fromValue(*value));
}

void putList(QVariantMap& map, const char* name, const QVariantList& list)
{
    if (!list.isEmpty())
        map.insert(QLatin1String(name), list);
}

// Each table row pairs a property name in the returned map with the Exiv2 key it is read from.
struct Field {
    const char* name; // property name
    const char* key;  // Exiv2 key
};

// ---------------------------------------------------------------------------
// Property groups
// ---------------------------------------------------------------------------

QVariantMap tiffGroup(const Exiv2::ExifData& exif)
{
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
    // This is the raw first component, with no range check. The top-level "Orientation" from
    // sourceOrientation is the checked one.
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
    // Each value is the first component as a double. For example, an ExposureTime of 1/250 gives
    // 0.004, and an FNumber of 28/10 gives 2.8.
    static constexpr Field kNumbers[] = {
        {"ExposureTime", "Exif.Photo.ExposureTime"},
        {"FNumber", "Exif.Photo.FNumber"},
        {"ExposureBiasValue", "Exif.Photo.ExposureBiasValue"},
        {"MaxApertureValue", "Exif.Photo.MaxApertureValue"},
        {"ApertureValue", "Exif.Photo.ApertureValue"},
        {"ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue"},
        {"BrightnessValue", "Exif.Photo.BrightnessValue"},
        {"FocalLength", "Exif.Photo.FocalLength"},
        {"DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio"},
        {"SubjectDistance", "Exif.Photo.SubjectDistance"},
    };
    // Each value is the first component through intAt. For FileSource and SceneType, which are
    // UNDEFINED, this is their byte value.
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
    // Version values that are not four digit bytes are left out, as versionListOf returns nullopt
    // for them.
    for (const Field& f : kVersions)
        if (const auto* v = exifValue(exif, f.key))
            put(map, f.name, versionListOf(*v));
    // ISOSpeedRatings can hold several values; all usable ones are kept in order.
    if (const auto* v = exifValue(exif, "Exif.Photo.ISOSpeedRatings"))
        putList(map, "ISOSpeedRatings", intListOf(*v));
    if (const auto* v = exifValue(exif, "Exif.Photo.LensSpecification"))
        putList(map, "LensSpecification", doubleListOf(*v));
    if (const auto* v = exifValue(exif, "Exif.Photo.SubjectArea"))
        putList(map, "SubjectArea", intListOf(*v));
    if (const auto* v = exifValue(exif, "Exif.Photo.UserComment"))
        put(map, "UserComment", userCommentOf(*v));
    return map;
}

// A maker-note lens description Exiv2 printed from a lookup table, accepted only
// when it reads like a lens name rather than a number, a code or a list of guesses.
bool isLensName(const QString& printed, const QString& raw)
{
    // A printed name is rejected in these cases: it equals the raw value, meaning the lookup found
    // no name; it starts with "("; it has no letter; or it contains one of the rejected words. For
    // example, a printed "Canon EF 50mm f/1.8 or Sigma 50mm" fails on " or ".
    const QString t = printed.trimmed();
    if (t.isEmpty() || t == raw.trimmed() || t.startsWith(QLatin1Char('(')))
        return false;
    if (!std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); }))
        return false;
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
    // Text keys are checked in this order, and the first usable one wins. An empty `raw` leaves
    // only the letter and word checks.
    for (const char* key : kTextKeys)
        if (const auto text = exifText(exif, key); text && isLensName(*text, QString()))
            return text;

    // Maker notes that store a lens number Exiv2 knows how to name.
    static const char* const kPrintedKeys[] = {
        "Exif.CanonCs.LensType",     "Exif.NikonLd3.LensIDNumber", "Exif.NikonLd2.LensIDNumber",
        "Exif.NikonLd1.LensIDNumber", "Exif.Pentax.LensType",       "Exif.PentaxDng.LensType",
        "Exif.OlympusEq.LensType",   "Exif.Sony1.LensID",          "Exif.Sony2.LensID",
        "Exif.Minolta.LensID",       "Exif.Samsung2.LensType",
    };
    // The first key whose printed form passes isLensName wins. print() is given the whole
    // container so the printer can look at other tags. A key whose printing throws is skipped, and
    // the next one is tried.
    for (const char* key : kPrintedKeys) {
        const Exiv2::Exifdatum* d = exifDatum(exif, key);
        if (!d)
            continue;
        try {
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
    QVariantMap map;
    // Each property is taken from the first source that has it: standard EXIF, then XMP aux, then
    // maker notes. Earlier sources take precedence, even when a later one holds different text.
    std::optional<QString> lens = exifText(exif, "Exif.Photo.LensModel");
    if (!lens)
        lens = xmpText(xmp, "Xmp.aux.Lens");
    if (!lens)
        lens = makerNoteLens(exif);
    put(map, "LensModel", lens);

    QVariantList lensInfo;
    if (const auto* v = exifValue(exif, "Exif.Photo.LensSpecification"))
        lensInfo = doubleListOf(*v);
    // The XMP LensInfo text is used only when EXIF gave no usable component at all, so two 0/0
    // entries alone would still fall back to it.
    if (lensInfo.isEmpty())
        if (const auto text = xmpText(xmp, "Xmp.aux.LensInfo"))
            lensInfo = doubleListOfText(*text);
    putList(map, "LensInfo", lensInfo);

    std::optional<QString> serial = exifText(exif, "Exif.Photo.BodySerialNumber");
    if (!serial)
        serial = xmpText(xmp, "Xmp.aux.SerialNumber");
    put(map, "SerialNumber", serial);

    if (const auto text = xmpText(xmp, "Xmp.aux.ImageNumber")) {
        // Stored only when the whole text is an integer: "123" is stored, but "12a" and "" are
        // not.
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
    // Signed rationals lose their sign; the hemisphere stays in the LatitudeRef and LongitudeRef
    // text properties. A value that is not rational gives no parts and so nullopt. For example,
    // 52/1 30/1 3600/100 gives 52 + 30/60 + 36/3600 = 52.51.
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
    static constexpr double kScale[] = {1.0, 60.0, 3600.0};
    double degrees = 0;
    // Only the first three parts count. A 0/0 in the degrees part gives nullopt, but in the
    // minutes or seconds part it is skipped.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, parts.size()); ++i) {
        const auto [num, den] = parts[i];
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
    // For example, 14/1 5/1 3250/100 gives a total of 50732.5 seconds. That is 50732 / 3600 = 14
    // hours, (50732 / 60) % 60 = 5 minutes and 50732 % 60 = 32 seconds, so the result is
    // "14:05:32.5". Hours do not wrap at 24.
    if (value.count() < 3)
        return std::nullopt;
    const auto h = numberAt(value, 0), m = numberAt(value, 1), s = numberAt(value, 2);
    if (!h || !m || !s || *h < 0 || *m < 0 || *s < 0)
        return std::nullopt;
    double total = *h * 3600.0 + *m * 60.0 + *s;
    // The cap keeps the later qint64 conversion and the hour count bounded.
    if (total > 1e7)
        return std::nullopt;
    // Rounding to microseconds removes floating-point noise before the fraction is printed.
    total = std::round(total * 1e6) / 1e6;
    const qint64 whole = qint64(std::floor(total));
    const double fraction = total - double(whole);
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                       .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (fraction > 0) {
        QString digits = QString::number(fraction, 'f', 6).mid(1); // ".xxxxxx"
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        // A fraction that is only noise prints as ".000000" and chops down to "."; its size of 1
        // keeps it out of the text.
        if (digits.size() > 1)
            text += digits;
    }
    return text;
}

QVariantMap gpsGroup(const Exiv2::ExifData& exif)
{
    static constexpr Field kText[] = {
        {"LatitudeRef", "Exif.GPSInfo.GPSLatitudeRef"},
        {"LongitudeRef", "Exif.GPSInfo.GPSLongitudeRef"},
        {"DateStamp", "Exif.GPSInfo.GPSDateStamp"},
        {"ImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef"},
        {"SpeedRef", "Exif.GPSInfo.GPSSpeedRef"},
        {"MapDatum", "Exif.GPSInfo.GPSMapDatum"},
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
    // The degrees stay unsigned here; the sign is given separately by LatitudeRef and
    // LongitudeRef.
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
    // IPTC allows a dataset to repeat, so every non-empty datum with the key is collected. For
    // example, two Byline datasets "A" and "B" give "A; B". The whole container is scanned once
    // per field.
    for (const Field& f : kText) {
        QStringList values;
        for (const Exiv2::Iptcdatum& d : iptc)
            if (d.key() == f.key && d.count() > 0)
                if (const QString text = decodeText(d.toString()); !text.isEmpty())
                    values << text;
        if (!values.isEmpty())
            map.insert(QLatin1String(f.name), values.join(QStringLiteral("; ")));
    }
    // Keywords stay a list in container order instead of being joined.
    QVariantList keywords;
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.key() == "Iptc.Application2.Keywords" && d.count() > 0)
            if (const QString text = decodeText(d.toString()); !text.isEmpty())
                keywords << text;
    putList(map, "Keywords", keywords);
    return map;
}

// EXIF is tried first. If it is missing or outside 1..8, XMP tiff:Orientation is tried, and the
// final value must also lie in 1..8. For example, an EXIF value of 0 is dropped, and an XMP value
// of 6 then gives 6.
std::optional<int> sourceOrientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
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
    // A unit that cannot be read also falls back to 2.
    int unit = 2; // TIFF's default unit is the inch
    if (const auto* v = exifValue(exif, "Exif.Image.ResolutionUnit"))
        unit = intAt(*v, 0).value_or(2);
    double scale = 0;
    // A unit of 3 means centimetres, so 118.11 pixels per centimetre × 2.54 gives 300 DPI. Unit 1
    // (none) and unknown units store no DPI at all. Non-positive resolutions are skipped.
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

// Each group is built under its own try. One group that throws is left out without losing the
// others, and an empty group adds no key.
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

// Gives the property record: top-level Orientation, DPIWidth/DPIHeight and ProfileName, plus the
// groups in braces. The top-level values sit in their own try, so a failure there still lets the
// groups be built. The profile name needs no Exiv2 call.
QVariantMap buildProperties(const MetadataPacket& packet, const QByteArray& icc)
{
    QVariantMap props;
    try {
        if (const auto orientation = sourceOrientation(packet.exif, packet.xmp))
            props.insert(QStringLiteral("Orientation"), *orientation);
        putResolution(props, packet.exif);
    } catch (...) {
    }
    if (!icc.isEmpty())
        if (const QString name = iccProfileDescription(icc); !name.isEmpty())
            props.insert(QStringLiteral("ProfileName"), name);
    putGroup(props, "{TIFF}", [&] { return tiffGroup(packet.exif); });
    putGroup(props, "{Exif}", [&] { return exifGroup(packet.exif); });
    putGroup(props, "{ExifAux}", [&] { return exifAuxGroup(packet.exif, packet.xmp); });
    putGroup(props, "{GPS}", [&] { return gpsGroup(packet.exif); });
    putGroup(props, "{IPTC}", [&] { return iptcGroup(packet.iptc); });
    return props;
}

std::optional<SourceMetadata> readFromIo(Exiv2::BasicIo::AutoPtr io)
{
    // The lock is held until the containers and the profile have been copied out of `image`.
    const auto lock = lockExiv2();
    try {
        // getType only looks at the start of the stream, so rejected types are never handed to
        // their parsers.
        if (!isReadableImageType(Exiv2::ImageFactory::getType(*io)))
            return std::nullopt;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get())
            return std::nullopt;
        // Throws on damaged files, which ends in the catch below. A readable file without metadata
        // still returns a record with empty containers and few or no properties.
        image->readMetadata();

        auto packet = std::make_shared<MetadataPacket>();
        packet->exif = image->exifData();
        packet->iptc = image->iptcData();
        packet->xmp = image->xmpData();
        const Exiv2::ByteOrder order = image->byteOrder();
        // An invalid byte order (none reported) is replaced with little-endian, so writePng always
        // gets a usable order.
        packet->byteOrder = order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order;

        SourceMetadata meta;
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            if (icc && icc->pData_ && icc->size_ > 0)
                meta.iccProfile = QByteArray(reinterpret_cast<const char*>(icc->pData_), qsizetype(icc->size_));
        }
        meta.properties = buildProperties(*packet, meta.iccProfile);
        meta.packet = std::move(packet);
        return meta;
    } catch (...) {
        // Any Exiv2 failure, including an unknown or refused type, gives nullopt, never a partial
        // record.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Writing: what is copied
// ---------------------------------------------------------------------------

// Main-IFD tags that describe how the source stored its pixels (or embed other
// containers that are written separately): never copied into a new file.
bool isStorageTag(uint16_t tag)
{
    // Called only for tags in the "Image" group, from keepExifDatum. Tag numbers are standard
    // TIFF, EXIF and DNG tags.
    switch (tag) {
    case 0x00fe: // NewSubfileType
    case 0x00ff: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0107: // Thresholding
    case 0x0108: // CellWidth
    case 0x0109: // CellLength
    case 0x010a: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x0118: // MinSampleValue
    case 0x0119: // MaxSampleValue
    case 0x011c: // PlanarConfiguration
    case 0x0122: // GrayResponseUnit
    case 0x0123: // GrayResponseCurve
    case 0x0124: // T4Options
    case 0x0125: // T6Options
    case 0x013d: // Predictor
    case 0x0140: // ColorMap
    case 0x0141: // HalftoneHints
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014a: // SubIFDs
    case 0x014c: // InkSet
    case 0x014d: // InkNames
    case 0x014e: // NumberOfInks
    case 0x0150: // DotRange
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x0154: // SMinSampleValue
    case 0x0155: // SMaxSampleValue
    case 0x0156: // TransferRange
    case 0x0157: // ClipPath
    case 0x015a: // Indexed
    case 0x015b: // JPEGTables
    case 0x015f: // OPIProxy
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x0214: // ReferenceBlackWhite
    case 0x02bc: // XMLPacket (XMP is written from the XMP container)
    case 0x828d: // CFARepeatPatternDim
    case 0x828e: // CFAPattern
    case 0x83bb: // IPTCNAA (IPTC is written from the IPTC container)
    case 0x8649: // ImageResources (Photoshop resources, may hold thumbnails)
    case 0x8773: // InterColorProfile (the profile is written on its own)
    case 0x935c: // ImageSourceData (Photoshop layers)
        return true;
    default:
        break;
    }
    if (tag >= 0x0200 && tag <= 0x0209) // JPEGProc ... JPEGACTables (old-style JPEG)
        return true;
    if (tag >= 0xc612 && tag <= 0xc7ff) // DNG raw storage and calibration
        return true;
    return false;
}

bool keepExifDatum(const Exiv2::Exifdatum& d, bool keepMakerNotes)
{
    // Photo keeps everything except the MakerNote tag unless maker notes are kept. GPS and
    // interoperability data are always kept. Any other group is dropped, except maker groups when
    // keepMakerNotes is set.
    const std::string group = d.groupName();
    if (group == "Image")
        return !isStorageTag(d.tag());
    if (group == "Photo")
        return keepMakerNotes || d.tag() != 0x927c; // MakerNote
    if (group == "GPSInfo" || group == "Iop")
        return true;
    if (!keepMakerNotes || !Exiv2::ExifTags::isMakerGroup(group))
        return false;
    // Maker notes keep their own thumbnails and previews of the source picture.
    const std::string name = d.tagName();
    // A maker datum is dropped when either its group name or its tag name mentions a thumbnail or
    // preview.
    for (const std::string* text : {&group, &name})
        if (text->find("Thumbnail") != std::string::npos || text->find("Preview") != std::string::npos)
            return false;
    return true;
}

// XMP properties that repeat the source's storage layout or its thumbnail, or
// digests of EXIF values that no longer match once the EXIF is rewritten.
bool dropXmpKey(const std::string& key)
{
    static constexpr std::string_view kDropped[] = {
        "Xmp.tiff.ImageWidth",
        "Xmp.tiff.ImageLength",
        "Xmp.tiff.BitsPerSample",
        "Xmp.tiff.Compression",
        "Xmp.tiff.PhotometricInterpretation",
        "Xmp.tiff.SamplesPerPixel",
        "Xmp.tiff.PlanarConfiguration",
        "Xmp.tiff.YCbCrSubSampling",
        "Xmp.tiff.YCbCrPositioning",
        "Xmp.tiff.StripOffsets",
        "Xmp.tiff.RowsPerStrip",
        "Xmp.tiff.StripByteCounts",
        "Xmp.tiff.JPEGInterchangeFormat",
        "Xmp.tiff.JPEGInterchangeFormatLength",
        "Xmp.tiff.NativeDigest",
        "Xmp.exif.NativeDigest",
        "Xmp.xmp.Thumbnails",
        "Xmp.photoshop.ICCProfile",
    };
    // A key is dropped when it equals an entry, or continues it with '[' (array item) or '/'
    // (struct field). So "Xmp.xmp.Thumbnails[1]/xmpGImg:image" is dropped, but a longer name such
    // as "Xmp.tiff.ImageWidthX" would not be.
    const std::string_view k(key);
    for (std::string_view d : kDropped) {
        if (k.size() >= d.size() && k.substr(0, d.size()) == d
            && (k.size() == d.size() || k[d.size()] == '[' || k[d.size()] == '/'))
            return true;
    }
    return false;
}

// The filtered copy for one write attempt; embedMetadata builds a new one for each attempt.
struct WriteSet {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian;
};

WriteSet prepareWriteSet(const MetadataPacket* packet, MetadataTarget target, const MetadataEdits& edits,
                         bool keepMakerNotes, bool keepXmp)
{
    WriteSet set;
    // With no packet the set stays empty, but the writers still run, so an ICC profile can be
    // embedded on its own.
    if (!packet)
        return set;
    set.byteOrder = packet->byteOrder;
    for (const Exiv2::Exifdatum& d : packet->exif) {
        if (!keepExifDatum(d, keepMakerNotes))
            continue;
        // Maker-group ASCII data is copied as stored; only standard tags are rewritten.
        if (d.typeId() == Exiv2::asciiString && !Exiv2::ExifTags::isMakerGroup(d.groupName())) {
            // Cameras pad text with NULs or leave out the terminator; write the
            // text itself, terminated once, and nothing for empty text.
            std::string text = rawBytes(d.value());
            // strlen stops at the first NUL, so "Canon\0\0\0" becomes "Canon". Text with no
            // terminator is also fine, since std::string always provides one through c_str().
            text.resize(std::strlen(text.c_str()));
            if (text.empty())
                continue;
            Exiv2::Exifdatum copy(d);
            copy.setValue(text);
            set.exif.add(copy);
            continue;
        }
        set.exif.add(d);
    }
    // The edits apply only when some EXIF survived filtering, so a source without EXIF does not
    // get a new block just for these tags. operator[] adds a tag that is missing.
    if (!set.exif.empty()) {
        if (edits.resetOrientation)
            set.exif["Exif.Image.Orientation"] = uint16_t(1);
        if (edits.pixelWidth > 0)
            set.exif["Exif.Photo.PixelXDimension"] = uint32_t(edits.pixelWidth);
        if (edits.pixelHeight > 0)
            set.exif["Exif.Photo.PixelYDimension"] = uint32_t(edits.pixelHeight);
        // EXIF requires the chroma siting for JPEG; our JPEG encoder (like every
        // JFIF writer) samples chroma centred.
        if (target == MetadataTarget::Jpeg)
            set.exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);
    }
    // IPTC is copied whole; none of its datasets describe pixel storage.
    set.iptc = packet->iptc;
    if (keepXmp) {
        for (const Exiv2::Xmpdatum& d : packet->xmp)
            if (!dropXmpKey(d.key()))
                set.xmp.add(d);
        // Unlike the EXIF edits above, this only changes XMP properties that already exist; it
        // never adds one.
        auto replace = [&](const char* key, const std::string& value) {
            const Exiv2::XmpKey k(key);
            const auto it = set.xmp.findKey(k);
            if (it != set.xmp.end())
                it->setValue(value);
        };
        if (edits.resetOrientation)
            replace("Xmp.tiff.Orientation", "1");
        if (edits.pixelWidth > 0)
            replace("Xmp.exif.PixelXDimension", std::to_string(edits.pixelWidth));
        if (edits.pixelHeight > 0)
            replace("Xmp.exif.PixelYDimension", std::to_string(edits.pixelHeight));
    }
    return set;
}

// Exiv2 checks a profile the same way before accepting it; PNG gets the same check.
bool isPlausibleIcc(const QByteArray& icc)
{
    // 132 bytes is the 128-byte header plus the 4-byte tag count. The size declared in the first
    // four bytes must equal the real size, and "acsp" must sit at offset 36.
    if (icc.size() < 132)
        return false;
    const quint32 declared = qFromBigEndian<quint32>(icc.constData());
    return declared == quint32(icc.size()) && std::memcmp(icc.constData() + 36, "acsp", 4) == 0;
}

// ---------------------------------------------------------------------------
// Writing: JPEG and TIFF through Exiv2
// ---------------------------------------------------------------------------

enum class WriteResult { Ok, BadInput, Failed };

// Opens Exiv2 on the encoded bytes in memory. BadInput means the bytes are not what `target` says,
// and retrying with less metadata would not help. Failed covers errors while writing, after which
// embedMetadata tries again with less. `out` is set only on Ok.
WriteResult writeWithExiv2(const QByteArray& encoded, MetadataTarget target, const WriteSet& set,
                           const QByteArray& icc, QByteArray* out)
{
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                          long(encoded.size()));
        if (!image.get())
            return WriteResult::BadInput;
        const int expected = target == MetadataTarget::Jpeg ? Exiv2::ImageType::jpeg : Exiv2::ImageType::tiff;
        if (image->imageType() != expected)
            return WriteResult::BadInput;
        // Keep what the encoder wrote itself (its own profile, comments).
        image->readMetadata();
    } catch (...) {
        return WriteResult::BadInput;
    }
    try {
        // These calls replace the three containers read from the encoded file. The encoder's own
        // ICC profile and comment are kept unless a profile is given below.
        image->setExifData(set.exif);
        image->setIptcData(set.iptc);
        image->setXmpData(set.xmp);
        if (!icc.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            // The second argument asks Exiv2 to check the profile before accepting it.
            image->setIccProfile(profile, true);
        }
        image->writeMetadata();

        // After writeMetadata, the image's own io holds the rewritten file. It is reopened and
        // read back in full, and a short or empty read counts as Failed.
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return WriteResult::Failed;
        const long size = long(io.size());
        Exiv2::DataBuf bytes = io.read(size);
        io.close();
        if (bytes.size_ != size || size <= 0)
            return WriteResult::Failed;
        *out = QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
        return WriteResult::Ok;
    } catch (...) {
        return WriteResult::Failed;
    }
}

// ---------------------------------------------------------------------------
// Writing: PNG chunks
// ---------------------------------------------------------------------------

quint32 crc32(const char* data, qsizetype size, quint32 crc = 0)
{
    // The standard CRC-32 used by PNG and zlib, with a table built once on first call. The
    // inversion at the start and end lets a result be passed back in as `crc` to continue over
    // more bytes.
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

// The length counts only the data, and the CRC covers the type and data but not the length, hence
// the 4-byte offset. For example, a 10-byte payload makes a 22-byte chunk.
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
    qToBigEndian<quint32>(crc32(chunk.constData() + 4, chunk.size() - 4), crc);
    chunk.append(crc, 4);
    return chunk;
}

// A zlib stream (qCompress prefixes the uncompressed length, which PNG does not want).
QByteArray zlibCompress(const QByteArray& data)
{
    // qCompress puts a 4-byte big-endian length before the zlib stream. An empty result means
    // compression gave nothing, and callers treat it as failure.
    const QByteArray compressed = qCompress(data, 9);
    return compressed.size() > 4 ? compressed.mid(4) : QByteArray();
}

// The "Raw profile type" text convention for IPTC in PNG: type name, length and
// hex digits, wrapped in a zTXt chunk.
QByteArray rawProfileText(const char* type, const QByteArray& data)
{
    // For example, 1000 bytes of IPTC give "\niptc\n", then "    1000" padded to 8 characters,
    // then 2000 hex digits in 28 lines: 27 lines of 72 digits and one of 56.
    QByteArray text = QByteArray("\n") + type + "\n";
    text += QByteArray::number(data.size()).rightJustified(8, ' ') + "\n";
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 72)
        text += hex.mid(i, 72) + "\n";
    return text;
}

QByteArray textChunkKeyword(const char* data, quint32 length)
{
    // PNG keywords are at most 79 bytes followed by a NUL, so only the first 80 bytes are
    // searched. Without a NUL the keyword is empty, and the chunk is never treated as replaced.
    const quint32 limit = std::min<quint32>(length, 80);
    const void* nul = std::memchr(data, 0, limit);
    return nul ? QByteArray(data, static_cast<const char*>(nul) - data) : QByteArray();
}

WriteResult writePng(const QByteArray& encoded, const WriteSet& set, const QByteArray& icc, QByteArray* out)
{
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // 8 + 25 is the signature plus the smallest IHDR chunk (13 data bytes and 12 bytes of
    // framing).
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
    // Each chunk's length must fit in the remaining bytes and in PNG's 2^31-1 limit. The walk
    // stops at IEND, so any bytes after it are not copied into the result.
    while (pos + 12 <= encoded.size()) {
        const quint32 length = qFromBigEndian<quint32>(encoded.constData() + pos);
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

    // All new chunks are built before anything is assembled, so any failure returns with `out`
    // untouched.
    QByteArray added;
    try {
        if (!icc.isEmpty()) {
            if (!isPlausibleIcc(icc))
                return WriteResult::Failed;
            const QByteArray compressed = zlibCompress(icc);
            if (compressed.isEmpty())
                return WriteResult::Failed;
            // After the name come its terminating NUL and compression method 0 (deflate), then the
            // zlib stream.
            added += pngChunk("iCCP", QByteArray("ICC Profile") + '\0' + '\0' + compressed);
        }
        if (!set.exif.empty()) {
            Exiv2::Blob blob;
            // The eXIf payload is the EXIF in its TIFF structure, in the source's byte order.
            Exiv2::ExifParser::encode(blob, set.byteOrder, set.exif);
            if (!blob.empty())
                added += pngChunk("eXIf", QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size())));
        }
        if (!set.iptc.empty()) {
            // IPTC is wrapped first as a Photoshop resource block, then as raw-profile hex text in
            // a zTXt chunk with compression method 0.
            const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, set.iptc);
            if (irb.size_ > 0) {
                const QByteArray data(reinterpret_cast<const char*>(irb.pData_), qsizetype(irb.size_));
                added += pngChunk("zTXt", QByteArray("Raw profile type iptc") + '\0' + '\0'
                                              + zlibCompress(rawProfileText("iptc", data)));
            }
        }
        if (!set.xmp.empty()) {
            std::string packet;
            // A non-zero return means the XMP could not be serialised, and the write fails.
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
        if (c.type == "eXIf")
            return true;
        if (!icc.isEmpty() && (c.type == "iCCP" || c.type == "sRGB" || c.type == "cICP"))
            return true;
        if (c.type == "tEXt" || c.type == "zTXt" || c.type == "iTXt") {
            const QByteArray keyword = textChunkKeyword(encoded.constData() + c.offset + 8, c.length);
            return keyword == "XML:com.adobe.xmp" || keyword.startsWith("Raw profile type ");
        }
        return false;
    };

    // The signature is written first, then the surviving chunks in their original order, with the
    // new chunks inserted right after IHDR.
    QByteArray result;
    result.reserve(encoded.size() + added.size());
    result.append(encoded.constData(), 8);
    for (const Chunk& c : chunks) {
        if (replaced(c))
            continue;
        result.append(encoded.constData() + c.offset, 12 + qsizetype(c.length));
        if (c.type == "IHDR")
            result += added; // ahead of PLTE and IDAT, where readers look for them
    }
    *out = result;
    return WriteResult::Ok;
}

// ---------------------------------------------------------------------------
// ICC description
// ---------------------------------------------------------------------------

QString parseIccDescription(const QByteArray& icc)
{
    // The tag table starts at offset 128: a count, then 12-byte entries of signature, offset and
    // size. The loop is bounded by both the count and the data size, so a huge count cannot read
    // past the end. Only the first "desc" entry is used.
    const auto* data = reinterpret_cast<const unsigned char*>(icc.constData());
    const quint64 size = quint64(icc.size());
    if (size < 132)
        return {};
    auto be32 = [&](quint64 at) { return qFromBigEndian<quint32>(data + at); };
    const quint32 count = be32(128);
    for (quint64 i = 0; i < count && 132 + (i + 1) * 12 <= size; ++i) {
        const quint64 entry = 132 + i * 12;
        if (std::memcmp(data + entry, "desc", 4) != 0)
            continue;
        const quint64 offset = be32(entry + 4), length = be32(entry + 8);
        // Both values come from 32-bit fields, so their sum cannot overflow a quint64.
        if (offset + length > size || length < 12)
            return {};
        const unsigned char* tag = data + offset;
        if (std::memcmp(tag, "desc", 4) == 0) {
            // In the 'desc' type, the ASCII byte count sits at offset 8 and the text at offset 12.
            // decodeText cuts the text at its terminating NUL.
            const quint64 chars = qFromBigEndian<quint32>(tag + 8);
            if (chars == 0 || 12 + chars > length)
                return {};
            return decodeText(reinterpret_cast<const char*>(tag + 12), std::size_t(chars));
        }
        // In the 'mluc' type, only the first record is read. Its length sits at 16+4 and its
        // offset, from the tag start, at 16+8. The text is UTF-16 with the high byte first, and an
        // odd last byte is dropped.
        if (std::memcmp(tag, "mluc", 4) == 0 && length >= 28) {
            const quint32 records = qFromBigEndian<quint32>(tag + 8);
            const quint32 recordSize = qFromBigEndian<quint32>(tag + 12);
            if (records == 0 || recordSize < 12 || 16 + quint64(recordSize) > length)
                return {};
            const quint64 textLength = qFromBigEndian<quint32>(tag + 16 + 4);
            const quint64 textOffset = qFromBigEndian<quint32>(tag + 16 + 8);
            if (textOffset + textLength > length)
                return {};
            QString text;
            for (quint64 k = 0; k + 1 < textLength; k += 2)
                text += QChar(char16_t((tag[textOffset + k] << 8) | tag[textOffset + k + 1]));
            return decodeText(text.toUtf8().toStdString());
        }
        return {};
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// Public interface
// ---------------------------------------------------------------------------

std::optional<SourceMetadata> readMetadata(const QString& path)
{
    const QFileInfo info(path);
    // Only regular files are read; directories and missing paths give nullopt.
    if (!info.isFile())
        return std::nullopt;
    try {
        // A FileIo takes the path literally: no URL or "-" (stdin) interpretation.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(info.absoluteFilePath()).toStdString()));
        return readFromIo(io);
    } catch (...) {
        return std::nullopt;
    }
}

// The bytes are read in place and the containers are copied before readFromIo returns, so
// `fileBytes` only needs to live for this call.
std::optional<SourceMetadata> readMetadataFromData(const QByteArray& fileBytes)
{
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

// Reads the top-level property already checked by sourceOrientation, and gives 1 when it is absent
// or not 1..8.
int orientationOf(const SourceMetadata& metadata)
{
    bool ok = false;
    const int value = metadata.properties.value(QStringLiteral("Orientation")).toInt(&ok);
    return ok && value >= 1 && value <= 8 ? value : 1;
}

// An ICC profile alone does not count as metadata here.
bool packetHasMetadata(const MetadataPacket* packet)
{
    return packet && (!packet->exif.empty() || !packet->iptc.empty() || !packet->xmp.empty());
}

// `encoded` is replaced only when a write succeeds. On false it keeps the encoder's bytes.
bool embedMetadata(QByteArray* encoded, MetadataTarget target, const MetadataPacket* packet,
                   const QByteArray& icc, const MetadataEdits& edits)
{
    if (!encoded || encoded->isEmpty())
        return false;
    const auto lock = lockExiv2();

    // Exiv2 refuses blocks that do not fit their container (a JPEG segment holds
    // 64 KB) and some maker notes it cannot re-encode; rather than losing all
    // metadata, retry without maker notes, then without XMP.
    struct Attempt {
        bool makerNotes, xmp;
    };
    // Up to four attempts run in order. For example, a packet with XMP but no maker notes skips
    // the second and fourth attempts, so only the first and third run.
    static constexpr Attempt kAttempts[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    bool hasMakerNotes = false;
    if (packet)
        for (const Exiv2::Exifdatum& d : packet->exif)
            if (Exiv2::ExifTags::isMakerGroup(d.groupName()) || (d.groupName() == "Photo" && d.tag() == 0x927c)) {
                hasMakerNotes = true;
                break;
            }
    const bool hasXmp = packet && !packet->xmp.empty();
    for (const Attempt& attempt : kAttempts) {
        // Dropping something the packet does not have would only repeat an attempt.
        if (&attempt != &kAttempts[0]
            && ((!attempt.makerNotes && !hasMakerNotes) || (!attempt.xmp && !hasXmp)))
            continue;
        QByteArray result;
        WriteResult outcome = WriteResult::Failed;
        try {
            const WriteSet set = prepareWriteSet(packet, target, edits, attempt.makerNotes, attempt.xmp);
            outcome = target == MetadataTarget::Png ? writePng(*encoded, set, icc, &result)
                                                    : writeWithExiv2(*encoded, target, set, icc, &result);
        } catch (...) {
            outcome = WriteResult::Failed;
        }
        if (outcome == WriteResult::Ok) {
            *encoded = result;
            return true;
        }
        // BadInput stops at once, because dropping metadata cannot make the encoded bytes valid.
        if (outcome == WriteResult::BadInput)
            return false;
    }
    return false;
}

QString iccProfileDescription(const QByteArray& icc)
{
    // Read the 'desc' tag directly: QColorSpace only accepts RGB matrix
    // profiles and complains about the rest on stderr.
    QString name = parseIccDescription(icc);
    // QColorSpace is asked only when parsing found no name and the profile passes the same header
    // checks used for writing.
    if (name.isEmpty() && isPlausibleIcc(icc)) {
        const QColorSpace space = QColorSpace::fromIccProfile(icc);
        if (space.isValid())
            name = space.description();
    }
    return name;
}

} // namespace qrv
