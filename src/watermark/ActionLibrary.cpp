/*
 * Keeps the library's frame list in one function-local static, so every caller edits the same
 * list, and ties it to the shared loading and saving helpers.
 */
#include "watermark/ActionLibrary.h"

#include "frames/PhotoFrame.h"
#include "watermark/DefinitionLibrary.h"

namespace qrv {

QList<std::shared_ptr<PhotoFrame>>& availablePhotoFrames()
{
    static QList<std::shared_ptr<PhotoFrame>> frames;
    return frames;
}

bool savePhotoFrame(const std::shared_ptr<PhotoFrame>& frame)
{
    return saveToLibrary(frame, availablePhotoFrames(), &DefinitionFolders::FramesDirectory,
                         QStringLiteral("NewFrame"));
}

void registerFrameLibrary()
{
    // The flag stops a second registration of the same reader.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerLibraryReader<PhotoFrame>(QStringLiteral("frames"), availablePhotoFrames(),
                                      &PhotoFrame::photoFrameFromFile);
}

} // namespace qrv
