/*
 * Decodes camera raw files with LibRaw into a Qt image and recognises raw file extensions.
 * decodeRaw opens the file, rejects sensors over the pixel limit before any unpacking, and asks
 * the optional `request` callback for the smallest size it needs. It then sets LibRaw's output to
 * camera white balance, 8-bit sRGB and no rotation, decoding at half size when that is enough.
 * Finally it copies the processed RGB bitmap row by row into an RGB32 QImage.
 */
#include "imaging/RawDecoder.h"

#include <QFile>
#include <QSet>
#include <cstring>
#include <libraw/libraw.h>
#include <memory>

#include "imaging/PixelLimits.h"

namespace qrv {

bool isRawExtension(const QString& suffix)
{
    static const QSet<QString> kRaw = {
        QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
        QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("raf"), QStringLiteral("dcr"),
        QStringLiteral("mrw"), QStringLiteral("orf"), QStringLiteral("srf"), QStringLiteral("sr2"),
        QStringLiteral("arw"), QStringLiteral("rw2"), QStringLiteral("pef"), QStringLiteral("x3f"),
        QStringLiteral("iiq"), QStringLiteral("3fr"), QStringLiteral("erf"), QStringLiteral("kdc"),
        QStringLiteral("mos"), QStringLiteral("raw"), QStringLiteral("rwl"), QStringLiteral("srw")};
    // The suffix is lowered first, so "NEF" matches, but it must come without the leading dot.
    return kRaw.contains(suffix.toLower());
}

namespace {
// LibRaw's words for a failure, as the reason of a failed decode.
bool failed(QString* error, int code)
{
    if (error)
        *error = QStringLiteral("cannot decode: %1").arg(QString::fromLocal8Bit(libraw_strerror(code)));
    return false;
}
} // namespace

bool decodeRaw(const QString& path, const std::function<QSize(QSize)>& request, QImage* out, QSize* fullSize,
               QString* error)
{
    // LibRaw is large; keep it on the heap.
    auto raw = std::make_unique<LibRaw>();
    const QByteArray localPath = QFile::encodeName(path);
    if (const int code = raw->open_file(localPath.constData()); code != LIBRAW_SUCCESS)
        return failed(error, code);
    const auto& sizes = raw->imgdata.sizes;
    const int w = sizes.width;
    const int h = sizes.height;
    // The sizes come from open_file's header read, so oversized files are refused before the
    // costly unpack and demosaic.
    if (!withinPixelLimit(w, h)) {
        if (error)
            *error = pixelLimitReason(w, h);
        return false;
    }
    if (fullSize)
        *fullSize = QSize(w, h);
    // Without a callback, minSize stays an invalid QSize and the decode runs at full size.
    const QSize minSize = request ? request(QSize(w, h)) : QSize();

    auto& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.output_color = 1; // sRGB
    params.user_flip = 0;    // the caller turns the image upright from the metadata
    // Half size needs both sides to fit twice: a 6000×4000 sensor with a 2500×1600 request gives
    // 5000 ≤ 6000 and 3200 ≤ 4000, so it is on; a 3100-wide request fails, since 6200 > 6000.
    params.half_size = minSize.isValid() && minSize.width() > 0 && minSize.height() > 0 && minSize.width() * 2 <= w &&
                       minSize.height() * 2 <= h;

    if (const int code = raw->unpack(); code != LIBRAW_SUCCESS)
        return failed(error, code);
    if (const int code = raw->dcraw_process(); code != LIBRAW_SUCCESS)
        return failed(error, code);
    int err = 0;
    libraw_processed_image_t* img = raw->dcraw_make_mem_image(&err);
    if (!img)
        return false;
    // Frees LibRaw's image buffer on every return from here on.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> guard(
        img, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
    // The processed size differs from the sensor size at half size, so it is checked against the
    // limit again. Only a three-channel 8-bit bitmap matches the RGB888 copy below.
    if (img->type != LIBRAW_IMAGE_BITMAP || img->colors != 3 || img->bits != 8 ||
        !withinPixelLimit(img->width, img->height))
        return false;
    const qsizetype rowBytes = qsizetype(img->width) * 3;
    // LibRaw's rows are packed at width × 3 bytes, while QImage scanlines may be padded. This is
    // why rows are copied one at a time, after making sure the buffer holds them all.
    if (qsizetype(img->data_size) < rowBytes * img->height)
        return false;
    QImage image(img->width, img->height, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    for (int y = 0; y < img->height; ++y)
        std::memcpy(image.scanLine(y), img->data + rowBytes * y, size_t(rowBytes));
    *out = image.convertToFormat(QImage::Format_RGB32);
    return !out->isNull();
}

} // namespace qrv
