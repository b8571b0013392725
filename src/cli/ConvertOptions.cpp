/*
 * Builds one table that describes every option of the convert command and derives two views from
 * it: the options handed to QCommandLineParser, and a Markdown table of options and meanings. Each
 * entry holds its names, a value placeholder, help text, a list of settings properties, and an
 * optional function that produces the default's text. The function is called whenever help text is
 * built, so the shown default follows the current defaults of the registered settings, of the TIFF
 * options, or a fixed string. Help text marks code with backticks. The parser view strips them,
 * and the Markdown view keeps them and escapes pipes instead.
 */
#include "cli/ConvertOptions.h"

#include <QDir>

#include "convert/Settings.h"

namespace qrvcli {

using qrv::findSetting;
using qrv::Settings;

namespace {

// The property must be a registered setting, because the result of findSetting is dereferenced
// without a check.
QVariant settingDefault(const char* property)
{
    return findSetting(QLatin1String(property))->defaultValue();
}

// Every caller passes true, so the result is "on" exactly when the setting's default is true; a
// keepAspect default of true gives "on".
QString onOff(const char* property, bool whenOn)
{
    return settingDefault(property).toBool() == whenOn ? QStringLiteral("on") : QStringLiteral("off");
}

// The index order matches the list in the --format help text. For example, 2 gives "png", and 7 or
// -1 falls back to "jpeg".
QString formatName(int imageType)
{
    static const char* const kNames[] = {"jpeg", "tiff", "png", "gif", "bmp"};
    return QLatin1String(imageType >= 0 && imageType < 5 ? kNames[imageType] : "jpeg");
}

// Finds the default code under the key and returns its name from the pairs, or the bare number if
// no pair matches. The TIFF compression code 5 gives "lzw". --tiff-bits passes no pairs, so its
// default always prints as a number, such as 16 giving "16". A missing key converts to 0, which
// byte order names "default".
QString tiffDefault(const char* key, const QList<QPair<int, const char*>>& names)
{
    const int code = Settings::defaultTIFFOptions().value(QLatin1String(key)).toInt();
    for (const auto& [value, name] : names) {
        if (value == code)
            return QLatin1String(name);
    }
    return QString::number(code);
}

// The slash after home stops a sibling such as "/home/ux" from matching home "/home/u".
// "/home/u/out" becomes "~/out" with the slash kept, and the home folder itself is returned
// unchanged.
QString homeAsTilde(QString path)
{
    const QString home = QDir::homePath();
    if (path.startsWith(home + QLatin1Char('/')))
        path = QLatin1Char('~') + path.mid(home.size());
    return path;
}

// One-character names get a single dash and longer ones two. {"o", "output"} with FOLDER gives
// "-o, --output FOLDER", and the name "0" gives "-0".
QString optionSynopsis(const ConvertOption& o)
{
    QStringList forms;
    for (const QString& n : o.names)
        forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString s = forms.join(QStringLiteral(", "));
    if (!o.valueName.isEmpty())
        s += QLatin1Char(' ') + o.valueName;
    return s;
}

QString fullText(const ConvertOption& o)
{
    if (!o.defaultText)
        return o.text;
    // "Fit into W × H pixels (default: `1024x768`)."
    QString text = o.text;
    // The default goes before a trailing period so the sentence still ends with it. Text without a
    // period gets the default appended and no period added.
    const bool period = text.endsWith(QLatin1Char('.'));
    if (period)
        text.chop(1);
    return text + QStringLiteral(" (default: `%1`)").arg(o.defaultText()) + (period ? QStringLiteral(".") : QString());
}

} // namespace

// The static is built once, on the first call, and the list's order is the order of both help
// views. The fourth member names the settings properties an entry concerns. Entries without a
// default function show no "(default: …)" part, and entries with an empty value name take no
// value.
const QList<ConvertOption>& convertOptions()
{
    static const QList<ConvertOption> options = {
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("FOLDER"),
         QStringLiteral("Output folder; `<SourceFilePath>/sub` writes each output into `sub` beside its source."),
         {QStringLiteral("outputPath")},
         [] { return homeAsTilde(settingDefault("outputPath").toString()); }},
        {{QStringLiteral("size")},
         QStringLiteral("WxH"),
         QStringLiteral("Fit into W × H pixels."),
         {QStringLiteral("resizeMethod"), QStringLiteral("width"), QStringLiteral("height")},
         [] {
             // Width 1024 and height 768 give "1024x768".
             return QStringLiteral("%1x%2").arg(settingDefault("width").toInt()).arg(settingDefault("height").toInt());
         }},
        {{QStringLiteral("percent")},
         QStringLiteral("P|PWxPH"),
         QStringLiteral(
             "Scale by P percent, or by PW percent across and PH percent down, instead of fitting into a box."),
         {QStringLiteral("resizeMethod"), QStringLiteral("percentWidth"), QStringLiteral("percentHeight")}},
        {{QStringLiteral("keep-aspect")},
         {},
         QStringLiteral("Keep the aspect ratio inside the box."),
         {QStringLiteral("keepAspect")},
         [] { return onOff("keepAspect", true); }},
        {{QStringLiteral("no-keep-aspect")}, {}, QStringLiteral("Stretch to the box."), {QStringLiteral("keepAspect")}},
        {{QStringLiteral("skip-smaller")},
         {},
         QStringLiteral("Images smaller than the box in both dimensions keep their size."),
         {QStringLiteral("skipSmallerImages")},
         [] { return onOff("skipSmallerImages", true); }},
        {{QStringLiteral("no-skip-smaller")},
         {},
         QStringLiteral("Enlarge images smaller than the box."),
         {QStringLiteral("skipSmallerImages")}},
        {{QStringLiteral("fix-orientation")},
         {},
         QStringLiteral("Turn photos upright from their orientation tag."),
         {QStringLiteral("fixOrientation")},
         [] { return onOff("fixOrientation", true); }},
        {{QStringLiteral("no-fix-orientation")},
         {},
         QStringLiteral("Keep the stored pixel layout and the orientation tag."),
         {QStringLiteral("fixOrientation")}},
        {{QStringLiteral("f"), QStringLiteral("format")},
         QStringLiteral("FORMAT"),
         QStringLiteral("Output format: `jpeg`, `tiff`, `png`, `gif` or `bmp`."),
         {QStringLiteral("imageType")},
         [] { return formatName(settingDefault("imageType").toInt()); }},
        {{QStringLiteral("q"), QStringLiteral("quality")},
         QStringLiteral("QUALITY"),
         QStringLiteral("JPEG quality, 1 to 100."),
         {},
         [] { return QString::number(qRound(Settings::jpegQualityFromPercent(QVariant()) * 100)); }},
        {{QStringLiteral("tiff-bits")},
         QStringLiteral("BITS"),
         QStringLiteral("TIFF samples: `8`, `16` or `32` (32-bit float)."),
         {},
         [] { return tiffDefault(qrv::kTIFFBitsKey, {}); }},
        {{QStringLiteral("tiff-compression")},
         QStringLiteral("METHOD"),
         QStringLiteral("TIFF compression: `none`, `lzw` or `packbits`."),
         {},
         [] {
             // 1, 5 and 32773 are the TIFF compression tag values for none, LZW and PackBits.
             return tiffDefault(qrv::kTIFFCompressionKey, {{1, "none"}, {5, "lzw"}, {32773, "packbits"}});
         }},
        {{QStringLiteral("tiff-byte-order")},
         QStringLiteral("ORDER"),
         QStringLiteral("Byte order of 16- and 32-bit TIFF files: `little`, `big` or `default`."),
         {},
         [] {
             // Any other stored code prints as its number, as in tiffDefault.
             return tiffDefault(qrv::kTIFFByteOrderKey, {{0, "default"}, {8192, "little"}, {16384, "big"}});
         }},
        {{QStringLiteral("recursive")},
         QStringLiteral("N"),
         QStringLiteral("Search folders N levels deep; 0 searches only the folder itself."),
         {},
         [] { return QStringLiteral("0"); }},
        {{QStringLiteral("files-from")},
         QStringLiteral("FILE"),
         QStringLiteral("Also convert the files and folders named in FILE, one a line; `-` reads the names from "
                        "standard input."),
         {}},
        {{QStringLiteral("0"), QStringLiteral("null")},
         {},
         QStringLiteral("Names in the --files-from list end with a NUL character instead of a newline."),
         {}},
        {{QStringLiteral("name")},
         QStringLiteral("RULE"),
         QStringLiteral("Output names: `title` (`photo.jpg` from `photo.png`), `name` (`photo.png.jpg`) or "
                        "`template`."),
         {QStringLiteral("filenameRule")},
         [] {
             // The order must match the names listed in the --name help text.
             static const char* const kRules[] = {"title", "name", "template"};
             const int rule = settingDefault("filenameRule").toInt();
             // 2 gives "template". An out-of-range rule falls back to "name" rather than to the
             // first entry, as formatName does.
             return QLatin1String(rule >= 0 && rule < 3 ? kRules[rule] : "name");
         }},
        {{QStringLiteral("template")},
         QStringLiteral("PREFIX"),
         QStringLiteral("Template names PREFIX0, PREFIX1, …, zero-padded to the number of files; implies "
                        "`--name template`."),
         {QStringLiteral("fileTemplate"), QStringLiteral("filenameRule")},
         [] { return settingDefault("fileTemplate").toString(); }},
        {{QStringLiteral("on-duplicate")},
         QStringLiteral("ACTION"),
         QStringLiteral("When the output exists: `ask`, `skip`, `replace` or `keep-both` (writes `name (1).jpg`); "
                        "without a terminal the answer is `skip`."),
         {},
         [] { return QStringLiteral("ask"); }},
        {{QStringLiteral("dry-run")},
         {},
         QStringLiteral("Write nothing (no file, no folder): print where every file would go and what would happen "
                        "to each output that exists (`replace`, `skip`, `keep-both` with its new name, `ask`) or is "
                        "a source of the conversion, then a summary; with --json one `plan` event per file."),
         {}},
        {{QStringLiteral("j"), QStringLiteral("jobs")},
         QStringLiteral("N"),
         QStringLiteral("Convert N files at a time."),
         {},
         [] { return QStringLiteral("one per core"); }},
        {{QStringLiteral("y"), QStringLiteral("yes")},
         {},
         QStringLiteral("Create a missing output folder without asking."),
         {}},
        {{QStringLiteral("frame")},
         QStringLiteral("FILE"),
         QStringLiteral("Draw the photo frame of this `.frm` file or of a frame of that name (repeatable)."),
         {}},
        {{QStringLiteral("watermark")},
         QStringLiteral("FILE"),
         QStringLiteral("Draw the watermark of this `.wrk` file or of a watermark of that name (repeatable)."),
         {}},
        {{QStringLiteral("preset")},
         QStringLiteral("FILE"),
         QStringLiteral("Draw the actions of this `.acp` preset or of a preset of that name (repeatable)."),
         {}},
        {{QStringLiteral("last-actions")}, {}, QStringLiteral("Draw the action list the application used last."), {}},
        {{QStringLiteral("save-preset")},
         QStringLiteral("FILE.acp"),
         QStringLiteral("Store the frames, watermarks and presets given on this command line as one preset."),
         {}},
        {{QStringLiteral("json")},
         {},
         QStringLiteral("Print one JSON object per event (start, status, progress, summary), for scripts."),
         {}},
        {{QStringLiteral("quiet")}, {}, QStringLiteral("Print only failures."), {}},
        {{QStringLiteral("config")},
         QStringLiteral("FILE"),
         QStringLiteral("Use this preferences file instead of the user's "
                        "(`~/.config/QRVImageConverter/QRVImageConverter.conf`)."),
         {}},
        {{QStringLiteral("save")},
         {},
         QStringLiteral("Store the options given on this command line in the preferences."),
         {}},
    };
    // Returns a reference to the static list, which stays valid for the rest of the program.
    return options;
}

// fullText appends the default, so --help shows it for each option that has one.
QList<QCommandLineOption> parserOptions()
{
    QList<QCommandLineOption> list;
    for (const ConvertOption& o : convertOptions()) {
        QString text = fullText(o);
        // Backticks are Markdown only; plain help prints "(default: 1024x768)" rather than
        // "(default: `1024x768`)".
        text.remove(QLatin1Char('`'));
        // An empty value name makes a flag that takes no argument.
        list << QCommandLineOption(o.names, text, o.valueName);
    }
    return list;
}

// Uses the same texts as the parser view, keeping the backticks as Markdown code spans.
QString optionsMarkdownTable()
{
    QString table = QStringLiteral("| option | meaning |\n|---|---|\n");
    for (const ConvertOption& o : convertOptions()) {
        QString synopsis = optionSynopsis(o);
        // An unescaped pipe would split the cell; "P|PWxPH" becomes "P\|PWxPH".
        synopsis.replace(QLatin1Char('|'), QStringLiteral("\\|"));
        QString text = fullText(o);
        text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
        // The synopsis is wrapped in backticks, so "-f, --format FORMAT" renders as code.
        table += QStringLiteral("| `%1` | %2 |\n").arg(synopsis, text);
    }
    return table;
}

} // namespace qrvcli
