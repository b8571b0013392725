/*
 * Keeps preferences in an INI file through QSettings and writes it out after every change. Each
 * public member of FilePreferencesStore takes m_mutex before touching the settings. setValue,
 * remove and sync then call flush, which makes the parent folder, syncs, and leaves m_writeError
 * either empty or holding the reason the write failed. The process-wide store is chosen once, on
 * the first call to shared(): whatever setShared() put in the slot by then, otherwise a file store
 * at defaultPath().
 */
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "platform/MakeFolder.h"

namespace qrv {

namespace {

// QSettings only says that a sync failed; find the system's reason by trying
// what it tried: the file itself, then a new file beside it.
QString writeProblem(const QString& path)
{
    // Each check mirrors a step of the write, in order: a folder or device at the path, then an
    // existing file that cannot be opened for appending, then a folder that refuses a new file.
    // When all of them pass, only a generic message remains.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file");
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
            return file.errorString();
    }
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.qrv-probe-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    return QStringLiteral("the file could not be written");
}

} // namespace

namespace {
std::shared_ptr<PreferencesStore>& sharedSlot()
{
    // Kept apart from the static inside shared(), so setShared() can fill it before shared() first
    // runs.
    static std::shared_ptr<PreferencesStore> store;
    return store;
}
} // namespace

std::shared_ptr<PreferencesStore> PreferencesStore::shared()
{
    // Initialised once, so a setShared() call made after the first shared() no longer changes the
    // returned store.
    static const std::shared_ptr<PreferencesStore> store = [] {
        std::shared_ptr<PreferencesStore> given = sharedSlot();
        return given ? given : std::make_shared<FilePreferencesStore>(FilePreferencesStore::defaultPath());
    }();
    return store;
}

void PreferencesStore::setShared(std::shared_ptr<PreferencesStore> store)
{
    sharedSlot() = std::move(store);
}

FilePreferencesStore::FilePreferencesStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

FilePreferencesStore::~FilePreferencesStore() = default;

QString FilePreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QRVImageConverter/QRVImageConverter.conf");
}

bool FilePreferencesStore::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QVariant FilePreferencesStore::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

void FilePreferencesStore::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
    flush();
}

void FilePreferencesStore::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
    flush();
}

void FilePreferencesStore::sync()
{
    QMutexLocker lock(&m_mutex);
    flush();
}

void FilePreferencesStore::flush()
{
    const QString path = m_settings->fileName();
    // Read before the sync, because the sync may create the file; only this way can the code tell
    // afterwards that the file is new.
    const bool existed = QFileInfo::exists(path);
    QString folderError;
    makeFolder(QFileInfo(path).absolutePath(), &folderError);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        // A folder that could not be made explains the failure better than probing the file inside
        // it.
        m_writeError = !folderError.isEmpty() ? folderError : writeProblem(path);
        return;
    }
    m_writeError.clear();
    // Preferences may hold paths and personal text: a file made here is private.
    if (!existed && QFileInfo(path).isFile())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString FilePreferencesStore::writeError() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeError;
}

QString FilePreferencesStore::location() const
{
    return m_settings->fileName();
}

} // namespace qrv
