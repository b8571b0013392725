// Writing a source's metadata into freshly encoded bytes: the copy filter (no
// storage tags, no thumbnails), the edits, the retry ladder, and the Exiv2 write
// for JPEG and TIFF. PNG chunks are written by PngMetadataChunks.
#include "imaging/MetadataWriter.h"

#include "imaging/IccProfile.h"
#include "imaging/Metadata.h"
#include "imaging/MetadataValues.h"
#include "imaging/PngMetadataChunks.h"

#include <cstring>
#include <string_view>

namespace qrv {

namespace {

using namespace metadata;

// Main-IFD tags that describe how the source stored its pixels (or embed other
// containers that are written separately): never copied into a new file.
bool isStorageTag(uint16_t tag)
{
    switch (tag) {
    case 0x00fe: // NewSubfileType
    case 0x00ff: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0107: // Thresholding
    case 0x0108: // CellWidth
    case 0x0109: // CellLength
    case 0x010a: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x0118: // MinSampleValue
    case 0x0119: // MaxSampleValue
    case 0x011c: // PlanarConfiguration
    case 0x0122: // GrayResponseUnit
    case 0x0123: // GrayResponseCurve
    case 0x0124: // T4Options
    case 0x0125: // T6Options
    case 0x013d: // Predictor
    case 0x0140: // ColorMap
    case 0x0141: // HalftoneHints
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014a: // SubIFDs
    case 0x014c: // InkSet
    case 0x014d: // InkNames
    case 0x014e: // NumberOfInks
    case 0x0150: // DotRange
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x0154: // SMinSampleValue
    case 0x0155: // SMaxSampleValue
    case 0x0156: // TransferRange
    case 0x0157: // ClipPath
    case 0x015a: // Indexed
    case 0x015b: // JPEGTables
    case 0x015f: // OPIProxy
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x0214: // ReferenceBlackWhite
    case 0x02bc: // XMLPacket (XMP is written from the XMP container)
    case 0x828d: // CFARepeatPatternDim
    case 0x828e: // CFAPattern
    case 0x83bb: // IPTCNAA (IPTC is written from the IPTC container)
    case 0x8649: // ImageResources (Photoshop resources, may hold thumbnails)
    case 0x8773: // InterColorProfile (the profile is written on its own)
    case 0x935c: // ImageSourceData (Photoshop layers)
        return true;
    default:
        break;
    }
    if (tag >= 0x0200 && tag <= 0x0209) // JPEGProc ... JPEGACTables (old-style JPEG)
        return true;
    if (tag >= 0xc612 && tag <= 0xc7ff) // DNG raw storage and calibration
        return true;
    return false;
}

bool keepExifDatum(const Exiv2::Exifdatum& d, bool keepMakerNotes)
{
    const std::string group = d.groupName();
    if (group == "Image")
        return !isStorageTag(d.tag());
    if (group == "Photo")
        return keepMakerNotes || d.tag() != 0x927c; // MakerNote
    if (group == "GPSInfo" || group == "Iop")
        return true;
    if (!keepMakerNotes || !Exiv2::ExifTags::isMakerGroup(group))
        return false;
    // Maker notes keep their own thumbnails and previews of the source picture.
    const std::string name = d.tagName();
    for (const std::string* text : {&group, &name})
        if (text->find("Thumbnail") != std::string::npos || text->find("Preview") != std::string::npos)
            return false;
    return true;
}

// XMP properties that repeat the source's storage layout or its thumbnail, or
// digests of EXIF values that no longer match once the EXIF is rewritten.
bool dropXmpKey(const std::string& key)
{
    static constexpr std::string_view kDropped[] = {
        "Xmp.tiff.ImageWidth",
        "Xmp.tiff.ImageLength",
        "Xmp.tiff.BitsPerSample",
        "Xmp.tiff.Compression",
        "Xmp.tiff.PhotometricInterpretation",
        "Xmp.tiff.SamplesPerPixel",
        "Xmp.tiff.PlanarConfiguration",
        "Xmp.tiff.YCbCrSubSampling",
        "Xmp.tiff.YCbCrPositioning",
        "Xmp.tiff.StripOffsets",
        "Xmp.tiff.RowsPerStrip",
        "Xmp.tiff.StripByteCounts",
        "Xmp.tiff.JPEGInterchangeFormat",
        "Xmp.tiff.JPEGInterchangeFormatLength",
        "Xmp.tiff.NativeDigest",
        "Xmp.exif.NativeDigest",
        "Xmp.xmp.Thumbnails",
        "Xmp.photoshop.ICCProfile",
    };
    const std::string_view k(key);
    for (std::string_view d : kDropped) {
        if (k.size() >= d.size() && k.substr(0, d.size()) == d &&
            (k.size() == d.size() || k[d.size()] == '[' || k[d.size()] == '/'))
            return true;
    }
    return false;
}

WriteSet prepareWriteSet(const MetadataPacket* packet, MetadataTarget target, const MetadataEdits& edits,
                         bool keepMakerNotes, bool keepXmp)
{
    WriteSet set;
    if (!packet)
        return set;
    set.byteOrder = packet->byteOrder;
    for (const Exiv2::Exifdatum& d : packet->exif) {
        if (!keepExifDatum(d, keepMakerNotes))
            continue;
        if (d.typeId() == Exiv2::asciiString && !Exiv2::ExifTags::isMakerGroup(d.groupName())) {
            // Cameras pad text with NULs or leave out the terminator; write the
            // text itself, terminated once, and nothing for empty text.
            std::string text = rawBytes(d.value());
            text.resize(std::strlen(text.c_str()));
            if (text.empty())
                continue;
            Exiv2::Exifdatum copy(d);
            copy.setValue(text);
            set.exif.add(copy);
            continue;
        }
        set.exif.add(d);
    }
    if (!set.exif.empty()) {
        if (edits.resetOrientation)
            set.exif["Exif.Image.Orientation"] = uint16_t(1);
        if (edits.pixelWidth > 0)
            set.exif["Exif.Photo.PixelXDimension"] = uint32_t(edits.pixelWidth);
        if (edits.pixelHeight > 0)
            set.exif["Exif.Photo.PixelYDimension"] = uint32_t(edits.pixelHeight);
        // EXIF requires the chroma siting for JPEG; our JPEG encoder (like every
        // JFIF writer) samples chroma centred.
        if (target == MetadataTarget::Jpeg)
            set.exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);
    }
    set.iptc = packet->iptc;
    if (keepXmp) {
        for (const Exiv2::Xmpdatum& d : packet->xmp)
            if (!dropXmpKey(d.key()))
                set.xmp.add(d);
        auto replace = [&](const char* key, const std::string& value) {
            const Exiv2::XmpKey k(key);
            const auto it = set.xmp.findKey(k);
            if (it != set.xmp.end())
                it->setValue(value);
        };
        if (edits.resetOrientation)
            replace("Xmp.tiff.Orientation", "1");
        if (edits.pixelWidth > 0)
            replace("Xmp.exif.PixelXDimension", std::to_string(edits.pixelWidth));
        if (edits.pixelHeight > 0)
            replace("Xmp.exif.PixelYDimension", std::to_string(edits.pixelHeight));
    }
    return set;
}

WriteResult writeWithExiv2(const QByteArray& encoded, MetadataTarget target, const WriteSet& set, const QByteArray& icc,
                           QByteArray* out)
{
    Exiv2::Image::AutoPtr image;
    try {
        image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()), long(encoded.size()));
        if (!image.get())
            return WriteResult::BadInput;
        const int expected = target == MetadataTarget::Jpeg ? Exiv2::ImageType::jpeg : Exiv2::ImageType::tiff;
        if (image->imageType() != expected)
            return WriteResult::BadInput;
        // Keep what the encoder wrote itself (its own profile, comments).
        image->readMetadata();
    } catch (...) {
        return WriteResult::BadInput;
    }
    try {
        image->setExifData(set.exif);
        image->setIptcData(set.iptc);
        image->setXmpData(set.xmp);
        if (!icc.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            image->setIccProfile(profile, true);
        }
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return WriteResult::Failed;
        const long size = long(io.size());
        Exiv2::DataBuf bytes = io.read(size);
        io.close();
        if (bytes.size_ != size || size <= 0)
            return WriteResult::Failed;
        *out = QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
        return WriteResult::Ok;
    } catch (...) {
        return WriteResult::Failed;
    }
}

} // namespace

bool embedMetadata(QByteArray* encoded, MetadataTarget target, const MetadataPacket* packet, const QByteArray& icc,
                   const MetadataEdits& edits)
{
    if (!encoded || encoded->isEmpty())
        return false;
    const auto lock = lockExiv2();

    // Exiv2 refuses blocks that do not fit their container (a JPEG segment holds
    // 64 KB) and some maker notes it cannot re-encode; rather than losing all
    // metadata, retry without maker notes, then without XMP.
    struct Attempt {
        bool makerNotes, xmp;
    };
    static constexpr Attempt kAttempts[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    bool hasMakerNotes = false;
    if (packet)
        for (const Exiv2::Exifdatum& d : packet->exif)
            if (Exiv2::ExifTags::isMakerGroup(d.groupName()) || (d.groupName() == "Photo" && d.tag() == 0x927c)) {
                hasMakerNotes = true;
                break;
            }
    const bool hasXmp = packet && !packet->xmp.empty();
    for (const Attempt& attempt : kAttempts) {
        // Dropping something the packet does not have would only repeat an attempt.
        if (&attempt != &kAttempts[0] && ((!attempt.makerNotes && !hasMakerNotes) || (!attempt.xmp && !hasXmp)))
            continue;
        QByteArray result;
        WriteResult outcome = WriteResult::Failed;
        try {
            const WriteSet set = prepareWriteSet(packet, target, edits, attempt.makerNotes, attempt.xmp);
            outcome = target == MetadataTarget::Png ? writePng(*encoded, set, icc, &result)
                                                    : writeWithExiv2(*encoded, target, set, icc, &result);
        } catch (...) {
            outcome = WriteResult::Failed;
        }
        if (outcome == WriteResult::Ok) {
            *encoded = result;
            return true;
        }
        if (outcome == WriteResult::BadInput)
            return false;
    }
    return false;
}

} // namespace qrv
