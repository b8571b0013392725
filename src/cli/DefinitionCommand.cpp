/*
 * Implements the `definition` subcommand. runDefinition parses the arguments, installs a
 * non-interactive terminal alert controller and dispatches to show or create. show reads a file
 * and picks its kind by comparing the file's leading bytes with each entry of the kinds() table.
 * It prints that kind's JSON form with the stored format number added, and tries the older
 * property-list preset form last. create reads and parses size-bounded JSON, takes the kind from
 * its "kind" field or else from the output's extension, and passes the object to that kind's
 * create function. Exit codes are 0 on success, 1 for read, data or write failures and 2 for
 * argument misuse, which includes an output extension that does not fit the kind.
 */
#include "cli/DefinitionCommand.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>
#include <memory>

#include "cli/TerminalAlertController.h"
#include "convert/DataFile.h"
#include "frames/FrameSetFile.h"
#include "frames/FrameSetJson.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionList.h"
#include "watermark/DefinitionJson.h"
#include "watermark/PresetJson.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkFile.h"
#include "watermark/WatermarkJson.h"

using namespace qrv;

namespace qrvcli {

namespace {

// Every error goes to standard error with the program name in front. It returns nothing, so each
// caller chooses its own exit code.
void fail(const QString& message)
{
    std::fprintf(stderr, "qrv-convert: %s\n", qPrintable(message));
}

const char* const kUsage = "Usage: qrv-convert definition show FILE\n"
                           "       qrv-convert definition create FILE.json -o FILE\n"
                           "\n"
                           "  show     print a definition file (a frame set .frm, a watermark .wrk or a\n"
                           "           preset .acp) as JSON\n"
                           "  create   write a definition file from its JSON form; images are given\n"
                           "           as paths relative to the JSON file\n"
                           "\n"
                           "Options:\n"
                           "  -o, --output FILE   the file 'create' writes (replaced when it exists); its\n"
                           "                      extension must be that of the JSON's kind\n"
                           "  -h, --help          show this help\n";

// Prints a definition's JSON form on standard output.
void print(const QJsonObject& object, const QStringList& keyOrder)
{
    // Keys are written in the kind's keyOrder instead of Qt's alphabetical order. The bytes go out
    // unchanged through fwrite.
    const QByteArray json = orderedJson(object, keyOrder);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}

// The format number stored after a file's magic, as `T` (int or short).
template <typename T> T storedFormat(const QByteArray& data, int magicSize)
{
    // Reads exactly sizeof(T) bytes right after the magic. A 2-byte T uses the short reader and
    // anything else uses the int reader, so T must match the width that kind's header stores.
    StorageReader header(data.mid(magicSize, sizeof(T)));
    if constexpr (sizeof(T) == 2)
        return header.readShort();
    else
        return header.readInt();
}

int showFrame(const QString& path, const QByteArray& data)
{
    PhotoFrame frame;
    // A file that starts with the frame magic but does not decode is reported as damaged, with
    // exit 1.
    if (!frame.fromData(data)) {
        fail(QStringLiteral("'%1' is a damaged frame set file").arg(path));
        return 1;
    }
    QJsonObject object = photoFrameToJson(frame);
    // The format the file was written in (older files are read too).
    object.insert(QStringLiteral("format"), storedFormat<int32_t>(data, kFrameSetMagicSize));
    print(object, photoFrameKeyOrder());
    return 0;
}

int showWatermark(const QString& path, const QByteArray& data)
{
    WatermarkWrapper watermark;
    if (!watermark.fromData(data)) {
        fail(QStringLiteral("'%1' is a damaged watermark file").arg(path));
        return 1;
    }
    QJsonObject object = watermarkToJson(watermark);
    // The current layout's magic extends the older one's.
    const bool current = data.startsWith(QByteArray::fromRawData(kWatermarkMagic, kWatermarkMagicSize));
    object.insert(QStringLiteral("format"),
                  storedFormat<int16_t>(data, current ? kWatermarkMagicSize : kLegacyWatermarkMagicSize));
    print(object, watermarkKeyOrder());
    return 0;
}

int showPreset(const QString& path, const QByteArray& data)
{
    QList<std::shared_ptr<Action>> actions;
    // The preset is loaded again from the path, not from the bytes already in memory. Here data
    // serves only to read the format number.
    if (!loadPresents(path, actions)) {
        fail(QStringLiteral("'%1' is a damaged preset file, or none of its actions reads").arg(path));
        return 1;
    }
    QJsonObject object = presetToJson(actions);
    object.insert(QStringLiteral("format"), storedFormat<int32_t>(data, kPresetFileMagicSize));
    print(object, presetKeyOrder());
    return 0;
}

int createFrame(const QJsonObject& object, JsonReadContext* context, const QString& output)
{
    auto frame = std::make_shared<PhotoFrame>();
    // A false result means the JSON was unusable and context->error holds the reason. Returning -1
    // lets create() report that reason with the JSON path, kept apart from a write failure (1).
    if (!photoFrameFromJson(object, context, frame.get()))
        return -1;
    return frame->saveToFile(output) ? 0 : 1; // a failed write has been reported
}

int createWatermark(const QJsonObject& object, JsonReadContext* context, const QString& output)
{
    auto watermark = std::make_shared<WatermarkWrapper>();
    if (!watermarkFromJson(object, context, watermark.get()))
        return -1;
    return watermark->saveToFile(output) ? 0 : 1; // a failed write has been reported
}

int createPreset(const QJsonObject& object, JsonReadContext* context, const QString& output)
{
    QList<std::shared_ptr<Action>> actions;
    if (!presetFromJson(object, context, &actions))
        return -1;
    // This function reports a failed preset write itself and then returns 1.
    if (!savePresentsTo(actions, output)) {
        fail(QStringLiteral("cannot write '%1'").arg(output));
        return 1;
    }
    return 0;
}

// The kinds of definition files the command knows, by their JSON "kind",
// their extension and the bytes their files start with, with the functions
// that print and make them. `create` returns -1 when the JSON cannot be used
// (context->error says why).
struct DefinitionKind {
    // Compared exactly with the JSON's "kind" value, and listed in the unknown-kind message.
    QString kind;
    // Compared case-insensitively with the output file's suffix in create().
    QString extension;
    // Tested as a prefix of the file's bytes in show(), where the first entry that matches wins.
    QByteArray magic;
    int (*show)(const QString& path, const QByteArray& data);
    int (*create)(const QJsonObject& object, JsonReadContext* context, const QString& output);
};

const QList<DefinitionKind>& kinds()
{
    // Built once on first use and returned by reference, so the DefinitionKind pointers that
    // create() takes stay valid. Entry order decides which kind show() tries first.
    static const QList<DefinitionKind> list{
        {QStringLiteral("PhotoFrame"), PhotoFrame::extension(), QByteArray(kFrameSetMagic, kFrameSetMagicSize),
         showFrame, createFrame},
        // The older magic begins the current one ("QRVWaterMark20"), so it
        // finds both layouts.
        {QStringLiteral("WatermarkWrapper"), WatermarkWrapper::extension(),
         QByteArray(kLegacyWatermarkMagic, kLegacyWatermarkMagicSize), showWatermark, createWatermark},
        {QStringLiteral("Preset"), QStringLiteral("acp"), QByteArray(kPresetFileMagic, kPresetFileMagicSize),
         showPreset, createPreset},
    };
    return list;
}

QString knownKinds()
{
    // Joins the kind names in table order for the unknown-kind message, giving "PhotoFrame,
    // WatermarkWrapper, Preset".
    QStringList names;
    for (const DefinitionKind& k : kinds())
        names << k.kind;
    return names.join(QStringLiteral(", "));
}

int show(const QString& path)
{
    // Directories and missing paths are rejected before any read is tried.
    if (!QFileInfo(path).isFile()) {
        fail(QStringLiteral("'%1' is not a file").arg(path));
        return 1;
    }
    const std::optional<QByteArray> data = dataFromFile(path); // says why when it fails
    if (!data)
        return 1;
    // Warnings about values that do not decode name the file.
    const DefinitionReadScope scope(path);
    // The read scope above lasts until show returns. It covers both the magic-matched readers and
    // the legacy fallback below.
    for (const DefinitionKind& k : kinds()) {
        if (data->startsWith(k.magic))
            return k.show(path, *data);
    }
    // Older presets are property lists of references to definition files.
    QList<std::shared_ptr<Action>> actions;
    // Reached only when no magic matched. The legacy form stores no format number, so "format" is
    // written as JSON null.
    if (loadLegacyPresents(path, actions)) {
        QJsonObject object = presetToJson(actions);
        object.insert(QStringLiteral("format"), QJsonValue(QJsonValue::Null));
        print(object, presetKeyOrder());
        return 0;
    }
    // The bytes matched no magic and do not load as a legacy preset.
    fail(QStringLiteral("'%1' is not a definition file this program reads").arg(path));
    return 1;
}

int create(const QString& jsonPath, const QString& output)
{
    QString error;
    // The JSON is held to the same size cap as definition files, so an oversized input fails here
    // with the reader's message instead of being parsed.
    const std::optional<QByteArray> json = readBoundedFile(jsonPath, kMaxDefinitionFileSize, &error);
    if (!json) {
        fail(QStringLiteral("cannot read '%1': %2").arg(jsonPath, error));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &parseError);
    // The message gives Qt's description and the byte offset of the parse error.
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("'%1' is not valid JSON: %2 at byte %3")
                 .arg(jsonPath, parseError.errorString())
                 .arg(parseError.offset));
        return 1;
    }
    // A top-level array or scalar parses without error but cannot describe a definition.
    if (!doc.isObject()) {
        fail(QStringLiteral("'%1' must hold one JSON object").arg(jsonPath));
        return 1;
    }
    const QJsonObject object = doc.object();

    // The kind is named in the JSON, or follows from the output's extension.
    const QString suffix = QFileInfo(output).suffix();
    const DefinitionKind* kind = nullptr;
    // An explicit kind takes priority, and the output's extension must then match it.
    if (object.contains(QStringLiteral("kind"))) {
        const QString name = object.value(QStringLiteral("kind")).toString();
        // The match is exact and case-sensitive. A "kind" that is not a string converts to an
        // empty string and matches nothing.
        for (const DefinitionKind& k : kinds())
            if (k.kind == name)
                kind = &k;
        if (!kind) {
            // The bad value is shown by serialising a one-element array, so the message holds it
            // bracketed and quoted, for example ["Frame"], and a number or object appears as
            // written.
            fail(QStringLiteral("'%1': unknown kind %2 (known: %3)")
                     .arg(jsonPath,
                          QString::fromUtf8(QJsonDocument(QJsonArray{object.value(QStringLiteral("kind"))})
                                                .toJson(QJsonDocument::Compact)),
                          knownKinds()));
            return 1;
        }
        // A file under another kind's extension would not be found or read
        // as what it is.
        if (suffix.compare(kind->extension, Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("a %1 is written to a .%2 file, not '%3'").arg(kind->kind, kind->extension, output));
            // Exit 2, as for other argument misuse, because the -o value is what is wrong.
            return 2;
        }
    } else {
        // With no "kind" field, the output suffix picks the kind case-insensitively. Each match
        // overwrites kind, so if two entries shared an extension the later one would be used.
        for (const DefinitionKind& k : kinds())
            if (suffix.compare(k.extension, Qt::CaseInsensitive) == 0)
                kind = &k;
        if (!kind) {
            fail(QStringLiteral("'%1' names no \"kind\" and the output's extension does not tell it").arg(jsonPath));
            return 1;
        }
    }

    JsonReadContext context;
    // Relative image paths in the JSON resolve against the JSON file's own directory, not the
    // current directory.
    context.baseDir = QFileInfo(jsonPath).absoluteDir();
    const int code = kind->create(object, &context, output);
    // A negative code means the JSON was rejected, and context.error names the offending field
    // path. A positive code is a write failure that has already been reported.
    if (code < 0) {
        fail(QStringLiteral("'%1': %2").arg(jsonPath, context.error));
        return 1;
    }
    return code;
}

} // namespace

// QCommandLineParser::parse skips the first element of arguments as the program name, so the
// positional arguments begin with the action.
int runDefinition(const QStringList& arguments)
{
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                 QStringLiteral("The file to write."),
                 QStringLiteral("FILE")});
    p.addPositionalArgument(QStringLiteral("ACTION"), QStringLiteral("show or create"));
    // An unknown option or a missing option value is treated as argument misuse, with exit 2.
    if (!p.parse(arguments)) {
        fail(p.errorText());
        return 2;
    }
    // Help prints the hand-written kUsage, not the parser's generated help.
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Read and write failures are told on the terminal; nothing is asked.
    auto alerts = std::make_shared<TerminalAlertController>();
    alerts->setInteractive(false);
    // Installed before either action runs, so alerts raised while reading or writing reach this
    // controller.
    AlertController::setController(alerts);

    const QStringList positional = p.positionalArguments();
    const QString action = positional.value(0);
    if (action == QLatin1String("show")) {
        // show takes exactly the action and one file. Giving -o is an error here rather than being
        // ignored.
        if (positional.size() != 2 || p.isSet(QStringLiteral("output"))) {
            fail(QStringLiteral("usage: qrv-convert definition show FILE"));
            return 2;
        }
        return show(positional.at(1));
    }
    if (action == QLatin1String("create")) {
        // create needs the JSON path plus a non-empty -o value, so `-o ''` is refused.
        if (positional.size() != 2 || !p.isSet(QStringLiteral("output")) ||
            p.value(QStringLiteral("output")).isEmpty()) {
            fail(QStringLiteral("usage: qrv-convert definition create FILE.json -o FILE"));
            return 2;
        }
        return create(positional.at(1), p.value(QStringLiteral("output")));
    }
    // An empty action means no positional argument was given. In both cases the usage text follows
    // on standard error, with exit 2.
    if (action.isEmpty())
        fail(QStringLiteral("no action given"));
    else
        fail(QStringLiteral("unknown action '%1'").arg(action));
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace qrvcli
