/*
 * Picks a decoder for each file by looking at its content first and its extension second, and
 * reports what the file holds. JPEG, detected by its first two bytes, goes to the in-house decoder
 * after its header is read, so the size callback sees the stored size. HEIF goes to its own
 * decoder and phone-optimised PNG is decoded in memory. Raw extensions go to the camera-raw path,
 * and everything else tries Qt and then Magick. Every successful path builds its result with
 * describe, and callers then correct the colour model from header facts that the QImage format
 * loses. probeImageFile follows the same order using headers only, and falls back to a 1×1 decode.
 */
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

// Bits per sample from the QImage format alone; any format not listed here, including indexed and
// 32-bit RGB formats, counts as 8.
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

// Indexed and mono images count as grey only when their colour table holds nothing but greys, and
// anything else falls back to RGB.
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

// fullSize is passed separately because the decoded image may be smaller when the caller asked for
// a reduced size.
DecodedImage describe(QImage image, QSize fullSize)
{
    DecodedImage d;
    d.bitsPerSample = bitsOf(image);
    d.colorModel = modelOf(image);
    d.image = std::move(image);
    d.fullSize = fullSize;
    return d;
}

// Without a callback the answer is an invalid size, which the decoders take as a request for full
// size.
QSize requested(const DecodeSizeRequest& request, QSize full)
{
    return request ? request(full) : QSize();
}

// The header is read before decoding so the size callback is asked with the stored size and the
// decoder can scale while decoding.
std::optional<DecodedImage> decodeJpegFile(QFile& file, const DecodeSizeRequest& request, QString* error)
{
    const qint64 size = file.size();
    // When mapping fails the whole file is read instead; `fallback` owns those bytes until the
    // function returns, so `data` stays valid for both calls.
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
    // Four components are taken as CMYK; the decoded pixels are tagged with the sRGB profile,
    // which replaces the file's own profile downstream.
    if (header.components == 4) {
        d.colorModel = QStringLiteral("CMYK");
        d.pixelProfile = srgbIccProfile();
    }
    return d;
}

// What a PNG file's header says it holds: the IHDR chunk's size and colour
// type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA). Phone-optimised
// files carry a CgBI chunk before it. Decoders widen grey with alpha to RGBA,
// so the colour model is taken from here.
struct PngHeader {
    // Stored pixel size from IHDR, before any orientation.
    QSize size;
    // -1 until a header has been read.
    int colorType = -1;
};

// 33 bytes is the minimum: an 8-byte signature, then the IHDR length and type (8), its 13 data
// bytes and a 4-byte CRC.
std::optional<PngHeader> readPngHeader(const QByteArray& head)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (head.size() < 33 || !head.startsWith(QByteArray::fromRawData(signature, 8)))
        return std::nullopt;
    const auto be32 = [&](int at) {
        return (quint32(uchar(head[at])) << 24) | (quint32(uchar(head[at + 1])) << 16) |
               (quint32(uchar(head[at + 2])) << 8) | quint32(uchar(head[at + 3]));
    };
    int at = 8;
    // A CgBI chunk is skipped as length, type and CRC (12 bytes) plus its data, capped at 64; for
    // example, 4 data bytes put IHDR at offset 24, with its type at 28.
    if (head.mid(at + 4, 4) == "CgBI")
        at += 12 + int(std::min<quint32>(be32(at), 64));
    if (head.size() < at + 8 + 13 || head.mid(at + 4, 4) != "IHDR")
        return std::nullopt;
    PngHeader header;
    const quint32 w = be32(at + 8), h = be32(at + 12);
    // A zero size, or one that does not fit a signed int, is refused so the QSize below stays
    // positive.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return std::nullopt;
    header.size = QSize(int(w), int(h));
    // After the type come width (+8), height (+12) and bit depth (+16), so the colour type is at
    // +17.
    header.colorType = uchar(head[at + 17]);
    return header;
}

bool isGreyPng(const std::optional<PngHeader>& header)
{
    return header && (header->colorType == 0 || header->colorType == 4);
}

// Auto-transform is off so the pixels stay in stored orientation, matching fullSize and the
// orientation handling of the caller.
std::optional<DecodedImage> decodeWithQt(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // The declared size is checked before any pixels are allocated; it is checked again after
    // reading because some readers cannot report a size up front.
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
    DecodedImage d = describe(std::move(image), image.size());
    // Qt widens grey-with-alpha PNG to RGBA, so the first 64 bytes are read again to recover the
    // grey colour type; for non-PNG files readPngHeader yields nothing and the model stays.
    QFile file(path);
    if (d.colorModel != QLatin1String("Gray") && file.open(QIODevice::ReadOnly) &&
        isGreyPng(readPngHeader(file.read(64))))
        d.colorModel = QStringLiteral("Gray");
    return d;
}

} // namespace

void configureImageReaders()
{
    // call_once makes the setup run a single time even when several threads decode at once.
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kQtAllocationLimitMB);
        // Qt's TIFF plugin leaves libtiff printing every oddity of a damaged
        // file to stderr; a failed decode is reported as such instead.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

// The extension is not consulted, which lets probeImageFile try raw on any file nothing else could
// read.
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
    // Redirecting a null `error` to a local lets every later step write to it without checks.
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
    // FF D8 is the JPEG start-of-image marker; content wins over the suffix.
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
    // The path-based decoders below open the file themselves.
    file.close();

    // Raw is chosen by extension only, after the content checks above found no JPEG, HEIF or CgBI
    // PNG.
    if (isRawExtension(suffix))
        return decodeCameraRaw(path, request, error);
    // A profiled CMYK TIFF goes to the decoder that converts through its profile.
    const bool profiledCmyk = isProfiledCmykTiff(path);
    // Qt is skipped for profiled CMYK TIFF so the profile-aware conversion gets the first try.
    if (!profiledCmyk)
        if (auto qt = decodeWithQt(path, error))
            return qt;
    if (isMagickExtension(suffix) || profiledCmyk) {
        QImage image;
        bool fromCmyk = false;
        // When Magick converted CMYK samples, the pixels are sRGB and tagged as such, as in the
        // JPEG path.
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
    // If Magick failed on a profiled CMYK TIFF, Qt still gets a try, and the error is then Qt's.
    if (profiledCmyk)
        return decodeWithQt(path, error);
    // `error` holds whatever the last decoder tried wrote.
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
        // Up to 4 MiB is read because the frame header can follow large APP segments such as
        // embedded previews.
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
    // A PNG's header says all a probe needs; phone-optimised ones are not
    // handed to a PNG library at all (it would refuse them noisily).
    const std::optional<PngHeader> png = readPngHeader(file.peek(64));
    // CgBI files keep the default 8 bits and RGB; alpha is always reported for them.
    if (png && PNGNormalizer::isCgbiHeader(file.peek(16))) {
        probe.size = png->size;
        probe.hasAlpha = true;
        return probe;
    }
    file.close();
    // Raw files skip Qt's reader and go straight to the small decode below.
    if (!isRawExtension(suffix)) {
        QImageReader reader(path);
        if (reader.canRead()) {
            probe.size = reader.size();
            const QImage::Format f = reader.imageFormat();
            if (probe.size.isValid() && f != QImage::Format_Invalid) {
                // A 1×1 image of the reported format lets bitsOf and hasAlphaChannel answer from
                // the format without decoding.
                const QImage sample(1, 1, f);
                probe.bitsPerSample = bitsOf(sample);
                probe.hasAlpha = sample.hasAlphaChannel();
                // A grey PNG that Qt reports as an RGB or ARGB format is still reported as Gray,
                // using the header read above.
                probe.colorModel = (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16 || isGreyPng(png))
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
    // Qt's list and the fixed list overlap (heic and tga, for instance, when the plugins are
    // present).
    list.removeDuplicates();
    return list;
}

} // namespace qrv
