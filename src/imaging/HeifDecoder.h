// HEIF, HEIC and AVIF through libheif: phone photos (HEVC) and AV1 stills.
// The container's own transformations (rotation, mirroring, crop) are applied
// while decoding, so the picture arrives upright; the EXIF orientation inside
// such files describes the coded picture and must not be applied again (the
// metadata reader reports orientation 1 for them). The container keeps EXIF
// and XMP as separate items, read here as raw blocks for the metadata reader.
// Every function may be called from any thread; each works on its own context.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

#include "imaging/ImageDecoder.h"

namespace qrv {

// True when the device's first bytes are those of a HEIF container (an `ftyp`
// box naming a HEIF or AVIF brand). Peeks only; the read position is kept.
bool looksLikeHeif(QIODevice& device);
// The same for a file on disk (false when it cannot be read).
bool isHeifFile(const QString& path);

// Decodes the primary image, upright. `request`, when given, is asked with the
// upright size; when a thumbnail stored in the file is at least that large (and
// of the same shape), the thumbnail is decoded instead (the picture itself when
// the thumbnail cannot be). Samples deeper than 8 bits arrive as 16-bit RGBA
// (RGBX when opaque), scaled to the full 16-bit range. Refuses images over the pixel limit before any
// pixel is decoded; `error` (never null) then says why, in libheif's words
// for damaged files.
std::optional<DecodedImage> decodeHeifFile(const QString& path, const DecodeSizeRequest& request, QString* error);

// The upright size, depth and alpha of the primary image, from the container only.
std::optional<ImageProbe> probeHeifFile(const QString& path);

// The metadata items of the primary image: `exif` starts at the TIFF header
// (the item's leading offset is skipped), `xmp` is the packet as stored,
// `iccProfile` the embedded profile (empty when the colour is given as nclx
// values or not at all).
struct HeifMetadataBlocks {
    QByteArray exif;
    QByteArray xmp;
    QByteArray iccProfile;
};
// std::nullopt when the file is not a HEIF container libheif can open.
std::optional<HeifMetadataBlocks> readHeifMetadataBlocks(const QString& path);

} // namespace qrv
