#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qrv {

FilePreferencesStore::FilePreferencesStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

FilePreferencesStore::~FilePreferencesStore() = default;

QString FilePreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/QRVImageConverter/QRVImageConverter.conf");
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings->sync();
    // Preferences may hold paths and personal text: keep them private.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString FilePreferencesStore::location() const { return m_settings->fileName(); }

} // namespace qrv
