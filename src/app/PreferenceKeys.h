// The preference keys the desktop application reads and writes itself (the
// conversion settings have theirs in convert/Settings).
#pragma once

namespace qrv::app {

// The shell: the information panel is shown.
inline constexpr const char* kShowImageInfoPanelKey = "ShowImageInfoPanel";
// The library view and its import.
inline constexpr const char* kThumbnailZoomRatioKey = "thumbnailZoomRatio";
inline constexpr const char* kRestoreLastSessionKey = "RestoreLastSession";
inline constexpr const char* kLastSessionFilesKey = "LastSessionFiles";
inline constexpr const char* kSearchSubFoldersKey = "searchSubFolders";
inline constexpr const char* kRecursiveLevelKey = "recursiveLevel";
inline constexpr const char* kFixPNGImagesKey = "fixPNGImages";

} // namespace qrv::app
