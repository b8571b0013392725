// Writing a source's metadata into freshly encoded bytes: the copy filter (no
// storage tags, no thumbnails), the edits, the retry ladder, and the Exiv2 write
// for JPEG and TIFF. PNG chunks are written by PngMetadataChunks.
#include "imaging/MetadataWriter.h"

#include "imaging/IccProfile.h"
#include "imaging/Metadata.h"
#include "imaging/MetadataValues.h"
#include "imaging/PngMetadataChunks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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

// A directory entry readers accept: one of the twelve TIFF field types (or an
// IFD pointer) and at least one value. Damaged sources carry others (type 0,
// count 0), which make a TIFF file unreadable for strict readers.
bool isValidEntry(const Exiv2::Exifdatum& d)
{
    const int type = int(d.typeId());
    return type >= int(Exiv2::unsignedByte) && type <= int(Exiv2::tiffIfd) && d.count() > 0;
}

constexpr uint16_t kMakerNoteTag = 0x927c;

// True for a maker-note entry that holds (or measures) a picture of the source:
// a thumbnail or preview image, or the length of one stored elsewhere in the
// note. Descriptions such as Canon's "ThumbnailImageValidArea" are not.
bool holdsPictureOfSource(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName(), name = d.tagName();
    if (group.find("Preview") == std::string::npos && group.find("Thumbnail") == std::string::npos &&
        name.find("Preview") == std::string::npos && name.find("Thumbnail") == std::string::npos)
        return false;
    if (name == "ThumbnailImage" || name == "PreviewImage")
        return d.size() > 0;
    const std::string_view suffix = "Length";
    const bool isLength =
        name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return isLength && d.count() > 0 && d.toLong(0) > 0;
}

// How a maker note leaves the source: whole (as Exiv2 decoded it, so Exiv2
// writes it again with its offsets and byte order intact) or not at all.
// Notes Exiv2 cannot decode are raw bytes whose inner offsets count from the
// source's TIFF header; at a new place in a new file they would point at the
// wrong data, so they are left out. So are notes holding a thumbnail or preview
// of the source picture: like the EXIF thumbnail, it would show the picture as
// it was before the conversion (unresized, without frame or watermark), and
// taking it out would alter the note.
bool canCarryMakerNote(const Exiv2::ExifData& exif)
{
    bool decoded = false;
    for (const Exiv2::Exifdatum& d : exif) {
        if (!Exiv2::ExifTags::isMakerGroup(d.groupName()) || d.groupName() == "MakerNote")
            continue;
        if (holdsPictureOfSource(d))
            return false;
        decoded = true;
    }
    return decoded;
}

// The first bytes of the note as stored: the maker's signature, its version
// and byte-order mark, or the entry count and first tag of a bare directory.
std::string makerNoteHead(const Exiv2::ExifData& exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (it == exif.end())
        return {};
    std::string head = rawBytes(it->value());
    head.resize(std::min<std::size_t>(head.size(), 8));
    // Nikon's header names a note version no reader interprets (the version
    // tag inside does that); Exiv2 writes its own there.
    if (head.size() == 8 && head.compare(0, 6, std::string("Nikon\0", 6)) == 0)
        head.resize(6);
    return head;
}

// Exiv2's reading of a maker note: each decoded entry with its type and value,
// and the byte order the note is stored in. Pointers to data blocks inside the
// note (previews) are left out: the blocks move with the note.
std::vector<std::string> makerNoteReading(const Exiv2::ExifData& exif)
{
    std::vector<std::string> reading;
    for (const Exiv2::Exifdatum& d : exif) {
        if (!Exiv2::ExifTags::isMakerGroup(d.groupName()))
            continue;
        const std::string name = d.tagName();
        if (name.find("Offset") != std::string::npos || name == "JPEGInterchangeFormat")
            continue;
        reading.push_back(d.key() + ' ' + std::to_string(int(d.typeId())) + ' ' + d.value().toString());
    }
    std::sort(reading.begin(), reading.end());
    return reading;
}

// True when the written bytes read back with the maker note of `source`: the
// same signature and byte-order mark, and value for value the same entries in
// the same byte order (a note written in another byte order than its own mark,
// or under another header version, fails here).
bool makerNoteSurvived(const Exiv2::ExifData& source, const QByteArray& written)
{
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(written.constData()), long(written.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        if (makerNoteHead(image->exifData()) != makerNoteHead(source))
            return false;
        // Exiv2 may decode more of a note in one container than in another
        // (Canon's AF arrays): every entry of the source must be there.
        const std::vector<std::string> readBack = makerNoteReading(image->exifData());
        const std::vector<std::string> wanted = makerNoteReading(source);
        return std::includes(readBack.begin(), readBack.end(), wanted.begin(), wanted.end());
    } catch (...) {
        return false;
    }
}

bool keepExifDatum(const Exiv2::Exifdatum& d, bool keepMakerNotes)
{
    const std::string group = d.groupName();
    // Maker notes are carried as the source has them (and checked afterwards);
    // the file's own directories get valid entries only.
    if (!Exiv2::ExifTags::isMakerGroup(group) && !isValidEntry(d))
        return false;
    if (group == "Image")
        return !isStorageTag(d.tag());
    if (group == "Photo")
        return keepMakerNotes || d.tag() != kMakerNoteTag;
    if (group == "GPSInfo" || group == "Iop")
        return true;
    // "MakerNote" holds Exiv2's notes about the source's note (its offset and
    // byte order), not tags of the file.
    return keepMakerNotes && Exiv2::ExifTags::isMakerGroup(group) && group != "MakerNote";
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
    keepMakerNotes = keepMakerNotes && canCarryMakerNote(packet->exif);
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
        // The source's byte order: maker notes without a byte-order mark of their
        // own are read in the order of the block around them. (A TIFF file keeps
        // the order its encoder chose.)
        if (target == MetadataTarget::Jpeg)
            image->setByteOrder(set.byteOrder);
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
    // A profile describes samples of one colour space; on any other samples
    // (a CMYK profile on RGB pixels, a grey one on colour) it would be wrong,
    // so it is left out. A malformed profile is a failure, as it always was.
    if (!icc.isEmpty() && !isPlausibleIcc(icc))
        return false;
    const IccColorSpace space = iccColorSpace(icc);
    const bool fits = (space == IccColorSpace::Gray || space == IccColorSpace::Rgb || space == IccColorSpace::Cmyk) &&
                      space == encodedColorSpace(*encoded, target);
    const QByteArray profile = fits ? icc : QByteArray();
    const auto lock = lockExiv2();

    // Exiv2 refuses blocks that do not fit their container (a JPEG segment holds
    // 64 KB) and some maker notes it cannot re-encode; rather than losing all
    // metadata, retry without maker notes, then without XMP.
    struct Attempt {
        bool makerNotes, xmp;
    };
    static constexpr Attempt kAttempts[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // Notes that cannot be carried are left out from the first attempt on.
    const bool hasMakerNotes = packet && canCarryMakerNote(packet->exif);
    const bool hasXmp = packet && !packet->xmp.empty();
    for (const Attempt& attempt : kAttempts) {
        // Dropping something the packet does not have would only repeat an attempt.
        if (&attempt != &kAttempts[0] && ((!attempt.makerNotes && !hasMakerNotes) || (!attempt.xmp && !hasXmp)))
            continue;
        QByteArray result;
        WriteResult outcome = WriteResult::Failed;
        try {
            const WriteSet set = prepareWriteSet(packet, target, edits, attempt.makerNotes, attempt.xmp);
            outcome = target == MetadataTarget::Png ? writePng(*encoded, set, profile, &result)
                                                    : writeWithExiv2(*encoded, target, set, profile, &result);
        } catch (...) {
            outcome = WriteResult::Failed;
        }
        // A maker note that does not read back exactly is left out instead.
        if (outcome == WriteResult::Ok && attempt.makerNotes && hasMakerNotes &&
            !makerNoteSurvived(packet->exif, result))
            continue;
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
