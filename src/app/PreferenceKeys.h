// The preference keys the desktop application reads and writes itself. The
// conversion settings have theirs in convert/Settings; the library's (import
// depth, PNG repair, saved library, thumbnail zoom) live with their defaults
// in library/LibraryPreferences, which the application reads them through.
#pragma once

#include "library/LibraryPreferences.h"

namespace qrv::app {

// The shell: the information panel is shown (shown when absent).
inline constexpr const char* kShowImageInfoPanelKey = "ShowImageInfoPanel";

// The library's keys, for the controls named after them.
inline constexpr const char* kThumbnailZoomRatioKey = LibraryPreferences::kThumbnailZoomRatio;
inline constexpr const char* kRestoreLastSessionKey = LibraryPreferences::kRestoreLastSession;
inline constexpr const char* kLastSessionFilesKey = LibraryPreferences::kLastSessionFiles;
inline constexpr const char* kSearchSubFoldersKey = LibraryPreferences::kSearchSubFolders;
inline constexpr const char* kRecursiveLevelKey = LibraryPreferences::kRecursiveLevel;
inline constexpr const char* kFixPNGImagesKey = LibraryPreferences::kFixPNGImages;

} // namespace qrv::app
