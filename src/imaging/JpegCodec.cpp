/*
 * Wraps libjpeg for JPEG data held in memory: reading only the header, decoding to a QImage, and
 * encoding a QImage with optimized Huffman tables. Decoding can stop at a reduced DCT scale that
 * still meets a requested minimum size, and CMYK sources are either converted to sRGB or kept as
 * ink samples. Each entry point builds a state struct, installs an error manager whose exit
 * handler formats libjpeg's message and longjmps back into the run function's setjmp, then
 * destroys the libjpeg object and turns the state into a result or an error string.
 */
#include "imaging/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>

#include "imaging/CmykConversion.h"
#include "imaging/PixelLimits.h"

namespace qrv {

namespace {

struct ErrorManager {
    // pub must stay the first member: libjpeg hands back only cinfo->err, which points at pub, and
    // onJpegError casts that pointer to the whole ErrorManager to reach jump and message.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {}; // libjpeg's words for the error that stopped it
};

// libjpeg calls this on a fatal error and it must not return: it saves the formatted message, then
// jumps to the setjmp of the running run function, which then returns false.
extern "C" void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Corrupt-data warnings are expected on damaged files; nothing is printed.
extern "C" void onJpegMessage(j_common_ptr) {}

// Everything the decoder touches after setjmp lives here, outside the frame
// that longjmp unwinds, so no C++ destructor is skipped.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    QImage image;
    // Scratch row of four samples a pixel, used only while converting CMYK.
    std::vector<JSAMPLE> row;
    // Smallest decoded size wanted; an invalid or non-positive size means full scale.
    QSize minSize;
    QString failure;                  // set when the decode stops for a reason of ours
    std::unique_ptr<CmykToSrgb> cmyk; // CMYK sources only
    bool keepCmyk = false;            // CMYK sources only, their ink samples kept as they are
};

// The ICC profile of the APP2 markers saved while reading the header.
QByteArray embeddedProfile(jpeg_decompress_struct& cinfo)
{
    // jpeg_read_icc_profile joins the saved APP2 markers into one malloc'd block, so it is freed
    // after copying; nothing is found unless those markers were saved before the header was read.
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (!jpeg_read_icc_profile(&cinfo, &data, &length) || !data)
        return {};
    QByteArray icc(reinterpret_cast<const char*>(data), qsizetype(length));
    std::free(data);
    return icc;
}

// Picks the smallest numerator m of the scale m/8 whose rounded-up output meets minSize on both
// sides, or 8 otherwise. For 4000×3000 with a minimum of 1400×1050, m=2 gives 1000×750, too small,
// and m=3 gives 1500×1125, so the scale is 3/8.
int chooseScaleNumerator(unsigned w, unsigned h, QSize minSize)
{
    if (!minSize.isValid() || minSize.width() <= 0 || minSize.height() <= 0)
        return 8;
    for (int m = 1; m < 8; ++m) {
        const unsigned sw = (w * unsigned(m) + 7) / 8;
        const unsigned sh = (h * unsigned(m) + 7) / 8;
        if (sw >= unsigned(minSize.width()) && sh >= unsigned(minSize.height()))
            return m;
    }
    return 8;
}

bool runDecode(DecodeState& s, const uchar* data, size_t size)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    // A nonzero return means onJpegError jumped back from inside a libjpeg call; the caller still
    // destroys cinfo.
    if (setjmp(s.err.jump))
        return false;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Must come before jpeg_read_header, or the markers are not kept.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xffff); // the ICC profile, for CMYK sources
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // The stored size is checked before any allocation, and the scaled size is checked again after
    // scaling.
    if (!withinPixelLimit(int64_t(cinfo.image_width), int64_t(cinfo.image_height))) {
        s.failure = pixelLimitReason(int64_t(cinfo.image_width), int64_t(cinfo.image_height));
        return false;
    }

    QImage::Format format = QImage::Format_RGB32;
    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        cinfo.out_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory on little-endian
        break;
    }
    // A request to keep ink samples fails on non-CMYK sources instead of returning converted
    // pixels.
    if (s.keepCmyk && !cmyk) {
        s.failure = QStringLiteral("not a CMYK image");
        return false;
    }
    if (s.keepCmyk)
        format = QImage::Format_RGBA8888; // four bytes a pixel: C, M, Y, K
    cinfo.scale_num = unsigned(chooseScaleNumerator(cinfo.image_width, cinfo.image_height, s.minSize));
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (!withinPixelLimit(int64_t(cinfo.output_width), int64_t(cinfo.output_height))) {
        s.failure = pixelLimitReason(int64_t(cinfo.output_width), int64_t(cinfo.output_height));
        return false;
    }
    // A null image here means the allocation failed; since output_width is already set,
    // decodeJpegStream reports it as out of memory.
    s.image = QImage(int(cinfo.output_width), int(cinfo.output_height), format);
    if (s.image.isNull())
        return false;
    if (cmyk && !s.keepCmyk) {
        s.row.resize(size_t(cinfo.output_width) * 4);
        // Files with an Adobe marker store inverted CMYK.
        s.cmyk = std::make_unique<CmykToSrgb>(embeddedProfile(cinfo), bool(cinfo.saw_Adobe_marker));
    }

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        // CMYK being converted is read into the scratch row and converted into the image's
        // scanline; all other rows are written straight into the image.
        JSAMPROW target = s.cmyk ? s.row.data() : reinterpret_cast<JSAMPROW>(s.image.scanLine(y));
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            return false;
        if (s.keepCmyk && cinfo.saw_Adobe_marker) // stored inverted: make them ink amounts
            for (JDIMENSION i = 0; i < cinfo.output_width * 4; ++i)
                target[i] = JSAMPLE(255 - target[i]);
        if (s.cmyk)
            s.cmyk->convertRow(s.row.data(), reinterpret_cast<QRgb*>(s.image.scanLine(y)), int(cinfo.output_width));
    }
    // Density unit 1 is dots per inch and 2 is dots per centimeter, while QImage stores dots per
    // meter: 300 dpi becomes round(300 / 0.0254) = 11811, and 118 dpcm becomes 11800. Any other
    // unit sets nothing.
    if (cinfo.density_unit == 1 && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        s.image.setDotsPerMeterX(qRound(cinfo.X_density / 0.0254));
        s.image.setDotsPerMeterY(qRound(cinfo.Y_density / 0.0254));
    } else if (cinfo.density_unit == 2 && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        s.image.setDotsPerMeterX(cinfo.X_density * 100);
        s.image.setDotsPerMeterY(cinfo.Y_density * 100);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Reads the header only: no markers are saved and nothing is decompressed; `header` is filled only
// on success.
bool runHeader(DecodeState& s, const uchar* data, size_t size, JpegHeader* header)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    header->size = QSize(int(s.cinfo.image_width), int(s.cinfo.image_height));
    header->components = s.cinfo.num_components;
    return true;
}

void setUpDecoder(DecodeState& s)
{
    // Replaces libjpeg's default exit and its printed warnings with the two handlers above.
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onJpegError;
    s.err.pub.output_message = onJpegMessage;
    jpeg_create_decompress(&s.cinfo);
}

bool looksLikeJpeg(const uchar* data, size_t size)
{
    // Checks only the FF D8 start marker; callers return false on a mismatch without setting
    // `error`.
    return size > 3 && data[0] == 0xFF && data[1] == 0xD8;
}

bool decodeJpegStream(const uchar* data, size_t size, QSize minSize, bool keepCmyk, QImage* out, QString* error);

} // namespace

bool readJpegHeader(const uchar* data, size_t size, JpegHeader* header, QString* error)
{
    if (!looksLikeJpeg(data, size))
        return false;
    DecodeState s;
    setUpDecoder(s);
    const bool ok = runHeader(s, data, size, header);
    jpeg_destroy_decompress(&s.cinfo);
    if (!ok && error)
        *error = s.err.message[0] ? QStringLiteral("cannot decode: %1").arg(QString::fromLatin1(s.err.message))
                                  : QStringLiteral("cannot decode: no JPEG header");
    return ok;
}

bool decodeJpeg(const uchar* data, size_t size, QSize minSize, QImage* out, QString* error)
{
    return decodeJpegStream(data, size, minSize, false, out, error);
}

bool decodeJpegCmyk(const uchar* data, size_t size, QSize minSize, QImage* out, QString* error)
{
    return decodeJpegStream(data, size, minSize, true, out, error);
}

namespace {

// On failure `out` is untouched, and the reason is chosen in order: our own failure text, then
// libjpeg's message, then out of memory when the image could not be allocated after the output
// size was known, then a generic one.
bool decodeJpegStream(const uchar* data, size_t size, QSize minSize, bool keepCmyk, QImage* out, QString* error)
{
    if (!looksLikeJpeg(data, size))
        return false;
    DecodeState s;
    s.minSize = minSize;
    s.keepCmyk = keepCmyk;
    setUpDecoder(s);
    const bool ok = runDecode(s, data, size);
    jpeg_destroy_decompress(&s.cinfo);
    if (!ok) {
        if (error)
            *error = !s.failure.isEmpty() ? s.failure
                     : s.err.message[0]   ? QStringLiteral("cannot decode: %1").arg(QString::fromLatin1(s.err.message))
                     : s.image.isNull() && s.cinfo.output_width > 0 ? QStringLiteral("out of memory")
                                                                    : QStringLiteral("cannot decode");
        return false;
    }
    *out = std::move(s.image);
    return true;
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    // Allocated and grown by libjpeg's memory destination; encodeJpeg copies it out and frees it.
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    QImage image;
};

bool runEncode(EncodeState& s, int quality)
{
    jpeg_compress_struct& cinfo = s.cinfo;
    if (setjmp(s.err.jump))
        return false;
    jpeg_mem_dest(&cinfo, &s.buffer, &s.bufferSize);
    cinfo.image_width = JDIMENSION(s.image.width());
    cinfo.image_height = JDIMENSION(s.image.height());
    const bool gray = s.image.format() == QImage::Format_Grayscale8;
    // Only Grayscale8 or RGB32 images reach here; RGB32 is fed as four-byte BGRX rows matching its
    // little-endian layout, so rows need no conversion.
    cinfo.input_components = gray ? 1 : 4;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    const int dpmX = s.image.dotsPerMeterX();
    const int dpmY = s.image.dotsPerMeterY();
    // Density is written only when both axes are known, converted to dots per inch and clamped to
    // the 16-bit field: 11811 dots per meter becomes 300.
    if (dpmX > 0 && dpmY > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(qBound(1, qRound(dpmX * 0.0254), 65535));
        cinfo.Y_density = UINT16(qBound(1, qRound(dpmY * 0.0254), 65535));
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, but the encoder only reads the rows.
        JSAMPROW row = const_cast<JSAMPROW>(s.image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool encodeJpeg(const QImage& image, int quality, QByteArray* out)
{
    if (image.isNull())
        return false;
    EncodeState s;
    // Grayscale8 and RGB32 images are shared rather than copied; other grayscale images without
    // alpha, at depth 8 or less, become Grayscale8, and everything else becomes RGB32, which drops
    // any alpha channel.
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_RGB32)
        s.image = image;
    else if (image.isGrayscale() && !image.hasAlphaChannel() && image.depth() <= 8)
        s.image = image.convertToFormat(QImage::Format_Grayscale8);
    else
        s.image = image.convertToFormat(QImage::Format_RGB32);
    if (s.image.isNull())
        return false;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onJpegError;
    s.err.pub.output_message = onJpegMessage;
    jpeg_create_compress(&s.cinfo);
    const bool ok = runEncode(s, qBound(0, quality, 100));
    jpeg_destroy_compress(&s.cinfo);
    if (ok)
        *out = QByteArray(reinterpret_cast<const char*>(s.buffer), qsizetype(s.bufferSize));
    // Freed on both paths, since libjpeg may have allocated the buffer before a failure.
    free(s.buffer);
    return ok;
}

} // namespace qrv
