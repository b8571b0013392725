// What the user's libraries of definitions (frames, watermarks) have in
// common: saving a definition into its folder and loading the folder's files.
// A definition type provides `filepath`, `isNew`, name(), saveToFile(path)
// and a static extension().
//
// Threading: main thread only, like the interface that edits the definitions.
#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "convert/StringHelpers.h"
#include "platform/DefinitionFolders.h"

namespace qrv {

// Saves `definition` over its own file when that file exists, otherwise as
// "<name>.<extension>" in `folder()` (`defaultName` for a definition without
// a name), numbered when that name is taken. A definition saved for the first
// time is appended to `library`. False (the user has been told why) when
// nothing was written; the definition then still counts as new.
template <typename Definition>
bool saveToLibrary(const std::shared_ptr<Definition>& definition, QList<std::shared_ptr<Definition>>& library,
                   QString (*folder)(), const QString& defaultName)
{
    if (!definition)
        return false;
    QString target = definition->filepath;
    if (target.isEmpty() || !fileExistsAtPath(target)) {
        const QString dir = folder();
        if (dir.isEmpty())
            return false; // the user has been told the folder could not be made
        const QString name = IsEmpty(definition->name()) ? defaultName : definition->name();
        // A name is a file name here: separators would point into other folders.
        QString fileName = name + QLatin1Char('.') + Definition::extension();
        fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
        target = incramentFilePathIfExists(QDir(dir).filePath(fileName));
    }
    const bool wasNew = definition->isNew;
    if (!definition->saveToFile(target)) {
        definition->isNew = wasNew; // nothing was written: the next save is still the first
        return false;
    }
    bool listed = false;
    for (const auto& d : std::as_const(library))
        listed = listed || d == definition;
    if (wasNew && !listed)
        library.append(definition);
    return true;
}

// Registers with DefinitionFolders::prepare a loader for the files of `folderKind`
// ("frames", "watermarks") whose extension is Definition::extension() (case
// counts): each is read with `load` and appended to `library` unless a
// definition from that file is listed already.
template <typename Definition>
void registerLibraryReader(const QString& folderKind, QList<std::shared_ptr<Definition>>& library,
                           std::function<std::shared_ptr<Definition>(const QString&)> load)
{
    DefinitionFolders::registerDefinitionReader(folderKind, Definition::extension(),
                                                [&library, load](const QString& path) {
                                                    for (const auto& d : std::as_const(library))
                                                        if (d->filepath == path)
                                                            return;
                                                    if (auto definition = load(path))
                                                        library.append(definition);
                                                });
}

} // namespace qrv
