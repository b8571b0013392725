/*
 * Defines the header's logging categories by their dotted names; the definitions category takes
 * its name from the shared constant.
 */
#include "platform/Logging.h"

namespace qrv {

Q_LOGGING_CATEGORY(lcPlatform, "qrv.platform")
Q_LOGGING_CATEGORY(lcImaging, "qrv.imaging")
Q_LOGGING_CATEGORY(lcConvert, "qrv.convert")
Q_LOGGING_CATEGORY(lcWatermark, "qrv.watermark")
Q_LOGGING_CATEGORY(lcFrames, "qrv.frames")
Q_LOGGING_CATEGORY(lcLibrary, "qrv.library")
Q_LOGGING_CATEGORY(lcCli, "qrv.cli")
Q_LOGGING_CATEGORY(lcDefinitions, kDefinitionLogCategory)

} // namespace qrv
