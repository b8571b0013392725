// Settings: the conversion settings, a typed view over the preferences store.
// It keeps no copy of its own: every getter reads the store (falling back to
// the default of the setting's description), every setter writes and flushes.
// Threading: written on the main thread, read by the conversion worker; the
// store itself is safe to read from any thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "platform/PreferencesStore.h"

namespace qrv {

// The description of one stored setting: property name, store key, type and
// default. Everything that touches a setting by name derives from this table.
struct SettingDescription {
    const char* property;
    const char* key;
    QMetaType::Type type;
    QVariant (*defaultValue)();
};
const QList<SettingDescription>& settingDescriptions();
const SettingDescription* findSetting(const QString& property);
// A stored value read as the description's type (QSettings gives text back);
// the default when it is absent or cannot be read. Other stored choices (the
// PDF export's) described the same way read through it too.
QVariant settingValue(const QVariant& stored, const SettingDescription& d);

// Keys of the TIFF options dictionary.
inline constexpr const char* kTIFFBitsKey = "bits";
inline constexpr const char* kTIFFCompressionKey = "Compression";
inline constexpr const char* kTIFFByteOrderKey = "byteOrder";

class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int resizeMethod READ resizeMethod WRITE setResizeMethod NOTIFY changed)
    Q_PROPERTY(bool keepAspect READ keepAspect WRITE setKeepAspect NOTIFY changed)
    Q_PROPERTY(bool fixOrientation READ fixOrientation WRITE setFixOrientation NOTIFY changed)
    Q_PROPERTY(bool ignoreWarning READ ignoreWarning WRITE setIgnoreWarning NOTIFY changed)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(float percentWidth READ percentWidth WRITE setPercentWidth NOTIFY changed)
    Q_PROPERTY(float percentHeight READ percentHeight WRITE setPercentHeight NOTIFY changed)
    Q_PROPERTY(QString outputPath READ outputPath WRITE setOutputPath NOTIFY changed)
    Q_PROPERTY(int filenameRule READ filenameRule WRITE setFilenameRule NOTIFY changed)
    Q_PROPERTY(QString fileTemplate READ fileTemplate WRITE setFileTemplate NOTIFY changed)
    Q_PROPERTY(int imageType READ imageType WRITE setImageType NOTIFY changed)
    Q_PROPERTY(bool skipSmallerImages READ skipSmallerImages WRITE setSkipSmallerImages NOTIFY changed)
    Q_PROPERTY(QStringList recentOutputPath READ recentOutputPath WRITE setRecentOutputPath NOTIFY changed)
    Q_PROPERTY(bool isFirstRun READ isFirstRun WRITE setIsFirstRun NOTIFY changed)
    Q_PROPERTY(bool newInstallation READ newInstallation WRITE setNewInstallation NOTIFY changed)
    Q_PROPERTY(QString templateFilename READ templateFilename NOTIFY templateFilenameChanged)

public:
    // A view over `store`. On a store that was never initialised ("isFirstRun3"
    // absent or true) the defaults resource is written first.
    explicit Settings(std::shared_ptr<PreferencesStore> store, QObject* parent = nullptr);

    // The process-wide settings. Uses the store given to setSharedStore() if it
    // was called before the first use, otherwise the user's preferences file.
    static Settings& settings();
    static void setSharedStore(std::shared_ptr<PreferencesStore> store);

    int resizeMethod() const;
    void setResizeMethod(int v);
    bool keepAspect() const;
    void setKeepAspect(bool v);
    bool fixOrientation() const;
    void setFixOrientation(bool v);
    bool ignoreWarning() const;
    void setIgnoreWarning(bool v);
    int width() const;
    void setWidth(int v);
    int height() const;
    void setHeight(int v);
    float percentWidth() const;
    void setPercentWidth(float v);
    float percentHeight() const;
    void setPercentHeight(float v);
    QString outputPath() const;
    void setOutputPath(const QString& v);
    int filenameRule() const;
    void setFilenameRule(int v);
    QString fileTemplate() const;
    void setFileTemplate(const QString& v);
    int imageType() const;
    void setImageType(int v);
    bool skipSmallerImages() const;
    void setSkipSmallerImages(bool v);
    QStringList recentOutputPath() const;
    void setRecentOutputPath(const QStringList& v);
    bool isFirstRun() const;
    void setIsFirstRun(bool v);
    bool newInstallation() const;
    void setNewInstallation(bool v);

    // The TIFF options dictionary: "bits", "Compression", "byteOrder".
    QVariantMap TIFFOptions() const;
    void setTIFFOptions(const QVariantMap& options);
    static QVariantMap defaultTIFFOptions();

    // Not stored: the percentages last confirmed on the wizard's size page.
    float percentWidth2() const { return m_percentWidth2; }
    void setPercentWidth2(float v) { m_percentWidth2 = v; }
    float percentHeight2() const { return m_percentHeight2; }
    void setPercentHeight2(float v) { m_percentHeight2 = v; }

    // "JPEGQuality" turned into the encoder's 0..1 quality.
    double jpegQuality() const;
    static double jpegQualityFromPercent(const QVariant& stored);
    void setJPEGQualityPercent(float percent);

    QStringList outputImageFormats() const;
    QStringList renameRules() const;
    QString getOutputFormatExt(bool withDot) const;
    static QString outputFormatExt(int imageType, bool withDot);
    QString templateFilename() const;
    bool enableTemplate() const;
    void addPathToRecent(const QString& path);
    static float version();

    // Why the stored size cannot produce an image ("width 0"), for the resize
    // method in use; empty when it can. A job with such a size would fail
    // every file, so it is refused before it starts.
    QString sizeProblem() const;

    // Writes every value of the "DefaultPrefs" resource into the store.
    void resetDefaults();

    PreferencesStore& defaults() const { return *m_store; }

    // Generic access by description, used by the command line.
    QVariant read(const SettingDescription& d) const;
    void write(const SettingDescription& d, const QVariant& value);

signals:
    void changed();
    void templateFilenameChanged();

private:
    QVariant read(const char* property) const;
    void write(const char* property, const QVariant& value);

    std::shared_ptr<PreferencesStore> m_store;
    float m_percentWidth2 = 0.0f;
    float m_percentHeight2 = 0.0f;
};

} // namespace qrv
