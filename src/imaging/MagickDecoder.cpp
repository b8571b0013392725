#include "imaging/MagickDecoder.h"

#include <Magick++.h>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <tiffio.h>
#include <vector>

#include "imaging/CmykConversion.h"
#include "imaging/PixelLimits.h"

namespace qrv {

namespace {
void initMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        Magick::ResourceLimits::width(kMaxImageSide);
        Magick::ResourceLimits::height(kMaxImageSide);
        Magick::ResourceLimits::area(MagickCore::MagickSizeType(kMaxImagePixels));
        Magick::ResourceLimits::memory(MagickCore::MagickSizeType(4) << 30);
        Magick::ResourceLimits::map(MagickCore::MagickSizeType(4) << 30);
        Magick::ResourceLimits::disk(0); // never spill a hostile image to disk
        MagickCore::SetMagickResourceLimit(MagickCore::TimeResource, 120);
    });
}
} // namespace

bool isMagickExtension(const QString& suffix)
{
    static const QSet<QString> kTypes = {
        QStringLiteral("psd"), QStringLiteral("psb"), QStringLiteral("exr"), QStringLiteral("hdr"),
        QStringLiteral("sgi"), QStringLiteral("rgb"), QStringLiteral("rgba"), QStringLiteral("bw"),
        QStringLiteral("pict"), QStringLiteral("pct"), QStringLiteral("pic"), QStringLiteral("fpx"),
        QStringLiteral("fpix"), QStringLiteral("ptng"), QStringLiteral("pnt"), QStringLiteral("mac"),
        QStringLiteral("tga"), QStringLiteral("targa"), QStringLiteral("icns"), QStringLiteral("xbm"),
        QStringLiteral("ico"), QStringLiteral("cur"),
        // TIFF and BMP variants Qt does not read (12/32-bit integer and 64-bit
        // float samples, 16-bit CMYK, embedded JPEG/PNG in BMP).
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp")};
    return kTypes.contains(suffix.toLower());
}

namespace {
// ImageMagick installs its own process-wide libtiff message handlers when its
// TIFF coder registers; they write into per-thread state that only exists
// during ImageMagick's own reads. Left in place they would be called (and
// abort) when Qt's TIFF plugin meets a damaged file later, so they are
// removed again after every use.
struct RestoreTiffHandlers {
    ~RestoreTiffHandlers()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
};

// CMYK pixels through the image's own profile into ARGB32 or RGBA64 (alpha
// kept), fetched from ImageMagick in bands of rows so only one band of samples
// is held besides the result.
template <typename Sample>
void convertCmykBands(Magick::Image& image, const CmykToSrgb& convert, bool alpha, QImage* result)
{
    constexpr int kBand = 64;
    const int w = result->width(), h = result->height(), channels = alpha ? 5 : 4;
    const bool deep = sizeof(Sample) == 2;
    std::vector<Sample> samples(size_t(w) * size_t(channels) * kBand), cmyk(size_t(w) * 4);
    for (int y0 = 0; y0 < h; y0 += kBand) {
        const int rows = std::min(kBand, h - y0);
        image.write(0, y0, size_t(w), size_t(rows), alpha ? "CMYKA" : "CMYK",
                    deep ? Magick::ShortPixel : Magick::CharPixel, samples.data());
        for (int r = 0; r < rows; ++r) {
            const Sample* src = samples.data() + size_t(r) * size_t(w) * size_t(channels);
            for (int x = 0; x < w; ++x)
                std::copy_n(src + size_t(x) * size_t(channels), 4, cmyk.data() + size_t(x) * 4);
            uchar* line = result->scanLine(y0 + r);
            if constexpr (sizeof(Sample) == 2) {
                auto* dst = reinterpret_cast<quint16*>(line);
                convert.convertRow16(cmyk.data(), dst, w);
                if (alpha)
                    for (int x = 0; x < w; ++x)
                        dst[x * 4 + 3] = src[size_t(x) * 5 + 4];
            } else {
                auto* dst = reinterpret_cast<QRgb*>(line);
                convert.convertRow(cmyk.data(), dst, w);
                if (alpha)
                    for (int x = 0; x < w; ++x)
                        dst[x] = (dst[x] & 0x00ffffffu) | (QRgb(src[size_t(x) * 5 + 4]) << 24);
            }
        }
    }
}

QImage cmykImage(Magick::Image& image, int w, int h, bool deep)
{
    QByteArray icc;
    const Magick::Blob profile = image.iccColorProfile();
    if (profile.length() > 0)
        icc = QByteArray(static_cast<const char*>(profile.data()), qsizetype(profile.length()));
    const bool alpha = image.matte();
    const CmykToSrgb convert(icc, false, deep ? 16 : 8);
    QImage result(w, h, deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    if (result.isNull())
        return {};
    if (deep)
        convertCmykBands<quint16>(image, convert, alpha, &result);
    else
        convertCmykBands<uchar>(image, convert, alpha, &result);
    if (!alpha)
        result = result.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    return result;
}

} // namespace

namespace {
// ImageMagick's words without the source location it appends (" @ error/...").
QString magickReason(const char* what)
{
    QString text = QString::fromLocal8Bit(what);
    if (const qsizetype at = text.indexOf(QLatin1String(" @ ")); at > 0)
        text.truncate(at);
    return QStringLiteral("cannot decode: ") + text;
}
} // namespace

bool isProfiledCmykTiff(const QString& path)
{
    QFile file(path);
    char magic[4] = {};
    if (!file.open(QIODevice::ReadOnly) || file.read(magic, 4) != 4 ||
        (std::memcmp(magic, "II*\0", 4) != 0 && std::memcmp(magic, "MM\0*", 4) != 0))
        return false;
    file.close();
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    uint16_t photometric = 0;
    uint32_t profileSize = 0;
    void* profile = nullptr;
    const bool cmyk =
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_SEPARATED;
    const bool profiled =
        cmyk && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1 && profileSize > 0;
    TIFFClose(tiff);
    return profiled;
}

bool decodeWithMagick(const QString& path, QImage* out, bool* fromCmyk, QString* error)
{
    if (fromCmyk)
        *fromCmyk = false;
    initMagick();
    const RestoreTiffHandlers restore;
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        Magick::Image probe;
        probe.quiet(true);
        probe.ping(file + "[0]");
        if (!withinPixelLimit(int64_t(probe.columns()), int64_t(probe.rows()))) {
            if (error)
                *error = pixelLimitReason(int64_t(probe.columns()), int64_t(probe.rows()));
            return false;
        }
        Magick::Image image;
        image.quiet(true);
        image.read(file + "[0]");
        const int w = int(image.columns());
        const int h = int(image.rows());
        if (!withinPixelLimit(w, h)) {
            if (error)
                *error = pixelLimitReason(w, h);
            return false;
        }
        const bool deep = image.depth() > 8;
        if (image.colorSpace() == Magick::CMYKColorspace) {
            *out = cmykImage(image, w, h, deep);
            if (fromCmyk)
                *fromCmyk = !out->isNull();
            return !out->isNull();
        }
        QImage result(w, h, deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
        if (result.isNull())
            return false;
        // write() fills a packed buffer; QImage rows are packed for these formats
        // (width × 4 or 8 bytes is always a multiple of 4).
        image.write(0, 0, size_t(w), size_t(h), "RGBA", deep ? Magick::ShortPixel : Magick::CharPixel, result.bits());
        if (!image.matte())
            result = result.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
        *out = result;
        return !out->isNull();
    } catch (const std::exception& e) {
        if (error)
            *error = magickReason(e.what());
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace qrv
