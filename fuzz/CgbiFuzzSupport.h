// Shared by the CgBI targets: mutations rarely keep chunk checksums right,
// so each input is also tried with every checksum recomputed, which lets the
// fuzzer reach the image data and the pixel decoding behind them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>
#include <zlib.h>

#include "FuzzSupport.h"

namespace qrvfuzz {

inline QByteArray withFreshChecksums(QByteArray png)
{
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12))
            break;
        const auto* typeAndData = reinterpret_cast<const Bytef*>(png.constData() + pos + 4);
        qToBigEndian<quint32>(quint32(crc32(0, typeAndData, length + 4)), png.data() + pos + 8 + length);
        pos += qsizetype(length) + 12;
    }
    return png;
}

// Decodes a PNG with libpng itself, with no transformation (no gamma or
// colour handling), as 8-bit RGBA; a null image when libpng refuses it or it
// is anything else.
inline QImage decodeWithLibpng(const QByteArray& png)
{
    struct Reader {
        const QByteArray* data;
        qsizetype pos = 0;
    } reader{&png, 0};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    auto* image = new QImage; // not a local: longjmp skips destructors
    std::vector<png_bytep>* rows = new std::vector<png_bytep>;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        delete image;
        delete rows;
        return {};
    }
    png_set_error_fn(
        p, nullptr, [](png_structp ps, png_const_charp) { png_longjmp(ps, 1); }, [](png_structp, png_const_charp) {});
    png_set_read_fn(p, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(ps));
        if (r->pos + qsizetype(n) > r->data->size())
            png_error(ps, "read past the end");
        std::memcpy(out, r->data->constData() + r->pos, n);
        r->pos += qsizetype(n);
    });
    png_read_info(p, info);
    if (png_get_bit_depth(p, info) != 8 || png_get_color_type(p, info) != PNG_COLOR_TYPE_RGBA ||
        png_get_interlace_type(p, info) != PNG_INTERLACE_NONE)
        png_error(p, "not 8-bit RGBA");
    *image = QImage(int(png_get_image_width(p, info)), int(png_get_image_height(p, info)), QImage::Format_RGBA8888);
    rows->resize(size_t(image->height()));
    for (int y = 0; y < image->height(); ++y)
        (*rows)[size_t(y)] = image->scanLine(y);
    png_read_image(p, rows->data());
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    QImage result = *image;
    delete image;
    delete rows;
    return result;
}

// Runs `check` on the input as it is and again with every chunk's checksum
// made right, so that the mutations also reach what lies behind the CRC test.
template <typename Check> int checkAsGivenAndWithFreshChecksums(const uint8_t* data, size_t size, Check check)
{
    const QByteArray bytes = bytesOf(data, size);
    check(bytes);
    check(withFreshChecksums(bytes));
    return 0;
}

} // namespace qrvfuzz
