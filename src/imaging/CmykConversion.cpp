// CMYK to sRGB through LittleCMS 2 (see CmykConversion.h).
//
// Relative colorimetric intent with black-point compensation: the paper white
// of the press profile becomes display white and its deepest black becomes
// display black, which is how an editor shows a CMYK document on screen.
#include "imaging/CmykConversion.h"

#include "imaging/IccProfile.h"

#include <lcms2.h>

#include <QtEndian>

namespace qrv {

namespace {

// Lets a unique_ptr close a LittleCMS profile; a null handle is skipped, so the result of a failed
// open can be wrapped as it is.
struct ProfileCloser {
    void operator()(void* p) const
    {
        if (p)
            cmsCloseProfile(p);
    }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// The plain ink formula, for sources without a usable CMYK profile.
inline void plainInk(qint64 c, qint64 m, qint64 y, qint64 k, qint64 full, int* r, int* g, int* b)
{
    *r = int((full - c) * (full - k) / full);
    *g = int((full - m) * (full - k) / full);
    *b = int((full - y) * (full - k) / full);
}

} // namespace

CmykToSrgb::CmykToSrgb(const QByteArray& icc, bool inverted, int bits) : inverted_(inverted), bits_(bits == 16 ? 16 : 8)
{
    // Any non-CMYK or unreadable profile returns with transform_ null, which sends both row
    // converters to the plain ink formula.
    if (metadata::iccColorSpace(icc) != metadata::IccColorSpace::Cmyk)
        return;
    const ProfileHandle input(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    const ProfileHandle output(cmsCreate_sRGBProfile());
    // The opened profile's own colour space is checked again; any failure here also leaves
    // transform_ null.
    if (!input || !output || cmsGetColorSpace(input.get()) != cmsSigCmykData)
        return;
    cmsUInt32Number inFormat = 0, outFormat = 0;
    if (bits_ == 16) {
        // The _REV formats make LittleCMS undo the inversion itself, matching what the fallback
        // loops do by hand with inverted_.
        inFormat = inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16;
        outFormat = TYPE_RGBA_16;
    } else {
        inFormat = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        // QRgb is 0xAARRGGBB in a 32-bit word.
        outFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
    }
    // A null result, when LittleCMS cannot build the transform, keeps the plain formula in use.
    transform_ = cmsCreateTransform(input.get(), inFormat, output.get(), outFormat, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_BLACKPOINTCOMPENSATION);
}

CmykToSrgb::~CmykToSrgb()
{
    // Only a transform that was actually created is deleted.
    if (transform_)
        cmsDeleteTransform(transform_);
}

void CmykToSrgb::convertRow(const uchar* cmyk, QRgb* rgb, int width) const
{
    // The transform is used only when it was built for 8-bit samples; a converter made for 16 bits
    // falls through to the plain formula here.
    if (transform_ && bits_ == 8) {
        cmsDoTransform(transform_, cmyk, rgb, cmsUInt32Number(width));
        // The alpha byte of each QRgb is forced to 0xff so every pixel is opaque.
        for (int x = 0; x < width; ++x)
            rgb[x] |= 0xff000000u;
        return;
    }
    for (int x = 0; x < width; ++x) {
        int s[4];
        for (int i = 0; i < 4; ++i)
            s[i] = inverted_ ? 255 - cmyk[x * 4 + i] : cmyk[x * 4 + i];
        int r = 0, g = 0, b = 0;
        // Example: c 0, m 255, y 255, k 0 with full 255 gives r (255·255)/255 = 255, g 0, b 0,
        // pure red; k 255 gives black whatever the other inks.
        plainInk(s[0], s[1], s[2], s[3], 255, &r, &g, &b);
        rgb[x] = qRgb(r, g, b);
    }
}

void CmykToSrgb::convertRow16(const quint16* cmyk, quint16* rgba, int width) const
{
    if (transform_ && bits_ == 16) {
        cmsDoTransform(transform_, cmyk, rgba, cmsUInt32Number(width));
        for (int x = 0; x < width; ++x)
            rgba[x * 4 + 3] = 0xffff;
        return;
    }
    for (int x = 0; x < width; ++x) {
        int s[4];
        for (int i = 0; i < 4; ++i)
            s[i] = inverted_ ? 65535 - cmyk[x * 4 + i] : cmyk[x * 4 + i];
        int r = 0, g = 0, b = 0;
        // Same formula on the 16-bit range, so full ink is 65535 and the results fit quint16.
        plainInk(s[0], s[1], s[2], s[3], 65535, &r, &g, &b);
        rgba[x * 4] = quint16(r);
        rgba[x * 4 + 1] = quint16(g);
        rgba[x * 4 + 2] = quint16(b);
        rgba[x * 4 + 3] = 0xffff;
    }
}

QByteArray srgbIccProfile()
{
    // Built once on first call; a failure is cached too, so every later call also gets the empty
    // array.
    static const QByteArray profile = [] {
        const ProfileHandle srgb(cmsCreate_sRGBProfile());
        // The first save with a null buffer only asks LittleCMS for the size.
        cmsUInt32Number size = 0;
        if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size) || size == 0)
            return QByteArray();
        QByteArray bytes(qsizetype(size), '\0');
        if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size))
            return QByteArray();
        // The second save updates size to the bytes actually written, and the array is cut to
        // that.
        bytes.truncate(qsizetype(size));
        return bytes;
    }();
    return profile;
}

} // namespace qrv
