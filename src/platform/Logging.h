// The logging categories of the program's modules. Each module logs through
// its own category, so one module's messages can be switched on or off with
// QT_LOGGING_RULES (for example "qrv.imaging.debug=true").
#pragma once

#include <QLoggingCategory>

namespace qrv {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // qrv.platform: preferences, folders, files
Q_DECLARE_LOGGING_CATEGORY(lcImaging)   // qrv.imaging: decoding, drawing, encoding, metadata
Q_DECLARE_LOGGING_CATEGORY(lcConvert)   // qrv.convert: the conversion job
Q_DECLARE_LOGGING_CATEGORY(lcWatermark) // qrv.watermark: watermarks, the action list, presets
Q_DECLARE_LOGGING_CATEGORY(lcFrames)    // qrv.frames: photo frames and frame files
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)   // qrv.library: import and the library
Q_DECLARE_LOGGING_CATEGORY(lcCli)       // qrv.cli: the command line

// The readers' warnings about values of definition files they had to
// replace; front ends show them even where they hide the image plugins'
// chatter.
inline constexpr char kDefinitionLogCategory[] = "qrv.definitions";
Q_DECLARE_LOGGING_CATEGORY(lcDefinitions)

} // namespace qrv
