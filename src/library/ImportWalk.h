// The walk that turns chosen files and folders into the list of files to
// import: folders are listed one level at a time, down to a chosen depth,
// without following symbolic links to folders.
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
};

// The files reached from `paths`, in walk order. Entries of a folder come in
// name order (as file managers show them), hidden ones included; a file chosen
// directly is kept whatever its type, a symbolic link to a folder counts as a
// file (it is not followed).
QStringList walkImportPaths(const QStringList& paths, const ImportWalkOptions& options);

} // namespace qrv
