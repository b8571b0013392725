// The walk that turns chosen files and folders into the list of files to
// import: folders are listed one level at a time, down to a chosen depth,
// without following symbolic links to folders found inside them.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace qrv {

struct ImportWalkOptions {
    bool searchSubFolders = false;
    int levelLimit = 0;           // folders down to this many levels below a chosen folder are searched
    QSet<QString> alreadyPresent; // paths already in the library: not added again
    // Called for every entry reached; return false to stop the walk early.
    std::function<bool(const QString& path)> visit;
    // Called for each folder the walk should list but cannot, with the
    // system's reason ("Permission denied"); the walk goes on without it.
    std::function<void(const QString& folder, const QString& reason)> unreadable;
};

// The files reached from `paths`, in walk order. Entries of a folder come in
// name order (as file managers show them), hidden ones included; a file chosen
// directly is kept whatever its type. A chosen path that is a symbolic link to
// a folder is walked like the folder; links to folders met inside a folder
// count as files (they are not followed, so a link cannot lead the walk in
// circles).
QStringList walkImportPaths(const QStringList& paths, const ImportWalkOptions& options);

// True when the name of `path` says it is an image some decoder reads: its
// extension in any letter case ("A.Png"), or "iTunesArtwork".
bool hasImageFileName(const QString& path);

} // namespace qrv
