/*
 * Answers questions about a photo file from its header and metadata, decoding pixels only for a
 * thumbnail. infoAtPath probes the file, starts from the metadata's property map when there is
 * one, and writes the probe's size, depth and colour model over it; sizeAtPath is built on
 * infoAtPath. thumbnailAtPath asks the decoder for a reduced size and falls back to the camera-raw
 * decoder.
 */
#include "watermark/PhotoInfoExtractor.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageInfo.h"
#include "imaging/Metadata.h"

namespace qrv {

std::optional<QVariantMap> PhotoInfoExtractor::infoAtPath(const QString& path)
{
    const std::optional<ImageProbe> probe = probeImageFile(path);
    if (!probe)
        return std::nullopt;
    QVariantMap info;
    if (const std::optional<SourceMetadata> meta = readMetadata(path))
        info = meta->properties;
    // The probe's values replace any metadata entries under the same keys.
    info.insert(QLatin1String(kPropertyPixelWidth), probe->size.width());
    info.insert(QLatin1String(kPropertyPixelHeight), probe->size.height());
    info.insert(QLatin1String(kPropertyDepth), probe->bitsPerSample);
    info.insert(QLatin1String(kPropertyColorModel), probe->colorModel);
    // When there is no alpha channel the key is not written, so a value from the metadata stays.
    if (probe->hasAlpha)
        info.insert(QLatin1String(kPropertyHasAlpha), true);
    return info;
}

QSizeF PhotoInfoExtractor::sizeAtPath(const QString& path)
{
    const std::optional<QVariantMap> info = infoAtPath(path);
    if (!info)
        return QSizeF(0, 0);
    return QSizeF(double(info->value(QLatin1String(kPropertyPixelWidth)).toFloat()),
                  double(info->value(QLatin1String(kPropertyPixelHeight)).toFloat()));
}

QImage PhotoInfoExtractor::thumbnailAtPath(const QString& path, int maxSize)
{
    if (maxSize <= 0)
        return {};
    // For maxSize 200 and a 4000×3000 image, k is 0.05 and 200×150 is requested; an image already
    // within maxSize is requested at full size.
    const auto request = [maxSize](QSize full) {
        // Enough pixels for the longer side to reach maxSize.
        const double k = double(maxSize) / std::max(full.width(), full.height());
        return k >= 1.0 ? full : QSize(std::max(1, int(full.width() * k)), std::max(1, int(full.height() * k)));
    };
    std::optional<DecodedImage> decoded = decodeImageFile(path, request);
    if (!decoded)
        decoded = decodeCameraRaw(path, request);
    if (!decoded || decoded->image.isNull())
        return {};
    const QImage& image = decoded->image;
    if (image.width() <= maxSize && image.height() <= maxSize)
        return image;
    // The decoder may return more pixels than requested, so the result is scaled down with its
    // aspect ratio kept.
    return image.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace qrv
