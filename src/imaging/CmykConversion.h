// CMYK samples to sRGB: through the source's own CMYK colour profile with
// LittleCMS 2 when it has one, otherwise by the plain ink formula. Decoders of
// CMYK files (JPEG, the Magick fallback) call this; what they hand on is sRGB.
#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

namespace qrv {

// One conversion, set up once per image and used for every row. Not shared
// between threads (each decode makes its own).
class CmykToSrgb {
public:
    // `icc` is the source's embedded profile; a missing, malformed or non-CMYK
    // profile selects the plain formula. `inverted`: the samples store 0 for
    // full ink (JPEG files with an Adobe marker). `bits`: 8 or 16 per sample.
    CmykToSrgb(const QByteArray& icc, bool inverted, int bits = 8);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb&) = delete;
    CmykToSrgb& operator=(const CmykToSrgb&) = delete;

    // True when the conversion goes through the embedded profile.
    bool usesProfile() const { return transform_ != nullptr; }

    // Converts `width` pixels of 8-bit CMYK samples into opaque QRgb pixels.
    void convertRow(const uchar* cmyk, QRgb* rgb, int width) const;
    // Converts `width` pixels of 16-bit CMYK samples (native byte order) into
    // the R, G, B of RGBA64 pixels; alpha is set opaque.
    void convertRow16(const quint16* cmyk, quint16* rgba, int width) const;

private:
    void* transform_ = nullptr; // cmsHTRANSFORM for the chosen sample size
    bool inverted_ = false;
    int bits_ = 8;
};

// An sRGB profile (LittleCMS's own), for output whose pixels were converted to sRGB.
QByteArray srgbIccProfile();

} // namespace qrv
