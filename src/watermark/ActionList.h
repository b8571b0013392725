// The action list's persistence: the list last used (remembered in the
// preferences under "LastUsedActions", as references to the definition files
// of its entries) and presets (".acp" files holding whole definitions, so a
// preset keeps working when the library files are gone). Older presets were
// property lists of references; they are still read.
//
// Threading: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "convert/Action.h"

namespace qrv {

// The bytes a preset file starts with (no terminator) and the format number
// savePresentsTo writes after them.
inline constexpr char kPresetFileMagic[] = "~acp!!!";
inline constexpr int kPresetFileMagicSize = 7;
inline constexpr int32_t kPresetFileFormat = 10;

class PreferencesStore;
class Settings;

// A new, empty action of a stored class name ("WatermarkWrapper",
// "PhotoFrame"); nullptr for any other name.
std::shared_ptr<Action> makeAction(const QString& className);

// ---- the list last used ----

// Stores one entry per action: {"enabled", "path", "className"}, or only
// {"enabled"} for an action without a file, and flushes the store.
void saveActionsPreferences(const QList<std::shared_ptr<Action>>& actions, PreferencesStore& store);

// On a new installation, creates the definition folders and installs the
// bundled definitions first. Then rebuilds the list from "LastUsedActions":
// each entry whose file still exists and reads is added with its enabled
// flag ("relativePath" entries are relative to the program's data folder).
// The list is replaced only when at least one entry was read; the answer
// says whether it was. The new-installation mark is cleared in the store that
// persists (see PreferencesStore::persistent()).
bool loadActionsPreferences(QList<std::shared_ptr<Action>>& actions, Settings& settings);

// Installs the definitions named by a property list `listFile`: an array of
// {"folder", "name"} dictionaries, each naming a file next to the list that is
// copied (over any file of that name) into that folder of the program's data
// folder. A missing or unreadable list installs nothing.
void installDefaultDefinitions(const QString& listFile);

// ---- presets ----

// "~acp!!!", format 10, the count, then per action its enabled flag, class
// name and whole definition file; an MD5 digest closes the file. Written
// atomically; false (nothing said to the user) when it could not be.
bool savePresentsTo(const QList<std::shared_ptr<Action>>& actions, const QString& path);

// Reads a preset (or an older property-list preset). Entries whose definition
// does not read are skipped; an entry with an unknown class ends the list.
// `actions` is replaced on success; on failure (unreadable, damaged, or
// nothing to add) it stays as it was.
bool loadPresents(const QString& path, QList<std::shared_ptr<Action>>& actions);
// The same for the bytes of a preset file (not the property-list form).
bool loadPresentsFromData(const QByteArray& data, QList<std::shared_ptr<Action>>& actions);

// The older presets: a property list whose top level is an array of the
// entries "LastUsedActions" holds. False for anything else; an empty array is
// accepted and changes nothing.
bool loadLegacyPresents(const QString& path, QList<std::shared_ptr<Action>>& actions);

} // namespace qrv
