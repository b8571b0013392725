// The user's library of watermark definitions, kept as ".wrk" files in the
// watermarks folder. The list is filled when the definition folders are
// loaded (DefinitionFolders::prepare) and grows as new definitions are saved.
//
// Threading: main thread only, like the interface that edits the definitions.
#pragma once

#include <QList>
#include <memory>

namespace qrv {

class WatermarkWrapper;

// The definitions of the library, in loading order.
QList<std::shared_ptr<WatermarkWrapper>>& availableWatermarks();

// Saves a definition into the library: over its own file when that file
// exists, otherwise as "<name>.wrk" in the watermarks folder ("NewWatermark"
// for a definition without a name), numbered when that name is taken. A
// definition saved for the first time joins availableWatermarks. False (the
// user has been told why) when nothing was written.
bool saveWatermark(const std::shared_ptr<WatermarkWrapper>& definition);

// Registers the loader of ".wrk" files for the watermarks folder with
// DefinitionFolders::prepare; calling it again does nothing.
void registerWatermarkLibrary();

} // namespace qrv
