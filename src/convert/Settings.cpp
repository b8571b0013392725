/*
 * Turns the raw preferences store into typed conversion settings. A table of descriptions maps
 * each property name to a store key, a type and a default. Every typed getter and setter goes
 * through it by name, and coerce() converts both the values that come back and the values that go
 * in. On first use of a fresh store, the constructor copies the bundled defaults resource into the
 * store. TIFF options and JPEG quality are kept under their own keys outside the table.
 */
#include "convert/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMutex>

#include "imaging/PixelLimits.h"
#include "platform/AppPaths.h"
#include "platform/Archives.h"
#include "platform/PropertyList.h"

namespace qrv {

namespace {

QVariant defaultOutputPath()
{
    // A plain function fits the defaultValue pointer and reads the home folder each time the
    // default is needed.
    return QDir::homePath() + QStringLiteral("/Pictures/Converted");
}

// The first column is the property name that findSetting() and the accessors match. The second is
// the store key, which differs for three entries: "imageFileType", "recentOutputPaths" and
// "isFirstRun3". Lambdas without captures convert to the function pointer.
const QList<SettingDescription> kDescriptions = {
    {"resizeMethod", "resizeMethod", QMetaType::Int, [] { return QVariant(0); }},
    {"keepAspect", "keepAspect", QMetaType::Bool, [] { return QVariant(true); }},
    {"fixOrientation", "fixOrientation", QMetaType::Bool, [] { return QVariant(true); }},
    {"ignoreWarning", "ignoreWarning", QMetaType::Bool, [] { return QVariant(false); }},
    {"width", "width", QMetaType::Int, [] { return QVariant(1024); }},
    {"height", "height", QMetaType::Int, [] { return QVariant(768); }},
    {"percentWidth", "percentWidth", QMetaType::Float, [] { return QVariant(100.0f); }},
    {"percentHeight", "percentHeight", QMetaType::Float, [] { return QVariant(100.0f); }},
    {"outputPath", "outputPath", QMetaType::QString, defaultOutputPath},
    {"filenameRule", "filenameRule", QMetaType::Int, [] { return QVariant(0); }},
    {"fileTemplate", "fileTemplate", QMetaType::QString, [] { return QVariant(QStringLiteral("Image")); }},
    {"imageType", "imageFileType", QMetaType::Int, [] { return QVariant(0); }},
    {"skipSmallerImages", "skipSmallerImages", QMetaType::Bool, [] { return QVariant(false); }},
    {"recentOutputPath", "recentOutputPaths", QMetaType::QStringList, [] { return QVariant(QStringList()); }},
    {"isFirstRun", "isFirstRun3", QMetaType::Bool, [] { return QVariant(true); }},
    {"newInstallation", "newInstallation", QMetaType::Bool, [] { return QVariant(true); }},
};

// Values stored through QSettings come back as text; turn them into the type
// the description names. A value that cannot be read falls back to the default.
QVariant coerce(const QVariant& v, const SettingDescription& d)
{
    // An absent key reads as the description's default.
    if (!v.isValid())
        return d.defaultValue();
    switch (d.type) {
    case QMetaType::Bool: {
        if (v.typeId() == QMetaType::QString) {
            // Text is trimmed and lowercased first, so " Yes " reads as true. Text outside the six
            // known words, such as "maybe", falls back to the default.
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"))
                return true;
            if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no"))
                return false;
            return d.defaultValue();
        }
        return v.toBool();
    }
    case QMetaType::Int: {
        bool ok = false;
        // "12" reads directly. "12.7" fails as an integer, then reads as a double and is truncated
        // to 12. "abc" fails both and gives the default.
        const qlonglong n = v.toLongLong(&ok);
        if (ok)
            return int(n); // stored as a 32-bit integer
        const double f = v.toDouble(&ok);
        return ok ? QVariant(int(f)) : d.defaultValue();
    }
    case QMetaType::Float: {
        bool ok = false;
        const float f = v.toFloat(&ok);
        return ok ? QVariant(f) : d.defaultValue();
    }
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QStringList:
        // A single stored string becomes a one-element list, and an empty string becomes an empty
        // list rather than [""].
        if (v.typeId() == QMetaType::QString)
            return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
        return v.toStringList();
    default:
        // Types the table does not use pass through unchanged.
        return v;
    }
}

} // namespace

const QList<SettingDescription>& settingDescriptions()
{
    return kDescriptions;
}

// The search is linear and matches the property name, not the store key: "imageType" is found,
// "imageFileType" returns nullptr.
const SettingDescription* findSetting(const QString& property)
{
    for (const SettingDescription& d : kDescriptions) {
        if (property == QLatin1String(d.property))
            return &d;
    }
    return nullptr;
}

QVariant settingValue(const QVariant& stored, const SettingDescription& d)
{
    return coerce(stored, d);
}

Settings::Settings(std::shared_ptr<PreferencesStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store))
{
    // isFirstRun() reads "isFirstRun3", and an absent key yields the default true. The flag is
    // cleared after resetDefaults(), so a value the resource might hold for it cannot leave it
    // set.
    if (isFirstRun()) {
        resetDefaults();
        setIsFirstRun(false);
    }
}

Settings& Settings::settings()
{
    // The instance is created once, on the first call, and never deleted.
    // PreferencesStore::shared() is read at that moment, so setSharedStore() only takes effect if
    // it is called earlier.
    static Settings* instance = new Settings(PreferencesStore::shared());
    return *instance;
}

void Settings::setSharedStore(std::shared_ptr<PreferencesStore> store)
{
    PreferencesStore::setShared(std::move(store));
}

QVariant Settings::read(const SettingDescription& d) const
{
    return coerce(m_store->value(QLatin1String(d.key)), d);
}

void Settings::write(const SettingDescription& d, const QVariant& value)
{
    // The value is coerced before it is stored, so write("width", "800") stores the integer 800.
    // changed is emitted on every write, even when the value is the same.
    m_store->setValue(QLatin1String(d.key), coerce(value, d));
    emit changed();
}

QVariant Settings::read(const char* property) const
{
    // Every typed accessor below goes through this name lookup.
    return read(*findSetting(QLatin1String(property)));
}

void Settings::write(const char* property, const QVariant& value)
{
    write(*findSetting(QLatin1String(property)), value);
}

int Settings::resizeMethod() const
{
    return read("resizeMethod").toInt();
}
void Settings::setResizeMethod(int v)
{
    write("resizeMethod", v);
}
bool Settings::keepAspect() const
{
    return read("keepAspect").toBool();
}
void Settings::setKeepAspect(bool v)
{
    write("keepAspect", v);
}
bool Settings::fixOrientation() const
{
    return read("fixOrientation").toBool();
}
void Settings::setFixOrientation(bool v)
{
    write("fixOrientation", v);
}
bool Settings::ignoreWarning() const
{
    return read("ignoreWarning").toBool();
}
void Settings::setIgnoreWarning(bool v)
{
    write("ignoreWarning", v);
}
int Settings::width() const
{
    return read("width").toInt();
}
void Settings::setWidth(int v)
{
    write("width", v);
}
int Settings::height() const
{
    return read("height").toInt();
}
void Settings::setHeight(int v)
{
    write("height", v);
}
float Settings::percentWidth() const
{
    return read("percentWidth").toFloat();
}
void Settings::setPercentWidth(float v)
{
    write("percentWidth", v);
}
float Settings::percentHeight() const
{
    return read("percentHeight").toFloat();
}
void Settings::setPercentHeight(float v)
{
    write("percentHeight", v);
}
QString Settings::outputPath() const
{
    return read("outputPath").toString();
}
void Settings::setOutputPath(const QString& v)
{
    write("outputPath", v);
}
int Settings::filenameRule() const
{
    return read("filenameRule").toInt();
}
void Settings::setFilenameRule(int v)
{
    write("filenameRule", v);
}
QString Settings::fileTemplate() const
{
    return read("fileTemplate").toString();
}
void Settings::setFileTemplate(const QString& v)
{
    write("fileTemplate", v);
    // templateFilename() is built from fileTemplate, so its own signal is emitted as well.
    emit templateFilenameChanged();
}
int Settings::imageType() const
{
    return read("imageType").toInt();
}
void Settings::setImageType(int v)
{
    write("imageType", v);
}
bool Settings::skipSmallerImages() const
{
    return read("skipSmallerImages").toBool();
}
void Settings::setSkipSmallerImages(bool v)
{
    write("skipSmallerImages", v);
}
QStringList Settings::recentOutputPath() const
{
    return read("recentOutputPath").toStringList();
}
void Settings::setRecentOutputPath(const QStringList& v)
{
    write("recentOutputPath", v);
}
bool Settings::isFirstRun() const
{
    return read("isFirstRun").toBool();
}
void Settings::setIsFirstRun(bool v)
{
    write("isFirstRun", v);
}
bool Settings::newInstallation() const
{
    return read("newInstallation").toBool();
}
void Settings::setNewInstallation(bool v)
{
    write("newInstallation", v);
}

QVariantMap Settings::defaultTIFFOptions()
{
    return {{QLatin1String(kTIFFBitsKey), 8},
            {QLatin1String(kTIFFCompressionKey), 5},
            {QLatin1String(kTIFFByteOrderKey), 8192}};
}

QVariantMap Settings::TIFFOptions() const
{
    const QVariant stored = m_store->value(QStringLiteral("TIFFOptions"));
    if (!stored.isValid())
        return defaultTIFFOptions();
    // A value that is not an archived dictionary reads as an empty one; the
    // save step treats missing entries as 0.
    return unarchiveIntDictionary(stored.toByteArray()).value_or(QVariantMap());
}

void Settings::setTIFFOptions(const QVariantMap& options)
{
    // If archiving fails the key is removed, so the next read returns the defaults, not an empty
    // map.
    if (const auto archived = archiveIntDictionary(options))
        m_store->setValue(QStringLiteral("TIFFOptions"), *archived);
    else
        m_store->remove(QStringLiteral("TIFFOptions"));
    emit changed();
}

double Settings::jpegQualityFromPercent(const QVariant& stored)
{
    // Worked values: 80 gives 0.8, and 150 is clamped to 100, giving 1.0. Zero, negative values,
    // NaN, an absent key and text such as "abc" (toFloat gives 0) all give 0.75.
    float q = stored.isValid() ? stored.toFloat() : 0.0f;
    if (!(q > 0.0f)) // also catches NaN
        q = 0.0f;
    if (q > 100.0f)
        q = 100.0f;
    return q == 0.0f ? 0.75 : double(q) / 100.0;
}

double Settings::jpegQuality() const
{
    return jpegQualityFromPercent(m_store->value(QStringLiteral("JPEGQuality")));
}

void Settings::setJPEGQualityPercent(float percent)
{
    // The percent is stored as given, with no clamping; the clamping happens on read.
    m_store->setValue(QStringLiteral("JPEGQuality"), percent);
    emit changed();
}

QStringList Settings::outputImageFormats() const
{
    return {QStringLiteral("JPEG (*.jpg, *.jpeg)"), QStringLiteral("Tagged Image File Format (*.tif, *.tiff)"),
            QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("Graphics Interchange Format (*.gif)"),
            QStringLiteral("Windows Bitmap (*.bmp)")};
}

QStringList Settings::renameRules() const
{
    return {QStringLiteral("Original File Title"), QStringLiteral("Original File Name"),
            QStringLiteral("Template Name")};
}

QString Settings::outputFormatExt(int imageType, bool withDot)
{
    static const char* const kExt[] = {"jpg", "tif", "png", "gif", "bmp"};
    // The index follows the order of outputImageFormats(), so 2 gives "png", or ".png" with
    // withDot. An index outside 0 to 4 falls back to "jpg".
    const QString ext = QLatin1String(imageType >= 0 && imageType < 5 ? kExt[imageType] : "jpg");
    return withDot ? QLatin1Char('.') + ext : ext;
}

QString Settings::getOutputFormatExt(bool withDot) const
{
    return outputFormatExt(imageType(), withDot);
}

QString Settings::templateFilename() const
{
    const QString ext = getOutputFormatExt(true);
    // A sample name for display, e.g. with JPEG output: rule 0 "Sample.jpg", rule 1
    // "Sample.bmp.jpg", rule 2 with the default template "Image001.jpg". Any other rule gives an
    // empty string.
    switch (filenameRule()) {
    case 0:
        return QStringLiteral("Sample") + ext;
    case 1:
        return QStringLiteral("Sample.bmp") + ext;
    case 2:
        return fileTemplate() + QStringLiteral("001") + ext;
    default:
        return {};
    }
}

bool Settings::enableTemplate() const
{
    const int rule = filenameRule();
    // True for rule 2 and also for any other value outside 0 and 1.
    return rule != 0 && rule != 1;
}

void Settings::addPathToRecent(const QString& path)
{
    QStringList list = recentOutputPath();
    // A path already in the list leaves it unchanged and is not moved to the front. At five
    // entries the last one is dropped before prepending, so the list holds at most five.
    if (list.contains(path))
        return;
    if (list.size() >= 5)
        list.removeLast();
    list.prepend(path);
    setRecentOutputPath(list);
}

QString Settings::sizeProblem() const
{
    if (resizeMethod() == 0) {
        // Width is checked before height, and only the first problem is reported.
        for (const auto& [name, value] : {std::pair{"width", width()}, std::pair{"height", height()}}) {
            if (value <= 0 || value > kMaxImageSide)
                return QStringLiteral("%1 %2 (expected 1 to %3 pixels)")
                    .arg(QLatin1String(name))
                    .arg(value)
                    .arg(kMaxImageSide);
        }
        return {};
    }
    for (const auto& [name, value] :
         {std::pair{"percentWidth", percentWidth()}, std::pair{"percentHeight", percentHeight()}}) {
        // The negated comparison also refuses NaN.
        if (!(value > 0.0f) || value > 10000.0f)
            return QStringLiteral("%1 %2 (expected more than 0 and at most 10000 percent)")
                .arg(QLatin1String(name))
                .arg(value);
    }
    return {};
}

float Settings::version()
{
    // A version string that toFloat cannot read gives 0.
    return QStringLiteral(QRV_VERSION_STRING).toFloat();
}

void Settings::resetDefaults()
{
    const std::optional<QVariant> resource =
        propertyListFromFile(AppPaths::resource(QStringLiteral("DefaultPrefs.plist")));
    // A missing resource, or one whose top level is not a dictionary, leaves the store untouched
    // and emits nothing.
    if (!resource || resource->typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap defaults = resource->toMap();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QString& key = it.key();
        QVariant value;
        // Four keys get values built at run time instead of the resource's; the other values are
        // copied as they are, without coerce().
        if (key == QLatin1String("textFont")) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setPointSizeF(12);
            value = archiveFont(font);
        } else if (key == QLatin1String("textColor")) {
            value = archiveColor(Qt::black);
        } else if (key == QLatin1String("imagePathForWatermark")) {
            value = AppPaths::resource(QStringLiteral("images/loadimage.png"));
        } else if (key == QLatin1String("textForWatermark")) {
            value = QStringLiteral("by %1").arg(AppPaths::applicationName());
        } else {
            value = it.value();
        }
        m_store->setValue(key, value);
    }
    // The store is flushed once, after all keys are written, and then both signals are emitted.
    m_store->sync();
    emit changed();
    emit templateFilenameChanged();
}

} // namespace qrv
