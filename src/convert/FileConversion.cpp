/*
 * Builds conversion parameters from the settings and converts one file through a caller-owned
 * ImageWrapper, set up before it loads: decode size, single save, TIFF options and the output
 * claim. Then it loads the source, resizes it by percent or by box, and saves, returning which
 * step failed and, when asked, the wrapper's reason.
 */
#include "convert/FileConversion.h"

#include "convert/Settings.h"

namespace qrv {

ConversionParameters conversionParametersFrom(const Settings& s)
{
    ConversionParameters p;
    p.resizeMethod = s.resizeMethod();
    p.width = s.width();
    p.height = s.height();
    p.keepAspect = s.keepAspect();
    p.skipSmaller = s.skipSmallerImages();
    p.percentWidth = s.percentWidth();
    p.percentHeight = s.percentHeight();
    p.fixOrientation = s.fixOrientation();
    p.quality = s.jpegQuality();
    p.tiffOptions = s.TIFFOptions();
    return p;
}

ConversionOutcome convertImageFile(ImageWrapper& wrapper, const ConversionParameters& params, const QString& source,
                                   const QString& output, QString* reason, FileClaim* claim)
{
    // Any nonzero method means percent; the stored percentages become factors, so 50 becomes 0.5.
    const bool percent = params.resizeMethod != 0;
    const float pw = params.percentWidth / 100.0f;
    const float ph = params.percentHeight / 100.0f;
    // Decode no more pixels than the output needs.
    wrapper.setDecodeSizeRequest(
        percent ? decodeRequestForPercent(pw, ph)
                : decodeRequestForBox(params.width, params.height, params.keepAspect, params.skipSmaller));
    wrapper.setSaveOnce(true);
    wrapper.setTIFFOptions(params.tiffOptions);
    wrapper.setOutputClaim(claim);
    if (!wrapper.load(source, params.fixOrientation)) {
        if (reason)
            *reason = wrapper.errorString();
        return ConversionOutcome::LoadFailed;
    }
    if (percent)
        wrapper.resizeToPercentOfWidth(pw, ph);
    else
        wrapper.resizeToWidth(params.width, params.height, params.keepAspect, params.skipSmaller);
    const bool saved = wrapper.save(output, true, params.quality);
    // The claim is cleared after the save, whether or not it succeeded, so the wrapper keeps no
    // pointer to the caller's claim.
    wrapper.setOutputClaim(nullptr);
    if (!saved) {
        if (reason)
            *reason = wrapper.errorString();
        return ConversionOutcome::SaveFailed;
    }
    return ConversionOutcome::Converted;
}

} // namespace qrv
