#include "cli/ConvertCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "convert/FileConversion.h"
#include "convert/Settings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

namespace qrvcli {

namespace {

void fail(const QString& message) { std::fprintf(stderr, "qrv-convert: %s\n", qPrintable(message)); }

bool parseSize(const QString& text, int* w, int* h)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,6})\\s*[xX]\\s*(\\d{1,6})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *w = m.captured(1).toInt();
    *h = m.captured(2).toInt();
    return *w > 0 && *h > 0;
}

bool parsePercent(const QString& text, float* pw, float* ph)
{
    static const QRegularExpression pair(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*[xX]\\s*([0-9]*\\.?[0-9]+)\\s*$"));
    static const QRegularExpression single(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*%?\\s*$"));
    if (const auto m = pair.match(text); m.hasMatch()) {
        *pw = m.captured(1).toFloat();
        *ph = m.captured(2).toFloat();
    } else if (const auto s = single.match(text); s.hasMatch()) {
        *pw = *ph = s.captured(1).toFloat();
    } else {
        return false;
    }
    return *pw > 0 && *ph > 0 && *pw <= 10000 && *ph <= 10000;
}

int formatIndex(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("jpeg") || n == QLatin1String("jpg"))
        return 0;
    if (n == QLatin1String("tiff") || n == QLatin1String("tif"))
        return 1;
    if (n == QLatin1String("png"))
        return 2;
    if (n == QLatin1String("gif"))
        return 3;
    if (n == QLatin1String("bmp"))
        return 4;
    return -1;
}

// Applies the options to the settings. Returns false (after saying why) when
// an option's value cannot be used.
bool applyOptions(const QCommandLineParser& p, Settings& s)
{
    if (p.isSet(QStringLiteral("size")) && p.isSet(QStringLiteral("percent"))) {
        fail(QStringLiteral("--size and --percent cannot be used together"));
        return false;
    }
    if (p.isSet(QStringLiteral("size"))) {
        int w = 0, h = 0;
        if (!parseSize(p.value(QStringLiteral("size")), &w, &h)) {
            fail(QStringLiteral("--size expects WIDTHxHEIGHT in pixels, e.g. 1024x768"));
            return false;
        }
        s.setResizeMethod(0);
        s.setWidth(w);
        s.setHeight(h);
    }
    if (p.isSet(QStringLiteral("percent"))) {
        float pw = 0, ph = 0;
        if (!parsePercent(p.value(QStringLiteral("percent")), &pw, &ph)) {
            fail(QStringLiteral("--percent expects P or PWxPH, e.g. 50 or 50x25"));
            return false;
        }
        s.setResizeMethod(1);
        s.setPercentWidth(pw);
        s.setPercentHeight(ph);
    }
    if (p.isSet(QStringLiteral("no-keep-aspect")))
        s.setKeepAspect(false);
    if (p.isSet(QStringLiteral("keep-aspect")))
        s.setKeepAspect(true);
    if (p.isSet(QStringLiteral("skip-smaller")))
        s.setSkipSmallerImages(true);
    if (p.isSet(QStringLiteral("no-skip-smaller")))
        s.setSkipSmallerImages(false);
    if (p.isSet(QStringLiteral("no-fix-orientation")))
        s.setFixOrientation(false);
    if (p.isSet(QStringLiteral("fix-orientation")))
        s.setFixOrientation(true);
    if (p.isSet(QStringLiteral("format"))) {
        const int type = formatIndex(p.value(QStringLiteral("format")));
        if (type < 0) {
            fail(QStringLiteral("--format expects jpeg, tiff, png, gif or bmp"));
            return false;
        }
        s.setImageType(type);
    }
    if (p.isSet(QStringLiteral("quality"))) {
        bool ok = false;
        const float q = p.value(QStringLiteral("quality")).toFloat(&ok);
        if (!ok || q < 1 || q > 100) {
            fail(QStringLiteral("--quality expects a number from 1 to 100"));
            return false;
        }
        s.setJPEGQualityPercent(q);
    }
    QVariantMap tiff = s.TIFFOptions();
    for (const auto& [key, value] : Settings::defaultTIFFOptions().toStdMap()) {
        if (!tiff.contains(key))
            tiff.insert(key, value);
    }
    bool tiffChanged = false;
    if (p.isSet(QStringLiteral("tiff-bits"))) {
        const int bits = p.value(QStringLiteral("tiff-bits")).toInt();
        if (bits != 8 && bits != 16 && bits != 32) {
            fail(QStringLiteral("--tiff-bits expects 8, 16 or 32"));
            return false;
        }
        tiff.insert(QLatin1String(kTIFFBitsKey), bits);
        tiffChanged = true;
    }
    if (p.isSet(QStringLiteral("tiff-compression"))) {
        const QString c = p.value(QStringLiteral("tiff-compression")).toLower();
        const int code = c == QLatin1String("none") ? 1
                         : c == QLatin1String("lzw") ? 5
                         : c == QLatin1String("packbits") ? 32773
                                                           : -1;
        if (code < 0) {
            fail(QStringLiteral("--tiff-compression expects none, lzw or packbits"));
            return false;
        }
        tiff.insert(QLatin1String(kTIFFCompressionKey), code);
        tiffChanged = true;
    }
    if (p.isSet(QStringLiteral("tiff-byte-order"))) {
        const QString o = p.value(QStringLiteral("tiff-byte-order")).toLower();
        const int code = o == QLatin1String("little") ? 8192
                         : o == QLatin1String("big") ? 16384
                         : o == QLatin1String("default") ? 0
                                                          : -1;
        if (code < 0) {
            fail(QStringLiteral("--tiff-byte-order expects little, big or default"));
            return false;
        }
        tiff.insert(QLatin1String(kTIFFByteOrderKey), code);
        tiffChanged = true;
    }
    if (tiffChanged)
        s.setTIFFOptions(tiff);
    if (p.isSet(QStringLiteral("output")))
        s.setOutputPath(p.value(QStringLiteral("output")));
    return true;
}

} // namespace

int runConvert(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Converts images: turns them upright, resizes them and writes them in another format "
                       "with their metadata."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Image files to convert."),
                            QStringLiteral("INPUT..."));
    p.addOptions({
        {{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Output folder (created when missing)."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("size"), QStringLiteral("Fit into WIDTHxHEIGHT pixels."), QStringLiteral("WxH")},
        {QStringLiteral("percent"), QStringLiteral("Scale by P percent, or PW percent by PH percent."),
         QStringLiteral("P|PWxPH")},
        {QStringLiteral("no-keep-aspect"), QStringLiteral("Stretch to the box instead of keeping the aspect ratio.")},
        {QStringLiteral("keep-aspect"), QStringLiteral("Keep the aspect ratio inside the box.")},
        {QStringLiteral("skip-smaller"), QStringLiteral("Keep images smaller than the box at their own size.")},
        {QStringLiteral("no-skip-smaller"), QStringLiteral("Enlarge images smaller than the box.")},
        {QStringLiteral("no-fix-orientation"), QStringLiteral("Keep the stored pixel layout and orientation tag.")},
        {QStringLiteral("fix-orientation"), QStringLiteral("Turn photos upright from their orientation tag.")},
        {{QStringLiteral("f"), QStringLiteral("format")}, QStringLiteral("Output format: jpeg, tiff, png, gif or bmp."),
         QStringLiteral("FORMAT")},
        {{QStringLiteral("q"), QStringLiteral("quality")}, QStringLiteral("JPEG quality, 1 to 100."),
         QStringLiteral("QUALITY")},
        {QStringLiteral("tiff-bits"), QStringLiteral("TIFF bits per sample: 8, 16 or 32 (float)."),
         QStringLiteral("BITS")},
        {QStringLiteral("tiff-compression"), QStringLiteral("TIFF compression: none, lzw or packbits."),
         QStringLiteral("METHOD")},
        {QStringLiteral("tiff-byte-order"), QStringLiteral("TIFF byte order for 16/32-bit samples: little, big or default."),
         QStringLiteral("ORDER")},
        {QStringLiteral("config"), QStringLiteral("Use this preferences file instead of the user's."),
         QStringLiteral("FILE")},
        {QStringLiteral("save"), QStringLiteral("Store the options given here in the preferences.")},
    });
    QStringList args = arguments;
    if (!p.parse(args)) {
        fail(p.errorText());
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText().replace(QStringLiteral("qrv-convert [options]"),
                                                   QStringLiteral("qrv-convert convert [options]"))),
                   stdout);
        return 0;
    }

    const QString configPath =
        p.isSet(QStringLiteral("config")) ? p.value(QStringLiteral("config")) : FilePreferencesStore::defaultPath();
    std::shared_ptr<PreferencesStore> store = std::make_shared<FilePreferencesStore>(configPath);
    if (!p.isSet(QStringLiteral("save")))
        store = std::make_shared<OverlayPreferencesStore>(store);
    Settings::setSharedStore(store);
    Settings& settings = Settings::settings();
    if (!applyOptions(p, settings))
        return 2;

    const QStringList inputs = p.positionalArguments();
    if (inputs.isEmpty()) {
        if (p.isSet(QStringLiteral("save")))
            return 0; // only storing options
        fail(QStringLiteral("no input files (see 'qrv-convert convert --help')"));
        return 2;
    }
    const QString outputFolder = settings.outputPath();
    if (!QDir().mkpath(outputFolder)) {
        fail(QStringLiteral("cannot create the output folder '%1'").arg(outputFolder));
        return 2;
    }

    const ConversionParameters params = ConversionParameters::fromSettings(settings);
    const QString ext = settings.getOutputFormatExt(true);
    ImageWrapper wrapper;
    int converted = 0, failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        if (!info.isFile()) {
            fail(QStringLiteral("'%1' is not a file").arg(input));
            ++failed;
            continue;
        }
        const QString output = QDir(outputFolder).filePath(info.completeBaseName() + ext);
        switch (convertImageFile(wrapper, params, info.absoluteFilePath(), output)) {
        case ConversionOutcome::Converted:
            ++converted;
            std::printf("converted  %s -> %s\n", qPrintable(input), qPrintable(output));
            break;
        case ConversionOutcome::LoadFailed:
            ++failed;
            std::printf("failed     %s (cannot decode)\n", qPrintable(input));
            break;
        case ConversionOutcome::SaveFailed:
            ++failed;
            std::printf("failed     %s (cannot write %s)\n", qPrintable(input), qPrintable(output));
            break;
        }
        std::fflush(stdout);
    }
    std::printf("%d converted, %d failed in %.1f s\n", converted, failed, timer.elapsed() / 1000.0);
    return failed ? 1 : 0;
}

} // namespace qrvcli
