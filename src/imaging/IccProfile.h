// Small readers of ICC colour profiles: the sanity check a profile passes before
// it is embedded, and its description text. Internal to the imaging units.
#pragma once

#include <QByteArray>
#include <QString>

namespace qrv::metadata {

// A declared size that matches the data and the 'acsp' signature: what Exiv2
// checks before accepting a profile, and what the PNG writer checks too.
bool isPlausibleIcc(const QByteArray& icc);

} // namespace qrv::metadata
