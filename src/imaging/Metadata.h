// Metadata of source images: reading it (EXIF, IPTC, XMP, ICC profile) through
// Exiv2 into a property record the rest of the program reads, and writing it
// back into freshly encoded JPEG, TIFF or PNG bytes.
//
// Reading never fails loudly: a file Exiv2 cannot open simply has no metadata.
// Writing copies only descriptive metadata; everything that describes how the
// source stored its pixels (strips, tiles, compression, thumbnails, ...) is left
// out, so the new file's own structure is never contradicted.
//
// All Exiv2 work of this unit is serialized process-wide (the XMP toolkit inside
// Exiv2 keeps global state); any other code calling Exiv2 directly should hold
// lockExiv2() as well.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace qrv {

// Opaque copy of a source's EXIF, IPTC and XMP containers, kept for writing back.
class MetadataPacket;

// Source metadata as read by Exiv2: a property record in the shape the rest of
// the program reads, plus the raw EXIF/IPTC/XMP containers kept for writing back.
//
// `properties` layout (only keys present in the source appear; empty groups are omitted):
//   "Orientation" (int 1..8), "DPIWidth", "DPIHeight" (double), "ProfileName" (string),
//   "{TIFF}", "{Exif}", "{ExifAux}", "{GPS}", "{IPTC}" (QVariantMap each).
struct SourceMetadata {
    QVariantMap properties;
    std::shared_ptr<const MetadataPacket> packet; // never null when readMetadata succeeded
    QByteArray iccProfile;                        // the embedded colour profile, empty when none
};

// Reads EXIF, IPTC, XMP and the ICC profile of a file. std::nullopt when Exiv2 cannot
// open or parse it (not an error for the caller: many images carry no metadata).
std::optional<SourceMetadata> readMetadata(const QString& path);
// The same for a complete image file held in memory.
std::optional<SourceMetadata> readMetadataFromData(const QByteArray& fileBytes);

// The same for a container that keeps its metadata as separate blocks (HEIF
// items): `exif` starting at the TIFF header, `xmp` the packet text, and the ICC
// profile. With `pixelsUpright` (the container turned the picture while it was
// decoded) the record reports orientation 1 and the packet carries 1 in EXIF and
// XMP; the {TIFF} group still shows the tag as stored. A damaged block is left
// out. std::nullopt when all three are empty.
std::optional<SourceMetadata> readMetadataFromBlocks(const QByteArray& exif, const QByteArray& xmp,
                                                     const QByteArray& iccProfile, bool pixelsUpright);

// The EXIF/XMP orientation of a source: 1..8, and 1 when absent or out of range.
int orientationOf(const SourceMetadata& metadata);

// True when the packet holds any EXIF, IPTC or XMP at all (false for null).
bool packetHasMetadata(const MetadataPacket* packet);

enum class MetadataTarget { Jpeg, Tiff, Png };

// Changes applied while writing a packet back. They only touch containers the
// source actually had: a source without EXIF does not grow an EXIF block.
struct MetadataEdits {
    bool resetOrientation = false;       // orientation 1 in EXIF (Exif.Image.Orientation) and,
                                         // when the source XMP has one, XMP (Xmp.tiff.Orientation)
    int pixelWidth = 0, pixelHeight = 0; // when > 0: Exif.Photo.PixelXDimension/PixelYDimension
                                         // (and the XMP copies, when present) become these
};

// Writes the packet's EXIF, IPTC and XMP, and `icc` when not empty, into an already
// encoded image held in `encoded`, applying `edits`. `packet` may be null (then only
// the ICC profile is written). The embedded EXIF thumbnail (IFD1) is always dropped,
// as are all tags describing the source's pixel storage (strip/tile layout, image
// size, sample layout, compression, JPEG tables, sub-IFDs, YCbCr layout, raw/DNG
// storage tags) and every EXIF group other than the main image IFD, the Exif IFD,
// GPS, Interop and maker notes. Entries of an unknown field type or without a
// value are not copied. A maker note is written whole, in the source's byte order
// (JPEG, PNG; a TIFF keeps its encoder's order), and read back: it arrives exactly
// as the source has it or not at all (left out too: notes Exiv2 cannot decode and
// notes holding a thumbnail or preview of the source picture). `icc` is embedded
// only when its colour space is that of the encoded samples (RGB, grey or CMYK);
// a malformed `icc` is a failure. `target` must match the bytes in `encoded`.
// PNG receives its EXIF as a standard eXIf chunk.
// Returns false and leaves `encoded` untouched on any failure.
bool embedMetadata(QByteArray* encoded, MetadataTarget target, const MetadataPacket* packet, const QByteArray& icc,
                   const MetadataEdits& edits);

// The description text of an ICC profile ("sRGB IEC61966-2.1", ...); empty when
// the profile carries none or is malformed.
QString iccProfileDescription(const QByteArray& icc);

// Sets Exiv2 up on first use (warnings muted, XMP toolkit started) and returns
// the lock serializing every Exiv2 call in the process; it may be re-taken by
// the thread holding it.
std::unique_lock<std::recursive_mutex> lockExiv2();

} // namespace qrv
