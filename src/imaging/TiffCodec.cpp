// TIFF encoder: the canvas is brought to a straight (non-premultiplied) layout
// of the requested depth, packed into contiguous RGB / grey (+ alpha) strips
// and handed to libtiff, which writes into a growable memory buffer.
#include "imaging/TiffCodec.h"

#include <QLoggingCategory>
#include <QRgbaFloat32>
#include <QSysInfo>
#include <QtGlobal>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

Q_LOGGING_CATEGORY(lcTiffCodec, "qrv.imaging.tiff", QtWarningMsg)

namespace qrv {
namespace {

// A file that lives in memory. libtiff seeks freely while it writes (it goes
// back to patch directory offsets and may seek past the current end), so
// writes beyond the end grow the buffer and fill any gap with zeros.
struct MemoryFile {
    std::vector<unsigned char> data;
    std::uint64_t pos = 0;
    bool failed = false; // set by the error handler or a failed allocation
};

tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->pos >= file->data.size())
        return 0;
    const std::uint64_t available = file->data.size() - file->pos;
    const std::uint64_t n = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size));
    std::memcpy(buffer, file->data.data() + file->pos, static_cast<size_t>(n));
    file->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0)
        return -1;
    if (size == 0)
        return 0;
    const auto n = static_cast<std::uint64_t>(size);
    if (file->pos > std::numeric_limits<std::uint64_t>::max() - n)
        return -1;
    const std::uint64_t end = file->pos + n;
    if (end > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return -1; // could never be handed back as a QByteArray
    try {
        if (end > file->data.size())
            file->data.resize(static_cast<size_t>(end)); // value-initialised: gaps become zeros
    } catch (const std::bad_alloc&) {
        file->failed = true;
        return -1;
    } catch (const std::length_error&) {
        file->failed = true;
        return -1;
    }
    std::memcpy(file->data.data() + file->pos, buffer, static_cast<size_t>(n));
    file->pos = end;
    return size;
}

toff_t memSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = file->pos;
        break;
    case SEEK_END:
        base = file->data.size();
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // toff_t is unsigned; relative moves backwards arrive as wrapped values.
    std::uint64_t target = 0;
    if (whence == SEEK_SET) {
        target = offset;
    } else {
        const auto delta = static_cast<std::int64_t>(offset);
        if (delta < 0) {
            const std::uint64_t back = 0ull - static_cast<std::uint64_t>(delta);
            if (back > base)
                return static_cast<toff_t>(-1);
            target = base - back;
        } else {
            target = base + static_cast<std::uint64_t>(delta);
            if (target < base)
                return static_cast<toff_t>(-1);
        }
    }
    if (target > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return static_cast<toff_t>(-1);
    file->pos = target; // may lie beyond the end; the next write fills the gap
    return static_cast<toff_t>(target);
}

int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->data.size();
}

int memMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void memUnmap(thandle_t, void*, toff_t) {}

// Per-handle handlers keep libtiff quiet without touching its process-wide
// handlers, which other readers in the process may have installed.
int tiffError(TIFF*, void* userData, const char* module, const char* fmt, va_list ap)
{
    if (auto* file = static_cast<MemoryFile*>(userData))
        file->failed = true;
    char message[512];
    std::vsnprintf(message, sizeof message, fmt, ap);
    qCDebug(lcTiffCodec, "libtiff error (%s): %s", module ? module : "?", message);
    return 1; // handled: do not fall through to the global handler
}

int tiffWarning(TIFF*, void*, const char* module, const char* fmt, va_list ap)
{
    char message[512];
    std::vsnprintf(message, sizeof message, fmt, ap);
    qCDebug(lcTiffCodec, "libtiff warning (%s): %s", module ? module : "?", message);
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* opts) const { TIFFOpenOptionsFree(opts); }
};

// Byte-order choices as the options carry them.
constexpr int kLittleEndianFile = 8192;
constexpr int kBigEndianFile = 16384;

// Anything other than 16 or 32 bits per sample is written as 8-bit.
int normalisedBits(int bits)
{
    return (bits == 16 || bits == 32) ? bits : 8;
}

// The straight-alpha layout of the requested depth that the strips are packed from.
QImage::Format workingFormat(int bits, bool alpha)
{
    switch (bits) {
    case 16:
        return alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    case 32:
        return alpha ? QImage::Format_RGBA32FPx4 : QImage::Format_RGBX32FPx4;
    default:
        return alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    }
}

// Rec. 601 luma, the weighting people expect from a "greyscale" conversion.
double luma(double r, double g, double b)
{
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

template <typename T> T roundToSample(double v)
{
    const double maxValue = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::lround(v), 0L, static_cast<long>(maxValue)));
}

// Packs one scanline of the working image into `dst` as `samplesPerPixel`
// contiguous samples per pixel: R,G,B or grey, then alpha when present.
void packRow(const QImage& img, int y, int bits, bool grey, bool alpha, unsigned char* dst)
{
    const int width = img.width();
    const uchar* line = img.constScanLine(y);
    if (bits == 8) {
        // RGBA8888 / RGBX8888 keep bytes in R,G,B,A order on every host.
        unsigned char* out = dst;
        for (int x = 0; x < width; ++x) {
            const uchar* p = line + 4 * x;
            if (grey)
                *out++ = roundToSample<std::uint8_t>(luma(p[0], p[1], p[2]));
            else {
                *out++ = p[0];
                *out++ = p[1];
                *out++ = p[2];
            }
            if (alpha)
                *out++ = p[3];
        }
    } else if (bits == 16) {
        const auto* px = reinterpret_cast<const QRgba64*>(line);
        auto* out = reinterpret_cast<std::uint16_t*>(dst);
        for (int x = 0; x < width; ++x) {
            const QRgba64 c = px[x];
            if (grey)
                *out++ = roundToSample<std::uint16_t>(luma(c.red(), c.green(), c.blue()));
            else {
                *out++ = c.red();
                *out++ = c.green();
                *out++ = c.blue();
            }
            if (alpha)
                *out++ = c.alpha();
        }
    } else {
        const auto* px = reinterpret_cast<const QRgbaFloat32*>(line);
        auto* out = reinterpret_cast<float*>(dst);
        for (int x = 0; x < width; ++x) {
            const QRgbaFloat32 c = px[x];
            if (grey)
                *out++ = static_cast<float>(luma(c.r, c.g, c.b));
            else {
                *out++ = c.r;
                *out++ = c.g;
                *out++ = c.b;
            }
            if (alpha)
                *out++ = c.a;
        }
    }
}

struct ProbeOptions {
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> opts{TIFFOpenOptionsAlloc()};
    explicit ProbeOptions(MemoryFile* file)
    {
        if (opts) {
            TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiffError, file);
            TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiffWarning, file);
        }
    }
};

TIFF* openMemory(MemoryFile* file, const char* mode, TIFFOpenOptions* opts)
{
    return TIFFClientOpenExt("memory", mode, static_cast<thandle_t>(file), memRead, memWrite, memSeek, memClose,
                             memSize, memMap, memUnmap, opts);
}

bool hostIsLittleEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

// Some libtiff releases (4.5.0 among them) byte-swap the caller's float
// samples for a foreign-byte-order file *before* the floating-point
// predictor, which then swaps again, so the file holds byte-swapped values.
// Rather than trusting a version number, write a two-sample probe once and
// read it back: when the values come back swapped, the encoder pre-swaps its
// float strips so that libtiff's own swap restores them.
bool probeFloatPredictorDoubleSwap()
{
    const float values[2] = {1.5f, -2.25f};
    MemoryFile file;
    {
        ProbeOptions probe(&file);
        if (!probe.opts)
            return false;
        std::unique_ptr<TIFF, TiffCloser> tif(openMemory(&file, hostIsLittleEndian() ? "wb" : "wl", probe.opts.get()));
        if (!tif)
            return false;
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(32));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(SAMPLEFORMAT_IEEEFP));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
        TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_LZW));
        TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(PREDICTOR_FLOATINGPOINT));
        float strip[2] = {values[0], values[1]};
        if (TIFFWriteEncodedStrip(t, 0, strip, sizeof strip) != tmsize_t(sizeof strip) || !TIFFWriteDirectory(t))
            return false;
    }
    if (file.failed)
        return false;
    file.pos = 0;
    ProbeOptions probe(&file);
    if (!probe.opts)
        return false;
    std::unique_ptr<TIFF, TiffCloser> tif(openMemory(&file, "rm", probe.opts.get()));
    if (!tif)
        return false;
    float back[2] = {0, 0};
    if (TIFFReadEncodedStrip(tif.get(), 0, back, sizeof back) != tmsize_t(sizeof back))
        return false;
    if (back[0] == values[0] && back[1] == values[1])
        return false;
    TIFFSwabArrayOfFloat(back, 2);
    return back[0] == values[0] && back[1] == values[1];
}

bool floatPredictorDoubleSwaps()
{
    static const bool doubleSwaps = probeFloatPredictorDoubleSwap(); // thread-safe, once
    return doubleSwaps;
}

} // namespace

bool encodeTiff(const QImage& canvas, const TiffWriteOptions& options, QByteArray* out)
{
    if (!out)
        return false;
    out->clear();
    if (canvas.isNull() || canvas.width() <= 0 || canvas.height() <= 0)
        return false;

    const int bits = normalisedBits(options.bits);
    const bool alpha = canvas.hasAlphaChannel();
    const bool grey = options.grayscale;
    const QImage img = canvas.convertToFormat(workingFormat(bits, alpha));
    if (img.isNull())
        return false;

    const int width = img.width();
    const int height = img.height();
    const int samplesPerPixel = (grey ? 1 : 3) + (alpha ? 1 : 0);
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * samplesPerPixel * (bits / 8);

    int compression = COMPRESSION_NONE;
    if (options.compression == COMPRESSION_LZW || options.compression == COMPRESSION_PACKBITS)
        compression = options.compression;

    // Classic TIFF addresses at most 4 GiB; switch to BigTIFF well before the
    // raw samples could get there.
    const bool bigTiff = rowBytes * static_cast<std::uint64_t>(height) > 0xE0000000ull;
    char mode[4] = {'w', 0, 0, 0};
    int m = 1;
    if (options.byteOrder == kLittleEndianFile)
        mode[m++] = 'l';
    else if (options.byteOrder == kBigEndianFile)
        mode[m++] = 'b';
    if (bigTiff)
        mode[m++] = '8';

    MemoryFile file;
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> opts(TIFFOpenOptionsAlloc());
    if (!opts)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiffError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiffWarning, &file);

    {
        std::unique_ptr<TIFF, TiffCloser> tif(openMemory(&file, mode, opts.get()));
        if (!tif)
            return false;
        TIFF* t = tif.get();

        bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samplesPerPixel)) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT,
                               static_cast<std::uint16_t>(bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT)) &&
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                               static_cast<std::uint16_t>(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG)) &&
                  TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT)) &&
                  TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(compression));
        if (ok && alpha) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), extra);
        }
        if (ok && compression == COMPRESSION_LZW) {
            const auto predictor =
                static_cast<std::uint16_t>(bits == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
            ok = TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
        }
        if (ok && img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
            ok = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(RESUNIT_INCH)) &&
                 TIFFSetField(t, TIFFTAG_XRESOLUTION, img.dotsPerMeterX() * 0.0254) &&
                 TIFFSetField(t, TIFFTAG_YRESOLUTION, img.dotsPerMeterY() * 0.0254);
        }

        // Strips of roughly 64 KiB: small enough to stream, large enough to compress well.
        const std::uint64_t targetStripBytes = 64 * 1024;
        const auto rowsPerStrip = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(targetStripBytes / std::max<std::uint64_t>(rowBytes, 1), 1, height));
        if (ok)
            ok = TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

        const bool foreignOrder = (mode[1] == 'l' && !hostIsLittleEndian()) || (mode[1] == 'b' && hostIsLittleEndian());
        const bool preSwapFloats =
            bits == 32 && compression == COMPRESSION_LZW && foreignOrder && floatPredictorDoubleSwaps();

        if (ok && !file.failed) {
            std::vector<unsigned char> strip;
            try {
                strip.resize(static_cast<size_t>(rowBytes * rowsPerStrip));
            } catch (const std::exception&) {
                ok = false;
            }
            for (std::uint32_t row = 0; ok && row < static_cast<std::uint32_t>(height); row += rowsPerStrip) {
                const std::uint32_t rows =
                    std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(height) - row);
                // Filled afresh for every strip: libtiff may byte-swap the buffer in place.
                for (std::uint32_t r = 0; r < rows; ++r)
                    packRow(img, static_cast<int>(row + r), bits, grey, alpha, strip.data() + r * rowBytes);
                const tmsize_t size = static_cast<tmsize_t>(rows * rowBytes);
                if (preSwapFloats)
                    TIFFSwabArrayOfFloat(reinterpret_cast<float*>(strip.data()),
                                         static_cast<tmsize_t>(size / sizeof(float)));
                if (TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, row, 0), strip.data(), size) != size)
                    ok = false;
            }
        }
        if (ok)
            ok = TIFFWriteDirectory(t) != 0;
        if (!ok)
            file.failed = true;
    } // TIFFClose flushes anything left; its errors also land in file.failed

    if (file.failed || file.data.empty())
        return false;
    *out = QByteArray(reinterpret_cast<const char*>(file.data.data()), static_cast<qsizetype>(file.data.size()));
    return true;
}

} // namespace qrv
