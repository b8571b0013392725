/*
 * Describes each PDF key once, in a table that lookups, typed reads and default writes all go
 * through. Also holds the author default taken from the user's account and the password
 * confirmation. pdfSetting and writeDefaultIfAbsent both look the key up in the table first, so
 * each key passed to them must be one of the described ones.
 */
#include "pdf/PdfPreferences.h"

#include "convert/StringHelpers.h"
#include "platform/PreferencesStore.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qrv {

namespace {

// Defaults are functions, so the author default queries the password database only when a default
// is actually needed.
const QList<SettingDescription> kDescriptions = {
    {"portrait", kPdfOrientationPortraitKey, QMetaType::Bool, [] { return QVariant(true); }},
    {"scaleMode", kPdfImageScaleModeKey, QMetaType::Int, [] { return QVariant(1); }},
    {"autoRotate", kPdfImageAutoRotateKey, QMetaType::Bool, [] { return QVariant(true); }},
    {"title", kPdfMetaTitleKey, QMetaType::QString, [] { return QVariant(QString()); }},
    {"author", kPdfMetaAuthorKey, QMetaType::QString, [] { return QVariant(defaultAuthor()); }},
    {"subject", kPdfMetaSubjectKey, QMetaType::QString, [] { return QVariant(QString()); }},
    {"keywords", kPdfMetaKeywordsKey, QMetaType::QString, [] { return QVariant(QString()); }},
    {"encrypted", kPdfMetaEncryptedKey, QMetaType::Bool, [] { return QVariant(false); }},
    {"password", kPdfPasswordKey, QMetaType::QString, [] { return QVariant(QString()); }},
};

void writeDefaultIfAbsent(PreferencesStore& store, const char* key)
{
    if (store.contains(QLatin1String(key)))
        return;
    // Dereferences the table lookup directly; every key passed here by writeDialogDefaults is
    // described in the table. Each written default is synced on its own.
    store.setValue(QLatin1String(key), findPdfSetting(key)->defaultValue());
    store.sync();
}

} // namespace

const QList<SettingDescription>& pdfSettingDescriptions()
{
    return kDescriptions;
}

const SettingDescription* findPdfSetting(const char* key)
{
    for (const SettingDescription& d : kDescriptions) {
        if (qstrcmp(d.key, key) == 0)
            return &d;
    }
    return nullptr;
}

QVariant pdfSetting(const PreferencesStore& store, const char* key)
{
    const SettingDescription* d = findPdfSetting(key);
    Q_ASSERT(d);
    return settingValue(store.value(QLatin1String(key)), *d);
}

QString authorFromAccount(const QString& gecos, const QString& loginName)
{
    // An account comment of "Full Name,Room,Phone" gives "Full Name", with surrounding spaces
    // trimmed.
    const QString fullName = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    return IsEmpty(fullName) ? loginName : fullName;
}

QString defaultAuthor()
{
    const uid_t uid = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system suggests no size, so a fixed starting size is used
    // instead.
    if (size <= 0)
        size = 16384;
    // Starting at 16384 bytes, the buffer doubles on each ERANGE, to 32768, then 65536 and so on,
    // and stops growing once it reaches 1 MiB. If the lookup still fails, found stays null.
    std::vector<char> buffer(size_t(size), '\0');
    struct passwd entry = {};
    struct passwd* found = nullptr;
    // A large directory entry may need more room than the system suggests.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // found is null both when the account has no entry and when the lookup failed, and both cases
    // fall through to the environment.
    if (found) {
        const QString gecos = found->pw_gecos ? QString::fromLocal8Bit(found->pw_gecos) : QString();
        const QString login = found->pw_name ? QString::fromLocal8Bit(found->pw_name) : QString();
        return authorFromAccount(gecos, login);
    }
    // No entry for the account (a container's unnamed user): the name the
    // session was started with.
    return qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
}

void writeDialogDefaults(PreferencesStore& store)
{
    // Keys already present keep their values, even when those differ from the defaults.
    writeDefaultIfAbsent(store, kPdfMetaAuthorKey);
    writeDefaultIfAbsent(store, kPdfImageAutoRotateKey);
    writeDefaultIfAbsent(store, kPdfOrientationPortraitKey);
    writeDefaultIfAbsent(store, kPdfImageScaleModeKey);
}

bool isBlankPassword(const QString& password)
{
    return IsEmpty(password);
}

QString confirmPassword(PreferencesStore& store, const QString& password, const QString& passwordConfirmed)
{
    // With encryption off nothing is checked or written, and any password already stored is left
    // as it is.
    if (!pdfSetting(store, kPdfMetaEncryptedKey).toBool())
        return {};
    // A mismatch and a blank password give the same message, and in both cases the store is not
    // touched.
    if (password != passwordConfirmed || isBlankPassword(password))
        return QString::fromLatin1(kInvalidPasswordMessage);
    store.setValue(QLatin1String(kPdfPasswordKey), password);
    store.sync();
    return {};
}

} // namespace qrv
