// The last-resort decoder for the long tail of formats Qt has no plugin for
// (Photoshop, OpenEXR, Radiance HDR, SGI, PICT, ...), through Magick++ with
// its resource limits set to this program's pixel limit.
#pragma once

#include <QImage>
#include <QString>

namespace qrv {

// True for extensions this decoder is used for.
bool isMagickExtension(const QString& suffix);
// Decodes the first image of `path`; 16-bit and HDR data become RGBA64.
// On failure `error` (when given) receives ImageMagick's words for it.
bool decodeWithMagick(const QString& path, QImage* out, QString* error = nullptr);

} // namespace qrv
