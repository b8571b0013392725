/*
 * Holds the process-wide list of watermark definitions, passes it with the watermarks folder to
 * saveToLibrary, and registers watermarkFromFile as the reader for the "watermarks" library.
 */
#include "watermark/WatermarkLibrary.h"

#include "watermark/DefinitionLibrary.h"
#include "watermark/Watermark.h"

namespace qrv {

QList<std::shared_ptr<WatermarkWrapper>>& availableWatermarks()
{
    // A function-local static, created on first call and shared by saving and registration.
    static QList<std::shared_ptr<WatermarkWrapper>> definitions;
    return definitions;
}

bool saveWatermark(const std::shared_ptr<WatermarkWrapper>& definition)
{
    return saveToLibrary(definition, availableWatermarks(), &DefinitionFolders::WatermarksDirectory,
                         QStringLiteral("NewWatermark"));
}

void registerWatermarkLibrary()
{
    // Later calls return here, so the reader is registered once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerLibraryReader<WatermarkWrapper>(QStringLiteral("watermarks"), availableWatermarks(),
                                            &WatermarkWrapper::watermarkFromFile);
}

} // namespace qrv
