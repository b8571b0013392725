// The last-resort decoder for the long tail of formats Qt has no plugin for
// (Photoshop, OpenEXR, Radiance HDR, SGI, PICT, ...), through Magick++ with
// its resource limits set to this program's pixel limit.
#pragma once

#include <QImage>
#include <QString>

namespace qrv {

// True for extensions this decoder is used for.
bool isMagickExtension(const QString& suffix);
// Decodes the first image of `path`; 16-bit and HDR data become RGBA64. CMYK
// images are converted to sRGB through their own CMYK profile when they have
// one (CmykConversion.h); `fromCmyk`, when given, tells whether that happened.
// On failure `error` (when given) receives ImageMagick's words for it.
bool decodeWithMagick(const QString& path, QImage* out, bool* fromCmyk = nullptr, QString* error = nullptr);
// True for a TIFF file of CMYK samples that carries a colour profile: it is
// decoded here (through the profile) rather than by Qt's plugin, which applies
// the plain ink formula.
bool isProfiledCmykTiff(const QString& path);

} // namespace qrv
