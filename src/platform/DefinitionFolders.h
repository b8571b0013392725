// The folders that hold the user's definition files (watermarks, frames) and
// the registry of readers that load them when the program starts. The
// libraries of definitions register a reader per folder and extension;
// prepare() hands every matching file to them.
//
// Threading: main thread only, like the libraries the readers fill.
#pragma once

#include <QString>
#include <functional>

namespace qrv {

class DefinitionFolders {
public:
    // ~/.local/share (the generic data folder), never created here.
    static QString AppSupportDirectory();
    // ~/.local/share/QRVImageConverter, never created here.
    static QString MyAppSupportDirectory();
    // The folders of watermark and frame definitions, created when missing;
    // an empty string (after telling the user) when that fails.
    static QString WatermarksDirectory();
    static QString FramesDirectory();

    // Reads one definition file; called with its full path.
    using DefinitionReader = std::function<void(const QString& path)>;
    // Registers a reader for the files of `folder` ("watermarks" or "frames")
    // whose extension is `extension` (case counts). Returns an id for
    // removeDefinitionReader().
    static int registerDefinitionReader(const QString& folder, const QString& extension, DefinitionReader reader);
    static void removeDefinitionReader(int id);
    // Hands every file of the user's folders to the readers registered for
    // it: the watermarks folder first, then the frames folder, files in name
    // order.
    static void prepare();
    // Releases what prepare() kept; the lists the readers filled belong to
    // their owners.
    static void cleanup();
};

} // namespace qrv
