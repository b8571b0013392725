#include "watermark/ActionList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include "convert/DataFile.h"
#include "convert/Settings.h"
#include "convert/StringHelpers.h"
#include "frames/PhotoFrame.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DefinitionFolders.h"
#include "platform/Logging.h"
#include "platform/PreferencesStore.h"
#include "platform/PropertyList.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"

namespace qrv {

namespace {

const QString kLastUsedActionsKey = QStringLiteral("LastUsedActions");
const QString kEnabledKey = QStringLiteral("enabled");
const QString kPathKey = QStringLiteral("path");
const QString kClassNameKey = QStringLiteral("className");
const QString kRelativePathKey = QStringLiteral("relativePath");

// The shortest file worth checking: anything shorter is refused before its
// digest is even looked at.
constexpr qsizetype kMinPresetSize = 27;

QByteArray presetMagic()
{
    return QByteArray::fromRawData(kPresetFileMagic, kPresetFileMagicSize);
}

// The actions the remembered entries name, in order: entries of unknown
// classes and entries whose file is gone or does not read are left out.
QList<std::shared_ptr<Action>> actionsFromEntries(const QVariantList& entries)
{
    QList<std::shared_ptr<Action>> list;
    for (const QVariant& item : entries) {
        const QVariantMap entry = item.toMap();
        std::shared_ptr<Action> action = makeAction(entry.value(kClassNameKey).toString());
        if (!action)
            continue;
        QString path = entry.value(kPathKey).toString();
        if (path.isEmpty())
            continue;
        if (entry.value(kRelativePathKey).toBool())
            path = QDir(DefinitionFolders::MyAppSupportDirectory()).filePath(path);
        if (!fileExistsAtPath(path) || !action->readFromFile(path))
            continue;
        // An entry without a flag was stored by a list that had only enabled entries.
        action->setEnabled(entry.value(kEnabledKey, true).toBool());
        list.append(action);
    }
    return list;
}

// A single path component: no separators, not "." or "..".
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

std::shared_ptr<Action> makeAction(const QString& className)
{
    if (className == QLatin1String("WatermarkWrapper"))
        return std::make_shared<WatermarkWrapper>();
    if (className == QLatin1String("PhotoFrame"))
        return std::make_shared<PhotoFrame>();
    return nullptr;
}

// ---- the list last used ----

void saveActionsPreferences(const QList<std::shared_ptr<Action>>& actions, PreferencesStore& store)
{
    QVariantList entries;
    for (const std::shared_ptr<Action>& action : actions) {
        if (!action)
            continue;
        QVariantMap entry;
        entry.insert(kEnabledKey, action->enabled());
        const QString path = action->actionFilePath();
        if (!path.isEmpty()) {
            entry.insert(kPathKey, path);
            entry.insert(kClassNameKey, action->className());
        }
        entries.append(entry);
    }
    store.setValue(kLastUsedActionsKey, entries);
    store.sync();
}

void installDefaultDefinitions(const QString& listFile)
{
    const std::optional<QVariant> list = propertyListFromFile(listFile);
    if (!list || list->typeId() != QMetaType::QVariantList)
        return;
    const QDir source = QFileInfo(listFile).dir();
    const QDir target(DefinitionFolders::MyAppSupportDirectory());
    for (const QVariant& item : list->toList()) {
        const QVariantMap entry = item.toMap();
        const QString folder = entry.value(QStringLiteral("folder")).toString();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // The list is ours, but a name must still not lead out of the folder.
        // An empty folder means the top folder (presets).
        if ((!folder.isEmpty() && !isPlainName(folder)) || !isPlainName(name))
            continue;
        const QString from = source.filePath(name);
        if (!QFileInfo::exists(from))
            continue;
        const QString to = target.filePath(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
        if (fileExistsAtPath(to))
            QFile::remove(to);
        QString error;
        if (!copyFile(from, to, &error)) {
            qCWarning(lcWatermark, "Cannot install %s: %s", qPrintable(to), qPrintable(error));
            continue;
        }
        // Bundled files are read-only; the installed copy is the user's to edit.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

bool loadActionsPreferences(QList<std::shared_ptr<Action>>& actions, Settings& settings)
{
    if (settings.newInstallation()) {
        DefinitionFolders::FramesDirectory();
        DefinitionFolders::WatermarksDirectory();
        installDefaultDefinitions(AppPaths::resource(QStringLiteral("defaults/copydefaults.plist")));
        settings.setNewInstallation(false);
        // The mark describes the installed files, not one run's options: it
        // is kept even by a run whose options are not saved, or every such
        // run would copy the bundled files over the user's edited ones.
        PreferencesStore& kept = settings.defaults().persistent();
        kept.setValue(QLatin1String(findSetting(QStringLiteral("newInstallation"))->key), false);
        kept.sync();
    }
    const QVariantList entries = settings.defaults().value(kLastUsedActionsKey).toList();
    if (entries.isEmpty())
        return false;
    QList<std::shared_ptr<Action>> list = actionsFromEntries(entries);
    if (list.isEmpty())
        return false;
    actions = std::move(list);
    return true;
}

// ---- presets ----

bool savePresentsTo(const QList<std::shared_ptr<Action>>& actions, const QString& path)
{
    StorageWriter w;
    w.appendInt(kPresetFileFormat);
    int32_t count = 0;
    for (const std::shared_ptr<Action>& action : actions)
        count += action ? 1 : 0;
    w.appendInt(count);
    for (const std::shared_ptr<Action>& action : actions) {
        if (!action)
            continue;
        w.appendBool(action->enabled());
        w.appendString(action->className());
        w.appendDataWithLength(action->toData());
    }
    QByteArray file = presetMagic() + w.data();
    file.append(md5Hash(file));

    return writeFileAtomically(path, file);
}

bool loadPresents(const QString& path, QList<std::shared_ptr<Action>>& actions)
{
    const DefinitionReadScope scope(path);
    if (loadLegacyPresents(path, actions))
        return true;

    QString error;
    const std::optional<QByteArray> data = readBoundedFile(path, kMaxDefinitionFileSize, &error);
    if (!data) {
        qCWarning(lcWatermark, "Cannot read the preset '%s': %s", qPrintable(path), qPrintable(error));
        return false;
    }
    return loadPresentsFromData(*data, actions);
}

bool loadPresentsFromData(const QByteArray& data, QList<std::shared_ptr<Action>>& actions)
{
    if (data.size() < kMinPresetSize)
        return false;
    if (!hasValidDigest(data)) {
        qCWarning(lcWatermark, "File Corrupted!");
        return false;
    }
    if (!data.startsWith(presetMagic()))
        return false;

    StorageReader r(data.mid(kPresetFileMagicSize, data.size() - kPresetFileMagicSize - 16));
    r.readInt(); // the format: every version so far has the same entries
    const int32_t count = r.readInt();
    QList<std::shared_ptr<Action>> list;
    for (int32_t i = 0; i < count && r.ok(); ++i) {
        const bool enabled = r.readBool();
        const QString className = r.readString().value_or(QString());
        const QByteArray block = r.readDataWithLength();
        if (!r.ok())
            break;
        std::shared_ptr<Action> action = makeAction(className);
        if (!action)
            break; // entries after one this program cannot place are not read
        if (!action->fromData(block))
            continue;
        action->setEnabled(enabled);
        list.append(action);
    }
    if (!r.ok() || list.isEmpty())
        return false;
    actions = std::move(list);
    return true;
}

bool loadLegacyPresents(const QString& path, QList<std::shared_ptr<Action>>& actions)
{
    const std::optional<QVariant> root = propertyListFromFile(path);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList entries = root->toList();
    if (entries.isEmpty())
        return true;
    QList<std::shared_ptr<Action>> list = actionsFromEntries(entries);
    if (!list.isEmpty())
        actions = std::move(list);
    return true;
}

} // namespace qrv
