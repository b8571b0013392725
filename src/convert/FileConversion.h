// One file's conversion with the pipeline: load (upright), resize by the
// settings, save with the source's metadata. Shared by the conversion job and
// the command line so both make exactly the same output.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "imaging/ImageWrapper.h"

namespace qrv {

struct ConversionParameters {
    int resizeMethod = 0; // 0 box, anything else percent
    int width = 1024;
    int height = 768;
    bool keepAspect = true;
    bool skipSmaller = false;
    float percentWidth = 100.0f;
    float percentHeight = 100.0f;
    bool fixOrientation = true;
    double quality = 0.75;
    // For TIFF outputs ("bits", "Compression", "byteOrder"); none: the writer's defaults.
    std::optional<QVariantMap> tiffOptions;

    // The photo keeps its own size whatever the size fields hold.
    void keepSourceSize()
    {
        resizeMethod = 1;
        percentWidth = percentHeight = 100.0f;
        skipSmaller = false;
    }
};

class Settings;

// The parameters the settings give as they are now (the job reads some of
// them once per job and puts those over these).
ConversionParameters conversionParametersFrom(const Settings& settings);

enum class ConversionOutcome { Converted, LoadFailed, SaveFailed };

// Converts `source` into `output` (whose extension picks the format). On a
// failure `reason` (when given) receives the wrapper's words for it. `claim`
// says how the output takes its name (none: it replaces what is there).
ConversionOutcome convertImageFile(ImageWrapper& wrapper, const ConversionParameters& params, const QString& source,
                                   const QString& output, QString* reason = nullptr, FileClaim* claim = nullptr);

} // namespace qrv
