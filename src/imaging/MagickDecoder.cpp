#include "imaging/MagickDecoder.h"

#include <Magick++.h>
#include <QFile>
#include <QSet>
#include <mutex>
#include <tiffio.h>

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

bool decodeWithMagick(const QString& path, QImage* out, QString* error)
{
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
        QImage result(w, h, deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
        if (result.isNull())
            return false;
        // write() fills a packed buffer; QImage rows are packed for these formats
        // (width × 4 or 8 bytes is always a multiple of 4).
        image.write(0, 0, size_t(w), size_t(h), "RGBA", deep ? Magick::ShortPixel : Magick::CharPixel,
                    result.bits());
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
