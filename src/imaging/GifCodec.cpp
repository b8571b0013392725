// GIF encoder: the canvas is reduced to one-bit transparency, quantized to at
// most 256 colours by libimagequant (dithered) and written by giflib as a
// single-frame GIF89a into memory.
#include "imaging/GifCodec.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qrv {
namespace {

// Pixels below this alpha become the transparent entry; the rest are opaque.
constexpr int kAlphaThreshold = 128;

struct LiqAttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct LiqResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};
struct ColorMapDeleter {
    void operator()(ColorMapObject* p) const { GifFreeMapObject(p); }
};

int gifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    auto* sink = static_cast<QByteArray*>(gif->UserData);
    if (length < 0)
        return 0;
    sink->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Smallest power of two that holds `count` entries; giflib wants at least 2.
int paddedMapSize(int count)
{
    int size = 2;
    while (size < count)
        size *= 2;
    return size;
}

// Nearest entry among the opaque ones, for the rare pixel the quantizer put on
// a translucent entry.
int nearestOpaque(const liq_palette* palette, const uchar* rgba)
{
    int best = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        if (c.a < kAlphaThreshold)
            continue;
        const long dr = long(c.r) - rgba[0], dg = long(c.g) - rgba[1], db = long(c.b) - rgba[2];
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

} // namespace

bool encodeGif(const QImage& canvas, QByteArray* out)
{
    if (!out)
        return false;
    out->clear();
    if (canvas.isNull() || canvas.width() <= 0 || canvas.height() <= 0)
        return false;
    // GIF stores dimensions in 16 bits.
    if (canvas.width() > 0xFFFF || canvas.height() > 0xFFFF)
        return false;

    // Straight RGBA with one-bit alpha: every mostly-transparent pixel becomes
    // the same (0,0,0,0) so they all share one palette entry.
    QImage rgba = canvas.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return false;
    const int width = rgba.width();
    const int height = rgba.height();
    bool anyTransparent = false;
    for (int y = 0; y < height; ++y) {
        uchar* p = rgba.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            if (p[3] < kAlphaThreshold) {
                std::memset(p, 0, 4);
                anyTransparent = true;
            } else {
                p[3] = 255;
            }
        }
    }

    std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
    if (!attr)
        return false;
    if (liq_set_max_colors(attr.get(), 256) != LIQ_OK || liq_set_speed(attr.get(), 4) != LIQ_OK ||
        liq_set_quality(attr.get(), 0, 100) != LIQ_OK)
        return false;

    std::vector<void*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = rgba.scanLine(y);
    std::unique_ptr<liq_image, LiqImageDeleter> image(
        liq_image_create_rgba_rows(attr.get(), rows.data(), width, height, 0));
    if (!image)
        return false;
    // Reserving the transparent colour guarantees it a palette entry of its own.
    if (anyTransparent && liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0}) != LIQ_OK)
        return false;

    liq_result* rawResult = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
        return false;
    std::unique_ptr<liq_result, LiqResultDeleter> result(rawResult);
    if (liq_set_dithering_level(result.get(), 1.0f) != LIQ_OK)
        return false;

    const size_t pixelCount = size_t(width) * size_t(height);
    std::vector<unsigned char> indices(pixelCount);
    if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
        return false;
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0 || palette->count > 256)
        return false;

    // The most transparent entry, if it is transparent enough to count as such.
    int transparentIndex = -1;
    for (unsigned i = 0; i < palette->count; ++i) {
        if (palette->entries[i].a < kAlphaThreshold &&
            (transparentIndex < 0 || palette->entries[i].a < palette->entries[transparentIndex].a))
            transparentIndex = int(i);
    }
    if (anyTransparent && transparentIndex < 0)
        return false; // cannot happen with the reserved colour, but never write a wrong image

    // GIF has one-bit alpha: make sure the index map agrees with the source
    // about which pixels are transparent.
    for (int y = 0; y < height; ++y) {
        const uchar* src = rgba.constScanLine(y);
        unsigned char* idx = indices.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, src += 4) {
            if (src[3] == 0) {
                idx[x] = static_cast<unsigned char>(transparentIndex);
            } else if (palette->entries[idx[x]].a < kAlphaThreshold) {
                const int opaque = nearestOpaque(palette, src);
                if (opaque < 0)
                    return false;
                idx[x] = static_cast<unsigned char>(opaque);
            }
        }
    }

    const int mapSize = paddedMapSize(int(palette->count));
    std::unique_ptr<ColorMapObject, ColorMapDeleter> colorMap(GifMakeMapObject(mapSize, nullptr));
    if (!colorMap)
        return false;
    for (int i = 0; i < mapSize; ++i) {
        GifColorType& c = colorMap->Colors[i];
        if (i < int(palette->count)) {
            c.Red = palette->entries[i].r;
            c.Green = palette->entries[i].g;
            c.Blue = palette->entries[i].b;
        } else {
            c.Red = c.Green = c.Blue = 0;
        }
    }

    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, gifWrite, &error);
    if (!gif)
        return false;
    EGifSetGifVersion(gif, true);

    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, colorMap.get()) == GIF_OK;
    if (ok && transparentIndex >= 0) {
        GraphicsControlBlock gcb{}; // single frame: no disposal mode, no delay
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t len = EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), extension) == GIF_OK;
    }
    if (ok)
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(width), width) == GIF_OK;
    // Closing writes the trailer and frees the handle whether or not we failed.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    if (!ok || bytes.isEmpty())
        return false;
    *out = bytes;
    return true;
}

} // namespace qrv
