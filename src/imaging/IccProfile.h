// Small readers of ICC colour profiles: the sanity check a profile passes before
// it is embedded, the colour space of the samples it describes, and its
// description text. Internal to the imaging units.
#pragma once

#include <QByteArray>
#include <QString>

#include "imaging/Metadata.h"

namespace qrv::metadata {

// A declared size that matches the data and the 'acsp' signature: what Exiv2
// checks before accepting a profile, and what the PNG writer checks too.
bool isPlausibleIcc(const QByteArray& icc);

// The colour space of the samples a profile describes (its header's data colour
// space). A profile belongs only to samples of that space.
enum class IccColorSpace { Unknown, Gray, Rgb, Cmyk, Other };
IccColorSpace iccColorSpace(const QByteArray& icc);

// The colour space of the samples in encoded JPEG, PNG or TIFF bytes, from their
// header (JPEG frame components, PNG colour type, TIFF photometric
// interpretation); Unknown when the header cannot be read.
IccColorSpace encodedColorSpace(const QByteArray& encoded, MetadataTarget target);

} // namespace qrv::metadata
