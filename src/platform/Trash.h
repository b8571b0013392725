// Moving a file to the desktop's trash (the freedesktop.org trash: the home
// trash in the data folder, or a trash at the top of the file's own disk).
//
// Qt's QFile::moveToTrash, when it cannot establish the home trash (its data
// folder missing, or a file where the trash folder should be), moves the file
// into "files/" below the current working folder and reports success. Here
// the home trash is made first, and a file that still lands anywhere but in
// a trash is put back and reported as not moved.
//
// Threading: any thread.
#pragma once

#include <QString>

namespace qrv {

// The home trash: "Trash" in the data folder ($XDG_DATA_HOME, ~/.local/share).
QString homeTrashPath();

// Moves the file or folder at `path` to the trash. True when it is there;
// `pathInTrash` (when given) then receives where. False leaves it in place.
bool moveToTrash(const QString& path, QString* pathInTrash = nullptr);

} // namespace qrv
