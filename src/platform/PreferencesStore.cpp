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

bool FilePreferencesStore::contains(const QString& key) const { return m_settings->contains(key); }

QVariant FilePreferencesStore::value(const QString& key) const { return m_settings->value(key); }

void FilePreferencesStore::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    sync();
}

void FilePreferencesStore::remove(const QString& key)
{
    m_settings->remove(key);
    sync();
}

void FilePreferencesStore::sync()
{
    const QString path = m_settings->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings->sync();
    // Preferences may hold paths and personal text: keep them private.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString FilePreferencesStore::location() const { return m_settings->fileName(); }

} // namespace qrv
