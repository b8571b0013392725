// The per-user preferences store behind Settings and the other remembered
// state: plain string keys, values as QVariant, flushed to disk after every
// write. The application uses the user's QSettings file; the command line and
// the tests may use another file or a store that lives only in memory.
#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace qrv {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key) const = 0;
    // Writes the value and flushes the store before returning.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual void sync() = 0;
    // Where the store lives on disk; empty for an in-memory store.
    virtual QString location() const = 0;
    // The store that keeps what is written beyond this run: itself, or the
    // base of an overlay. For marks that describe the installation rather
    // than one run's options.
    virtual PreferencesStore& persistent() { return *this; }

    // The process-wide store: the one given to setShared() before its first
    // use, otherwise the user's preferences file. The process-wide settings
    // and the prompts' remembered answers both live in it.
    static std::shared_ptr<PreferencesStore> shared();
    static void setShared(std::shared_ptr<PreferencesStore> store);
};

// An INI file read and written through QSettings. A file the store creates is
// readable by its owner only; the mode of an existing file is the user's and
// is left alone.
// Safe to use from several threads (the conversion worker reads while the
// interface may read or write).
class FilePreferencesStore final : public PreferencesStore {
public:
    explicit FilePreferencesStore(const QString& path);
    ~FilePreferencesStore() override;
    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync() override;
    QString location() const override;

    // ~/.config/QRVImageConverter/QRVImageConverter.conf
    static QString defaultPath();

    // Why the last flush could not write the file, in the system's words;
    // empty while every write has reached the disk.
    QString writeError() const;

private:
    void flush(); // with m_mutex held
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QString m_writeError;
};

// A store that forgets everything when it is destroyed (tests, one-off runs).
class MemoryPreferencesStore final : public PreferencesStore {
public:
    bool contains(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key);
    }
    QVariant value(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }
    void remove(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(key);
    }
    void sync() override {}
    QString location() const override { return {}; }

private:
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_values;
};

} // namespace qrv

namespace qrv {

// Reads through to a base store; writes stay in memory. The command line uses
// it so that options given for one run do not change the user's preferences.
class OverlayPreferencesStore final : public PreferencesStore {
public:
    explicit OverlayPreferencesStore(std::shared_ptr<PreferencesStore> base) : m_base(std::move(base)) {}
    bool contains(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        return !m_removed.contains(key) && (m_values.contains(key) || m_base->contains(key));
    }
    QVariant value(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.contains(key))
            return m_values.value(key);
        return m_removed.contains(key) ? QVariant() : m_base->value(key);
    }
    void setValue(const QString& key, const QVariant& value) override
    {
        QMutexLocker lock(&m_mutex);
        m_removed.remove(key);
        m_values.insert(key, value);
    }
    void remove(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(key);
        m_removed.insert(key, true);
    }
    void sync() override {}
    QString location() const override { return m_base->location(); }
    PreferencesStore& persistent() override { return m_base->persistent(); }

private:
    mutable QMutex m_mutex;
    std::shared_ptr<PreferencesStore> m_base;
    QMap<QString, QVariant> m_values;
    QMap<QString, bool> m_removed;
};

} // namespace qrv
