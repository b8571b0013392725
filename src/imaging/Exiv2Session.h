// The process-wide Exiv2 session of the metadata units: the lock every Exiv2
// call holds, the one-time library set-up, and the packet of containers a read
// keeps for writing back. Internal to imaging/Metadata*.
#pragma once

#include "imaging/Metadata.h"

#include <exiv2/exiv2.hpp>

namespace qrv {

class MetadataPacket {
public:
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian; // of the source's EXIF block
};

namespace metadata {

// False for the container types (video) whose Exiv2 parsers we never run.
bool isReadableImageType(int type);

} // namespace metadata
} // namespace qrv
