/*
 * Reads HEIF-family files through libheif and turns their primary image into a Qt picture, a size
 * probe or raw metadata blocks. Each public function starts with openPrimary, which sets up a
 * fresh context and primary handle held by unique_ptr deleters, so nothing is shared between calls
 * except the one-time library initialisation. Decoding first checks the upright size against the
 * pixel limit and may pick a stored thumbnail. decodeItem then asks libheif for interleaved RGB(A)
 * at 8 bits or little-endian 16 bits, and toQImage copies those samples into a QImage. described
 * wraps the result with the primary's depth and full size.
 */
#include "imaging/HeifDecoder.h"

#include <QFile>
#include <QImage>
#include <cmath>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/PixelLimits.h"

namespace qrv {

namespace {

// libheif counts its users; the program keeps it initialised for its lifetime.
void ensureLibheif()
{
    // call_once makes the initialisation run a single time even when several threads decode at
    // once.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// Deleters for the unique_ptr aliases, so every early return releases the libheif objects it got.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

QString reasonOf(const heif_error& err)
{
    // A missing or empty libheif message falls back to a generic reason, so the text after "cannot
    // decode:" is never blank.
    const QString message = err.message ? QString::fromUtf8(err.message) : QString();
    return QStringLiteral("cannot decode: %1")
        .arg(message.isEmpty() ? QStringLiteral("not a readable HEIF image") : message);
}

// Opens the file and its primary image. On failure `error` (when given) says why.
bool openPrimary(const QString& path, Context* context, Handle* primary, QString* error)
{
    ensureLibheif();
    context->reset(heif_context_alloc());
    if (!*context) {
        if (error)
            *error = QStringLiteral("cannot decode: out of memory");
        return false;
    }
    // libheif's own limit on the pixels it agrees to allocate, matched to ours.
    heif_context_set_maximum_image_size_limit(context->get(), kMaxImageSide);
    // encodeName gives the file name in the local 8-bit encoding that libheif's C API expects.
    const QByteArray localPath = QFile::encodeName(path);
    heif_error err = heif_context_read_from_file(context->get(), localPath.constData(), nullptr);
    if (err.code != heif_error_Ok) {
        if (error)
            *error = reasonOf(err);
        return false;
    }
    heif_image_handle* handle = nullptr;
    err = heif_context_get_primary_image_handle(context->get(), &handle);
    // The handle is also checked for null, because a success code alone is not taken as proof that
    // a handle was set.
    if (err.code != heif_error_Ok || !handle) {
        if (error)
            *error = reasonOf(err);
        return false;
    }
    primary->reset(handle);
    return true;
}

// The upright size of an image item (libheif reports it with the container's
// rotation already applied).
QSize sizeOf(const heif_image_handle* handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// A stored thumbnail that covers `wanted` and has the primary's shape, or null.
Handle thumbnailFor(const heif_image_handle* primary, QSize full, QSize wanted)
{
    // The requested size must be smaller than the picture in both dimensions. A request as large
    // as the full picture, or an invalid one, never uses a thumbnail.
    if (!wanted.isValid() || wanted.width() >= full.width() || wanted.height() >= full.height())
        return nullptr;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    // At most 16 listed thumbnails are looked at, which bounds the ID buffer.
    if (count <= 0 || count > 16)
        return nullptr;
    std::vector<heif_item_id> ids(size_t(count), 0);
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumb = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &thumb).code != heif_error_Ok || !thumb)
            continue;
        // Owning each candidate at once means that rejected thumbnails are released when the loop
        // moves on.
        Handle candidate(thumb);
        const QSize size = sizeOf(thumb);
        if (size.width() < wanted.width() || size.height() < wanted.height())
            continue;
        // The same picture seen the same way: the aspect ratio agrees to a pixel.
        const double expectedHeight = double(size.width()) * full.height() / full.width();
        // Example: for a 4032×3024 picture, a 320-wide thumbnail is expected to be 240 high.
        // Heights of 239 to 241 pass, and 242 is rejected.
        if (std::abs(expectedHeight - size.height()) > 1.0)
            continue;
        // Among the thumbnails that cover the request and have the right shape, the narrowest one
        // wins, because it is the cheapest to decode.
        if (!best || size.width() < sizeOf(best.get()).width())
            best = std::move(candidate);
    }
    return best;
}

// Copies libheif's interleaved samples into an image Qt draws: 8-bit RGB(A), or
// 16-bit RGBA for deeper samples (scaled from their range to the full 16 bits).
QImage toQImage(const heif_image* image, bool alpha, bool premultiplied, int bits)
{
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // The interleaved plane's own size is checked again against the pixel limit, since it can
    // differ from the handle's size.
    if (!data || w <= 0 || h <= 0 || !withinPixelLimit(w, h))
        return {};
    if (bits <= 8) {
        const int channels = alpha ? 4 : 3;
        // The stride must hold a full row of 3 or 4 bytes per pixel before memcpy reads that many
        // bytes from each row.
        if (stride < w * channels)
            return {};
        QImage out(w, h,
                   !alpha          ? QImage::Format_RGB888
                   : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                   : QImage::Format_RGBA8888);
        if (out.isNull())
            return {};
        for (int y = 0; y < h; ++y)
            std::memcpy(out.scanLine(y), data + qsizetype(stride) * y, size_t(w) * size_t(channels));
        // Opaque pictures are copied as RGB888 and then converted to RGB32.
        return alpha ? out : out.convertToFormat(QImage::Format_RGB32);
    }
    const int channels = alpha ? 4 : 3;
    // In the deep path each sample is 2 bytes, so a row needs at least w × channels × 2 bytes.
    if (stride < w * channels * 2)
        return {};
    QImage out(w, h,
               !alpha          ? QImage::Format_RGBX64
               : premultiplied ? QImage::Format_RGBA64_Premultiplied
                               : QImage::Format_RGBA64);
    if (out.isNull())
        return {};
    // max is the largest value the source depth can hold, for example 1023 at 10 bits.
    const uint32_t max = (1u << std::min(bits, 16)) - 1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = data + qsizetype(stride) * y;
        auto* dst = reinterpret_cast<quint16*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // When there is no alpha, the fourth slot stays at 65535, which makes the RGBX64
                // padding opaque.
                uint32_t v = 65535;
                if (c < channels) {
                    const uint8_t* s = src + (size_t(x) * size_t(channels) + size_t(c)) * 2;
                    // Samples are read little-endian, clamped to max and stretched to 16 bits. At
                    // 10 bits, 1023 becomes 65535 and 512 becomes 512 × 65535 / 1023 = 32799.
                    v = std::min<uint32_t>(uint32_t(s[0]) | (uint32_t(s[1]) << 8), max) * 65535u / max;
                }
                dst[size_t(x) * 4 + size_t(c)] = quint16(v);
            }
        }
    }
    return out;
}

// Decodes one image item, upright, into a QImage; null with `error` set on failure.
QImage decodeItem(const heif_image_handle* item, QString* error)
{
    const bool alpha = heif_image_handle_has_alpha_channel(item) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(item) != 0;
    // The depth decision uses the luma bit depth of the item, and it picks both the requested
    // chroma layout and the copy path in toQImage.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(item) > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (options)
        options->ignore_transformations = 0; // the container's rotation, mirror and crop make it upright
    heif_image* decoded = nullptr;
    const heif_error err = heif_decode_image(item, &decoded, heif_colorspace_RGB, chroma, options.get());
    Image image(decoded);
    if (err.code != heif_error_Ok || !image) {
        *error = reasonOf(err);
        return {};
    }
    // Deep images report their actual sample range, such as 10 or 12, so the scaling in toQImage
    // uses the real maximum.
    const int bits = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    QImage picture = toQImage(image.get(), alpha, premultiplied, bits);
    if (picture.isNull())
        *error = QStringLiteral("cannot decode: the decoded picture is not usable");
    return picture;
}

// The decoded record: the samples' depth is that of the file's picture.
DecodedImage described(QImage picture, QSize full, const heif_image_handle* primary)
{
    DecodedImage d;
    d.bitsPerSample = heif_image_handle_get_luma_bits_per_pixel(primary) > 8 ? 16 : 8;
    d.colorModel = QStringLiteral("RGB");
    d.image = std::move(picture);
    // fullSize stays the primary's upright size, while image may be the smaller thumbnail.
    d.fullSize = full;
    return d;
}

} // namespace

bool looksLikeHeif(QIODevice& device)
{
    // peek leaves the device position untouched. The box type sits in bytes 4 to 7, after the
    // 4-byte box size.
    const QByteArray head = device.peek(64);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    ensureLibheif();
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    // "maybe": the generic image brand (mif1) as the major brand, as some
    // phones write it; libheif then finds out whether it can read the file.
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported || kind == heif_filetype_maybe;
}

bool isHeifFile(const QString& path)
{
    QFile file(path);
    // The file is closed when the QFile goes out of scope.
    return file.open(QIODevice::ReadOnly) && looksLikeHeif(file);
}

std::optional<DecodedImage> decodeHeifFile(const QString& path, const DecodeSizeRequest& request, QString* error)
{
    Context context;
    Handle primary;
    if (!openPrimary(path, &context, &primary, error))
        return std::nullopt;
    const QSize full = sizeOf(primary.get());
    if (!withinPixelLimit(full)) {
        *error = pixelLimitReason(full.width(), full.height());
        return std::nullopt;
    }
    // A small request is served by the stored thumbnail; should that fail to
    // decode, the picture itself still can.
    if (request)
        if (Handle thumbnail = thumbnailFor(primary.get(), full, request(full))) {
            // A thumbnail that fails to decode is not reported. The primary is decoded instead,
            // and only that attempt can set error.
            QString ignored;
            QImage picture = decodeItem(thumbnail.get(), &ignored);
            if (!picture.isNull())
                return described(std::move(picture), full, primary.get());
        }
    QImage picture = decodeItem(primary.get(), error);
    if (picture.isNull())
        return std::nullopt;
    return described(std::move(picture), full, primary.get());
}
std::optional<ImageProbe> probeHeifFile(const QString& path)
{
    Context context;
    Handle primary;
    if (!openPrimary(path, &context, &primary, nullptr))
        return std::nullopt;
    ImageProbe probe;
    probe.size = sizeOf(primary.get());
    // A zero or negative dimension is treated as a file that cannot be probed.
    if (!probe.size.isValid() || probe.size.isEmpty())
        return std::nullopt;
    probe.bitsPerSample = heif_image_handle_get_luma_bits_per_pixel(primary.get()) > 8 ? 16 : 8;
    probe.hasAlpha = heif_image_handle_has_alpha_channel(primary.get()) != 0;
    return probe;
}

std::optional<HeifMetadataBlocks> readHeifMetadataBlocks(const QString& path)
{
    Context context;
    Handle primary;
    if (!openPrimary(path, &context, &primary, nullptr))
        return std::nullopt;
    HeifMetadataBlocks blocks;
    // Each metadata item is copied into its own buffer. Anything empty, over 64 MiB or failing to
    // read comes back as an empty array.
    const auto itemBytes = [&](heif_item_id id) {
        const size_t size = heif_image_handle_get_metadata_size(primary.get(), id);
        // EXIF and XMP of a photo are kilobytes; refuse what no photo carries.
        if (size == 0 || size > (64u << 20))
            return QByteArray();
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(primary.get(), id, bytes.data()).code != heif_error_Ok)
            return QByteArray();
        return bytes;
    };
    // EXIF sits in items of type "Exif", while XMP sits in "mime" items and is told apart by its
    // content type.
    for (const char* type : {"Exif", "mime"}) {
        const int count = heif_image_handle_get_number_of_metadata_blocks(primary.get(), type);
        if (count <= 0 || count > 64)
            continue;
        std::vector<heif_item_id> ids(size_t(count), 0);
        const int listed = heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), type, ids.data(), count);
        for (int i = 0; i < listed; ++i) {
            const heif_item_id id = ids[size_t(i)];
            if (std::strcmp(type, "Exif") == 0) {
                // Only the first EXIF item that parses is kept; later ones are skipped.
                if (!blocks.exif.isEmpty())
                    continue;
                const QByteArray item = itemBytes(id);
                // The item starts with the big-endian offset of the TIFF header
                // that follows those four bytes.
                if (item.size() < 4 + 8)
                    continue;
                const auto* u = reinterpret_cast<const uchar*>(item.constData());
                // The offset is built in 64 bits, so adding 4 and comparing it cannot overflow.
                const quint64 offset = (quint64(u[0]) << 24) | (quint64(u[1]) << 16) | (quint64(u[2]) << 8) | u[3];
                // At least 8 bytes must remain after the offset. Example: a 20-byte item allows an
                // offset of up to 8, and offset 6 gives the TIFF data starting at byte 10.
                if (offset > quint64(item.size() - 4 - 8))
                    continue;
                QByteArray tiff = item.mid(qsizetype(4 + offset));
                if (!tiff.startsWith(QByteArray("II*\0", 4)) && !tiff.startsWith(QByteArray("MM\0*", 4))) {
                    // Some writers put the "Exif\0\0" marker there and count from before it.
                    const qsizetype at = item.indexOf(QByteArray("Exif\0\0", 6), 4);
                    // The marker is only accepted within the first 64 bytes of the item.
                    if (at < 0 || at > 64)
                        continue;
                    tiff = item.mid(at + 6);
                }
                blocks.exif = tiff;
            } else {
                const char* content = heif_image_handle_get_metadata_content_type(primary.get(), id);
                // Only application/rdf+xml items count as XMP, and the first one found wins.
                if (!content || std::strcmp(content, "application/rdf+xml") != 0 || !blocks.xmp.isEmpty())
                    continue;
                blocks.xmp = itemBytes(id);
            }
        }
    }
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(primary.get());
    // Only embedded ICC data is copied. Colour given as nclx values leaves iccProfile empty.
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(primary.get());
        // Profiles that are empty or larger than 16 MiB are skipped, and blocks is returned
        // without them.
        if (size > 0 && size <= (16u << 20)) {
            QByteArray icc(qsizetype(size), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(primary.get(), icc.data()).code == heif_error_Ok)
                blocks.iccProfile = icc;
        }
    }
    return blocks;
}

} // namespace qrv
