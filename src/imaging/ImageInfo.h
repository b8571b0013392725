// ImageInfo: one decoded image and how to draw it, with the II free functions
// that create it (decode and turn upright), draw it with its transform, and
// encode it at a new size with the add-ons' decorations and the source's
// metadata. A record belongs to one ImageWrapper and is used by one thread.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/ImageDecoder.h"

class QPainter;

namespace qrv {

class MetadataPacket;
struct FileClaim;

// Output type identifiers (the platform's uniform type identifiers).
inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypeTIFF = "public.tiff";
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeGIF = "com.compuserve.gif";
inline constexpr const char* kUTTypeBMP = "com.microsoft.bmp";

// Keys of the property record (top level; groups are nested maps).
inline constexpr const char* kPropertyOrientation = "Orientation";
inline constexpr const char* kPropertyPixelWidth = "PixelWidth";
inline constexpr const char* kPropertyPixelHeight = "PixelHeight";
inline constexpr const char* kPropertyDepth = "Depth";
inline constexpr const char* kPropertyColorModel = "ColorModel";
inline constexpr const char* kPropertyDPIWidth = "DPIWidth";
inline constexpr const char* kPropertyDPIHeight = "DPIHeight";
inline constexpr const char* kPropertyHasAlpha = "HasAlpha";
inline constexpr const char* kPropertyTIFFDictionary = "{TIFF}";
inline constexpr const char* kPropertyExifDictionary = "{Exif}";
inline constexpr const char* kPropertyExifAuxDictionary = "{ExifAux}";
inline constexpr const char* kPropertyGPSDictionary = "{GPS}";

// (canvas painter, canvas rectangle, image rectangle, user data)
using DrawHook = void (*)(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect, void* userData);
// (canvas width, canvas height, image rectangle, user data)
using LayoutHook = void (*)(int32_t* width, int32_t* height, QRectF* imageRect, void* userData);

struct ImageInfo {
    int32_t orientation = 1;
    bool orientationFixed = false;
    double quality = 0.0;
    double rotation = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    // The pixels. They may hold fewer pixels than `imageSize` when the file was
    // decoded at a reduced scale for a smaller output; drawing always uses
    // `imageSize`, so the geometry is that of the full image.
    QImage image;
    QSize imageSize;
    std::optional<QVariantMap> properties;
    std::optional<QVariantMap> tiffOptions;
    DrawHook afterDraw = nullptr;
    DrawHook beforeDraw = nullptr;
    LayoutHook calcLayout = nullptr;
    void* userData = nullptr;

    // The caller will not draw this record again after saving it (a job moves
    // on to the next file): an opaque image that exactly fills the canvas may
    // then become the canvas itself instead of being copied into a new one.
    bool releaseImageOnSave = false;

    // How the saved file takes its name (none: a plain atomic write).
    FileClaim* outputClaim = nullptr;

    // Kept from the source for writing back: EXIF/IPTC/XMP and the ICC profile.
    std::shared_ptr<const MetadataPacket> metadata;
    QByteArray iccProfile;
    QString sourceColorModel = QStringLiteral("RGB");
};

// Decodes `path` and, when asked, turns the pixels upright. `request` may ask
// for fewer pixels (in upright orientation) than the file holds. On failure
// `error` (when given) receives the decoder's reason.
std::unique_ptr<ImageInfo> IICreateImage(const QString& path, bool fixOrientation,
                                         const DecodeSizeRequest& request = {}, QString* error = nullptr);
// The orientation entry of the properties as an integer; 1 when absent.
int32_t IIGetImageOrientation(const ImageInfo& info);
// Turns the pixels upright from the orientation entry (values 2..8).
void FixupImageOrientation(ImageInfo& info);
// Camera-raw decoding of a file the ordinary decoders refused.
std::optional<DecodedImage> loadRawImage(const QString& path, const DecodeSizeRequest& request = {});
// Draws the image into `rect` with the record's offset, rotation and scale.
void IIDrawImageTransformed(const ImageInfo& info, QPainter& context, const QRectF& rect);
// Renders and encodes the record at width × height into `path`. When the file
// cannot be written, `error` (when given) receives the system's reason.
bool IISaveImage2(ImageInfo& info, const QString& path, int64_t width, int64_t height, const QString& type,
                  bool withMetadata, const std::optional<QVariantMap>& tiffOptions, QString* error = nullptr);
void ImageInfoRelease(std::unique_ptr<ImageInfo>& info);
// Renders the record at width × height exactly as IISaveImage2 draws it
// (layout hook, background pass, picture, foreground pass), onto a new
// canvas with an alpha channel, without encoding it: the previews of the
// editors. A null image when the size is unusable.
QImage IIRenderImage(ImageInfo& info, int64_t width, int64_t height);

// The output type for a target path, from its lower-case extension.
QString GetImageTypeFromPath(const QString& path);

// The upright transform for an orientation value applied to an image.
QImage orientedImage(const QImage& image, int orientation);
// The size an image of stored size `size` has once turned upright.
QSize orientedSize(QSize size, int orientation);

} // namespace qrv
