// The decoding service of the pipeline: one entry point that picks the
// decoder for a file (our own JPEG path with DCT scaling, LibRaw for camera
// raw, Qt's image plugins, and Magick++ for the long tail) and reports what
// the file holds. Every path refuses images beyond the pixel limit.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qrv {

struct DecodedImage {
    QImage image;          // may be smaller than fullSize when a smaller size was requested
    QSize fullSize;        // the stored pixel size of the file (before any orientation)
    int bitsPerSample = 8; // of the file's samples
    QString colorModel;    // "RGB", "Gray" or "CMYK"
    // Set when the decoder converted the samples into another colour space (CMYK
    // sources arrive as sRGB): the profile of `image`, in place of the file's own.
    std::optional<QByteArray> pixelProfile;
};

// Asked with the stored size once the header is read; answers the smallest
// size the caller needs (in stored orientation), or an invalid size for all.
using DecodeSizeRequest = std::function<QSize(QSize fullSize)>;

// Decodes the first image of a file. std::nullopt when no decoder can read
// it; `error` (when given) then says why, in words for the user: "cannot
// read: Permission denied", "cannot decode: <the decoder's message>", "over
// the pixel limit: W × H".
std::optional<DecodedImage> decodeImageFile(const QString& path, const DecodeSizeRequest& request = {},
                                            QString* error = nullptr);
// Decodes a file as camera raw, whatever its name says.
std::optional<DecodedImage> decodeCameraRaw(const QString& path, const DecodeSizeRequest& request = {},
                                            QString* error = nullptr);

// What a file holds, from its header only (no pixels are decoded).
struct ImageProbe {
    QSize size;
    int bitsPerSample = 8;
    QString colorModel = QStringLiteral("RGB");
    bool hasAlpha = false;
};
std::optional<ImageProbe> probeImageFile(const QString& path);

// Lower-case extensions some decoder can read.
QStringList decodableExtensions();

// Sets Qt's image allocation limit to the program's pixel limit (idempotent).
void configureImageReaders();

} // namespace qrv
