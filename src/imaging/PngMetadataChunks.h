// Metadata chunks of PNG files: eXIf, iCCP (with a profile name, which libpng
// requires), IPTC as a "Raw profile type iptc" zTXt and XMP as iTXt, inserted
// after IHDR. Exiv2 0.27 writes PNG EXIF as hex text and an unnamed iCCP, so we
// write these ourselves. Internal to imaging/Metadata*.
#pragma once

#include "imaging/MetadataWriter.h"

namespace qrv::metadata {

// `encoded` with the chunks of `set` and `icc` (when not empty) in place of the
// encoder's own eXIf/iCCP/sRGB/cICP and XMP/raw-profile text chunks.
WriteResult writePng(const QByteArray& encoded, const WriteSet& set, const QByteArray& icc, QByteArray* out);

} // namespace qrv::metadata
