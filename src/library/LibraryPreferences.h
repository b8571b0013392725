// The library's remembered choices in the preferences store: how deep an
// import searches folders, whether iPhone-compressed PNG files are repaired
// without asking, the thumbnail zoom, and the library kept for the next run.
// A key the store does not hold reads as its value in the defaults resource
// (DefaultPrefs.plist), the one place the defaults are written down.
//
// Threading: the store is safe to use from any thread; so are these.
#pragma once

#include <QString>
#include <QStringList>

namespace qrv {

class PreferencesStore;

namespace LibraryPreferences {

inline constexpr char kSearchSubFolders[] = "searchSubFolders";
inline constexpr char kRecursiveLevel[] = "recursiveLevel";
inline constexpr char kFixPNGImages[] = "fixPNGImages";
inline constexpr char kRestoreLastSession[] = "RestoreLastSession";
inline constexpr char kLastSessionFiles[] = "LastSessionFiles";
inline constexpr char kThumbnailZoomRatio[] = "thumbnailZoomRatio";

// The zoom of the small- and large-thumbnail buttons.
inline constexpr float kMinZoomRatio = 0.4f;
inline constexpr float kMaxZoomRatio = 0.98f;

bool searchSubFolders(const PreferencesStore& store);
int recursiveLevel(const PreferencesStore& store);
bool fixPNGImages(const PreferencesStore& store);
bool restoreLastSession(const PreferencesStore& store);
QStringList lastSessionFiles(const PreferencesStore& store);

// The stored zoom; 0.4 is written first when the key is absent or 0.
float thumbnailZoomRatio(PreferencesStore& store);
void setThumbnailZoomRatio(PreferencesStore& store, float ratio);

// At exit: the library's paths in library order under "LastSessionFiles"
// when "RestoreLastSession" is on, otherwise an empty list.
void saveSession(PreferencesStore& store, const QStringList& libraryPaths);
// At start: the paths to import again; empty unless "RestoreLastSession" is on.
QStringList sessionToRestore(const PreferencesStore& store);

} // namespace LibraryPreferences

} // namespace qrv
