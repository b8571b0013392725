// Writing metadata: which parts of a source packet are copied into a new file,
// and how they reach JPEG and TIFF bytes (through Exiv2) or PNG bytes (our own
// chunks). Internal to imaging/Metadata*.
#pragma once

#include "imaging/Exiv2Session.h"

#include <QByteArray>

namespace qrv::metadata {

// What one write attempt puts into the new file.
struct WriteSet {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian;
};

// BadInput: the encoded bytes are not what the target says (no retry helps);
// Failed: this write set could not be written (a smaller one may be).
enum class WriteResult { Ok, BadInput, Failed };

} // namespace qrv::metadata
