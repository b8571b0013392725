#include "imaging/ImageDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <mutex>
#include <tiffio.h>

#include "imaging/CmykConversion.h"
#include "imaging/HeifDecoder.h"
#include "imaging/JpegCodec.h"
#include "imaging/MagickDecoder.h"
#include "imaging/PNGNormalizer.h"
#include "imaging/PixelLimits.h"
#include "imaging/RawDecoder.h"

namespace qrv {

namespace {

int bitsOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX16FPx4:
        return 16;
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
        return 32;
    default:
        return 8;
    }
}

QString modelOf(const QImage& image)
{
    const auto f = image.format();
    if (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16 || f == QImage::Format_Alpha8)
        return QStringLiteral("Gray");
    if ((f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) &&
        image.isGrayscale())
        return QStringLiteral("Gray");
    return QStringLiteral("RGB");
}

DecodedImage describe(QImage image, QSize fullSize)
{
    DecodedImage d;
    d.bitsPerSample = bitsOf(image);
    d.colorModel = modelOf(image);
    d.image = std::move(image);
    d.fullSize = fullSize;
    return d;
}

QSize requested(const DecodeSizeRequest& request, QSize full)
{
    return request ? request(full) : QSize();
}

std::optional<DecodedImage> decodeJpegFile(QFile& file, const DecodeSizeRequest& request, QString* error)
{
    const qint64 size = file.size();
    uchar* data = file.map(0, size);
    QByteArray fallback;
    if (!data) {
        fallback = file.readAll();
        data = reinterpret_cast<uchar*>(fallback.data());
    }
    JpegHeader header;
    if (!readJpegHeader(data, size_t(size), &header, error))
        return std::nullopt;
    QImage image;
    if (!decodeJpeg(data, size_t(size), requested(request, header.size), &image, error))
        return std::nullopt;
    DecodedImage d = describe(std::move(image), header.size);
    if (header.components == 4) {
        d.colorModel = QStringLiteral("CMYK");
        d.pixelProfile = srgbIccProfile();
    }
    return d;
}

std::optional<DecodedImage> decodeWithQt(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (declared.isValid() && !withinPixelLimit(declared)) {
        *error = pixelLimitReason(declared.width(), declared.height());
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        *error = QStringLiteral("cannot decode: %1").arg(reader.errorString());
        return std::nullopt;
    }
    if (!withinPixelLimit(image.size())) {
        *error = pixelLimitReason(image.width(), image.height());
        return std::nullopt;
    }
    return describe(std::move(image), image.size());
}

} // namespace

void configureImageReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kQtAllocationLimitMB);
        // Qt's TIFF plugin leaves libtiff printing every oddity of a damaged
        // file to stderr; a failed decode is reported as such instead.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

std::optional<DecodedImage> decodeCameraRaw(const QString& path, const DecodeSizeRequest& request, QString* error)
{
    QImage image;
    QSize full;
    if (!decodeRaw(path, request, &image, &full, error))
        return std::nullopt;
    return describe(std::move(image), full);
}

std::optional<DecodedImage> decodeImageFile(const QString& path, const DecodeSizeRequest& request, QString* error)
{
    configureImageReaders();
    QString ignored;
    if (!error)
        error = &ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read: %1").arg(file.errorString());
        return std::nullopt;
    }
    if (file.size() <= 0) {
        *error = QStringLiteral("cannot decode: the file is empty");
        return std::nullopt;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();

    char magic[2] = {0, 0};
    if (file.peek(magic, 2) == 2 && uchar(magic[0]) == 0xFF && uchar(magic[1]) == 0xD8)
        return decodeJpegFile(file, request, error);
    if (looksLikeHeif(file))
        return decodeHeifFile(path, request, error);
    // iPhone-optimised PNG files, which no PNG library reads, are decoded in memory.
    if (PNGNormalizer::isCgbiHeader(file.peek(16))) {
        QImage image = PNGNormalizer::decodeCgbi(file.readAll(), error);
        if (image.isNull()) {
            if (error)
                *error = QStringLiteral("cannot decode: %1").arg(*error);
            return std::nullopt;
        }
        const QSize size = image.size();
        return describe(std::move(image), size);
    }
    file.close();

    if (isRawExtension(suffix))
        return decodeCameraRaw(path, request, error);
    // A profiled CMYK TIFF goes to the decoder that converts through its profile.
    const bool profiledCmyk = isProfiledCmykTiff(path);
    if (!profiledCmyk)
        if (auto qt = decodeWithQt(path, error))
            return qt;
    if (isMagickExtension(suffix) || profiledCmyk) {
        QImage image;
        bool fromCmyk = false;
        if (decodeWithMagick(path, &image, &fromCmyk, error)) {
            const QSize size = image.size();
            DecodedImage d = describe(std::move(image), size);
            if (fromCmyk) {
                d.colorModel = QStringLiteral("CMYK");
                d.pixelProfile = srgbIccProfile();
            }
            return d;
        }
    }
    if (profiledCmyk)
        return decodeWithQt(path, error);
    return std::nullopt;
}

std::optional<ImageProbe> probeImageFile(const QString& path)
{
    configureImageReaders();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    const QString suffix = QFileInfo(path).suffix().toLower();
    ImageProbe probe;
    char magic[2] = {0, 0};
    if (file.peek(magic, 2) == 2 && uchar(magic[0]) == 0xFF && uchar(magic[1]) == 0xD8) {
        const QByteArray head = file.read(std::min<qint64>(file.size(), 4 << 20));
        JpegHeader header;
        if (!readJpegHeader(reinterpret_cast<const uchar*>(head.constData()), size_t(head.size()), &header))
            return std::nullopt;
        probe.size = header.size;
        probe.colorModel = header.components == 1   ? QStringLiteral("Gray")
                           : header.components == 4 ? QStringLiteral("CMYK")
                                                    : QStringLiteral("RGB");
        return probe;
    }
    if (looksLikeHeif(file))
        return probeHeifFile(path);
    file.close();
    if (!isRawExtension(suffix)) {
        QImageReader reader(path);
        if (reader.canRead()) {
            probe.size = reader.size();
            const QImage::Format f = reader.imageFormat();
            if (probe.size.isValid() && f != QImage::Format_Invalid) {
                const QImage sample(1, 1, f);
                probe.bitsPerSample = bitsOf(sample);
                probe.hasAlpha = sample.hasAlphaChannel();
                probe.colorModel = (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16)
                                       ? QStringLiteral("Gray")
                                       : QStringLiteral("RGB");
                return probe;
            }
        }
    }
    // Formats whose header Qt does not report: decode once at a small size.
    const auto tiny = [](QSize) { return QSize(1, 1); };
    std::optional<DecodedImage> decoded = decodeImageFile(path, tiny);
    if (!decoded)
        decoded = decodeCameraRaw(path, tiny);
    if (!decoded)
        return std::nullopt;
    probe.size = decoded->fullSize;
    probe.bitsPerSample = decoded->bitsPerSample;
    probe.colorModel = decoded->colorModel;
    probe.hasAlpha = decoded->image.hasAlphaChannel();
    return probe;
}

QStringList decodableExtensions()
{
    QStringList list;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        list << QString::fromLatin1(f).toLower();
    for (const char* ext : {"dng",   "cr2", "crw",  "nef",  "orf", "raf", "dcr",  "mrw",  "srf", "arw",
                            "rw2",   "pef", "psd",  "exr",  "hdr", "sgi", "pict", "pct",  "pic", "tga",
                            "targa", "fpx", "fpix", "ptng", "pnt", "mac", "heic", "heif", "hif", "avif"})
        list << QLatin1String(ext);
    list.removeDuplicates();
    return list;
}

} // namespace qrv
