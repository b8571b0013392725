/*
 * Reads and writes the library's preferences through a PreferencesStore, falling back to a
 * defaults map loaded once from the DefaultPrefs.plist resource whenever the store lacks a key.
 * Text read back from an INI-style store is parsed here into booleans and lists. The zoom ratio is
 * written back with its minimum when it is absent or zero. The session list is saved and handed
 * back only while the restore switch reads true.
 */
#include "library/LibraryPreferences.h"

#include <QVariantMap>
#include <optional>

#include "platform/AppPaths.h"
#include "platform/PreferencesStore.h"
#include "platform/PropertyList.h"

namespace qrv::LibraryPreferences {

namespace {

const QVariantMap& defaults()
{
    // Built once, on the first call; an absent or unreadable resource gives an empty map, so every
    // default then reads as an invalid QVariant (false, 0 or an empty list).
    static const QVariantMap map = [] {
        const std::optional<QVariant> list =
            propertyListFromFile(AppPaths::resource(QStringLiteral("DefaultPrefs.plist")));
        return list ? list->toMap() : QVariantMap();
    }();
    return map;
}

QVariant read(const PreferencesStore& store, const char* key)
{
    const QString name = QLatin1String(key);
    // The store wins whenever it holds the key at all, even when its value is empty; only an
    // absent key falls back to the default.
    return store.contains(name) ? store.value(name) : defaults().value(name);
}

// Values read back from an INI file arrive as text.
bool readBool(const PreferencesStore& store, const char* key)
{
    const QVariant v = read(store, key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("0"))
            return false;
        // Text that is none of the six words, such as "on", gives the default value instead of the
        // stored one.
        return defaults().value(QLatin1String(key)).toBool();
    }
    return v.toBool();
}

} // namespace

bool searchSubFolders(const PreferencesStore& store)
{
    return readBool(store, kSearchSubFolders);
}

int recursiveLevel(const PreferencesStore& store)
{
    bool ok = false;
    const int level = read(store, kRecursiveLevel).toInt(&ok);
    // A value that is not a whole number, such as "two", gives the default level instead.
    return ok ? level : defaults().value(QLatin1String(kRecursiveLevel)).toInt();
}

bool fixPNGImages(const PreferencesStore& store)
{
    return readBool(store, kFixPNGImages);
}

bool restoreLastSession(const PreferencesStore& store)
{
    return readBool(store, kRestoreLastSession);
}

QStringList lastSessionFiles(const PreferencesStore& store)
{
    const QVariant v = read(store, kLastSessionFiles);
    // An INI file gives back a list of one as a plain string.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    // A real list keeps its order but loses its empty entries, so a blank path is never imported
    // again.
    QStringList paths = v.toStringList();
    paths.removeAll(QString());
    return paths;
}

float thumbnailZoomRatio(PreferencesStore& store)
{
    const float ratio = read(store, kThumbnailZoomRatio).toFloat();
    // The check asks the store directly, so a default from the resource alone still counts as
    // absent. An absent key, a stored 0, or text that does not convert to a number (toFloat then
    // gives 0) stores 0.4 and returns it.
    if (!store.contains(QLatin1String(kThumbnailZoomRatio)) || ratio == 0.0f) {
        setThumbnailZoomRatio(store, kMinZoomRatio);
        return kMinZoomRatio;
    }
    return ratio;
}

void setThumbnailZoomRatio(PreferencesStore& store, float ratio)
{
    // The float's shortest decimal form, so that 0.4 is stored as 0.4 and not
    // as the double nearest to the float 0.4 (0.4000000059604645).
    store.setValue(QLatin1String(kThumbnailZoomRatio), QString::number(ratio).toDouble());
    store.sync();
}

void saveSession(PreferencesStore& store, const QStringList& libraryPaths)
{
    // With restoring off, an empty list overwrites any earlier session, so turning the switch back
    // on later brings back nothing from this run.
    store.setValue(QLatin1String(kLastSessionFiles), restoreLastSession(store) ? libraryPaths : QStringList());
    store.sync();
}

QStringList sessionToRestore(const PreferencesStore& store)
{
    return restoreLastSession(store) ? lastSessionFiles(store) : QStringList();
}

} // namespace qrv::LibraryPreferences
