// The user's library of reusable decorations: the photo frames kept as frame
// set files in the frames folder. The list is filled when the definition
// folders are loaded (DefinitionFolders::prepare) and grows as new frames are saved.
//
// Threading: main thread only, like the interface that edits the frames.
#pragma once

#include <QList>
#include <memory>

namespace qrv {

class PhotoFrame;

// The frames of the library, in loading order.
QList<std::shared_ptr<PhotoFrame>>& availablePhotoFrames();

// Saves a frame into the library: over its own file when it has one,
// otherwise as "<name>.frm" in the frames folder ("NewFrame" for a frame
// without a name), numbered when that name is taken. A frame saved for the
// first time joins availablePhotoFrames. False (the user has been told why)
// when nothing was written.
bool savePhotoFrame(const std::shared_ptr<PhotoFrame>& frame);

// Registers the loader of ".frm" files for the frames folder with
// DefinitionFolders::prepare; calling it again does nothing.
void registerFrameLibrary();

} // namespace qrv
