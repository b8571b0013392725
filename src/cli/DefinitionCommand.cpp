#include "cli/DefinitionCommand.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/DefinitionJson.h"
#include "cli/FrameSetJson.h"
#include "cli/TerminalAlertController.h"
#include "convert/DataFile.h"
#include "frames/FrameSetFile.h"
#include "frames/PhotoFrame.h"
#include "watermark/StorageEncoding.h"

using namespace qrv;

namespace qrvcli {

namespace {

void fail(const QString& message) { std::fprintf(stderr, "qrv-convert: %s\n", qPrintable(message)); }

const char* const kUsage =
    "Usage: qrv-convert definition show FILE\n"
    "       qrv-convert definition create FILE.json -o FILE.frm\n"
    "\n"
    "  show     print a definition file (a frame set, .frm) as JSON\n"
    "  create   write a definition file from its JSON form; images are given\n"
    "           as paths relative to the JSON file\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the file 'create' writes (replaced when it exists)\n"
    "  -h, --help          show this help\n";

// The kinds of definition files the command knows, by their JSON "kind",
// their extension and the bytes their files start with.
struct DefinitionKind {
    QString kind;
    QString extension;
    QByteArray magic;
};

const QList<DefinitionKind>& kinds()
{
    static const QList<DefinitionKind> list{
        {QStringLiteral("PhotoFrame"), PhotoFrame::extension(), QByteArray(kFrameSetMagic, kFrameSetMagicSize)},
    };
    return list;
}

int show(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        fail(QStringLiteral("'%1' is not a file").arg(path));
        return 1;
    }
    const std::optional<QByteArray> data = dataFromFile(path); // says why when it fails
    if (!data)
        return 1;
    if (data->startsWith(kinds().at(0).magic)) {
        PhotoFrame frame;
        if (!frame.fromData(*data)) {
            fail(QStringLiteral("'%1' is a damaged frame set file").arg(path));
            return 1;
        }
        QJsonObject object = photoFrameToJson(frame);
        // The format the file was written in (older files are read too).
        StorageReader header(data->mid(kFrameSetMagicSize, 4));
        object.insert(QStringLiteral("format"), header.readInt());
        const QByteArray json = orderedJson(object, photoFrameKeyOrder());
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    }
    fail(QStringLiteral("'%1' is not a definition file this program reads").arg(path));
    return 1;
}

int create(const QString& jsonPath, const QString& output)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read '%1': %2").arg(jsonPath, file.errorString()));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("'%1' is not valid JSON: %2 at byte %3")
                 .arg(jsonPath, parseError.errorString())
                 .arg(parseError.offset));
        return 1;
    }
    if (!doc.isObject()) {
        fail(QStringLiteral("'%1' must hold one JSON object").arg(jsonPath));
        return 1;
    }
    const QJsonObject object = doc.object();

    // The kind is named in the JSON, or follows from the output's extension.
    QString kind;
    if (object.contains(QStringLiteral("kind"))) {
        kind = object.value(QStringLiteral("kind")).toString();
        const bool known = std::any_of(kinds().begin(), kinds().end(),
                                       [&](const DefinitionKind& k) { return k.kind == kind; });
        if (!known) {
            fail(QStringLiteral("'%1': unknown kind %2 (known: PhotoFrame)")
                     .arg(jsonPath, QString::fromUtf8(QJsonDocument(QJsonArray{object.value(QStringLiteral("kind"))})
                                                          .toJson(QJsonDocument::Compact))));
            return 1;
        }
    } else {
        for (const DefinitionKind& k : kinds())
            if (QFileInfo(output).suffix() == k.extension)
                kind = k.kind;
        if (kind.isEmpty()) {
            fail(QStringLiteral("'%1' names no \"kind\" and the output's extension does not tell it").arg(jsonPath));
            return 1;
        }
    }

    JsonReadContext context;
    context.baseDir = QFileInfo(jsonPath).absoluteDir();
    auto frame = std::make_shared<PhotoFrame>();
    if (!photoFrameFromJson(object, &context, frame.get())) {
        fail(QStringLiteral("'%1': %2").arg(jsonPath, context.error));
        return 1;
    }
    return frame->saveToFile(output) ? 0 : 1; // a failed write has been reported
}

} // namespace

int runDefinition(const QStringList& arguments)
{
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The file to write."),
                 QStringLiteral("FILE")});
    p.addPositionalArgument(QStringLiteral("ACTION"), QStringLiteral("show or create"));
    if (!p.parse(arguments)) {
        fail(p.errorText());
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Read and write failures are told on the terminal; nothing is asked.
    auto alerts = std::make_shared<TerminalAlertController>();
    alerts->setInteractive(false);
    AlertController::setController(alerts);

    const QStringList positional = p.positionalArguments();
    const QString action = positional.value(0);
    if (action == QLatin1String("show")) {
        if (positional.size() != 2 || p.isSet(QStringLiteral("output"))) {
            fail(QStringLiteral("usage: qrv-convert definition show FILE"));
            return 2;
        }
        return show(positional.at(1));
    }
    if (action == QLatin1String("create")) {
        if (positional.size() != 2 || !p.isSet(QStringLiteral("output")) || p.value(QStringLiteral("output")).isEmpty()) {
            fail(QStringLiteral("usage: qrv-convert definition create FILE.json -o FILE.frm"));
            return 2;
        }
        return create(positional.at(1), p.value(QStringLiteral("output")));
    }
    if (action.isEmpty())
        fail(QStringLiteral("no action given"));
    else
        fail(QStringLiteral("unknown action '%1'").arg(action));
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace qrvcli
