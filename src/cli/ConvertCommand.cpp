/*
 * Runs the convert subcommand. It validates options into the shared Settings, sorts command-line
 * inputs and an optional name list into files and problems, then either prints a dry-run plan or
 * drives a Converter inside a local event loop until its operation ends. Settings sit on the
 * preferences file directly only with --save; otherwise the file store is wrapped in an overlay.
 * Decoration actions are read from the raw argument list in the order given, so they are drawn in
 * that order. Ctrl-C reaches the loop through a pipe watched by a socket notifier, which asks the
 * converter to cancel.
 */
#include "cli/ConvertCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/ConvertOptions.h"
#include "cli/ProgressReporter.h"
#include "cli/TerminalAlertController.h"
#include "convert/ConversionPlan.h"
#include "convert/Converter.h"
#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "imaging/FileTypes.h"
#include "library/ImportWalk.h"
#include "platform/AppPaths.h"
#include "platform/MakeFolder.h"
#include "platform/PreferencesStore.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"

using namespace qrv;

namespace qrvcli {

namespace {

void fail(const QString& message)
{
    // Every message goes to standard error with the program's prefix, so standard output carries
    // only progress, plan lines and JSON.
    std::fprintf(stderr, "qrv-convert: %s\n", qPrintable(message));
}

bool parseSize(const QString& text, int* w, int* h)
{
    // One to six digits on each side of an x or X, with spaces allowed around them; for example '
    // 1024 x 768 ' gives w=1024 and h=768.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,6})\\s*[xX]\\s*(\\d{1,6})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *w = m.captured(1).toInt();
    *h = m.captured(2).toInt();
    // A zero side such as 0x768 matches the pattern but is refused here, although w and h have
    // already been written.
    return *w > 0 && *h > 0;
}

bool parsePercent(const QString& text, float* pw, float* ph)
{
    // Two decimal numbers joined by x or X, such as 50x25 or .5X2.
    static const QRegularExpression pair(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*[xX]\\s*([0-9]*\\.?[0-9]+)\\s*$"));
    // One number with an optional percent sign, such as 50 or 50%, used for both sides.
    static const QRegularExpression single(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*%?\\s*$"));
    // The pair is tried first: '50x25' gives pw=50 and ph=25, while '50%' falls through to the
    // single pattern and gives 50 for both.
    if (const auto m = pair.match(text); m.hasMatch()) {
        *pw = m.captured(1).toFloat();
        *ph = m.captured(2).toFloat();
    } else if (const auto s = single.match(text); s.hasMatch()) {
        *pw = *ph = s.captured(1).toFloat();
    } else {
        return false;
    }
    // Each side must be above 0 and at most 10000, so '0' or '20000' fail even though they match.
    return *pw > 0 && *ph > 0 && *pw <= 10000 && *ph <= 10000;
}

// Maps a format name, in any case, to the image type index: jpeg or jpg 0, tiff or tif 1, png 2,
// gif 3, bmp 4, and anything else -1, which applyOptions reports.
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
    // Both options choose the resize method, so giving both is refused before either value is
    // parsed.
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
        // Method 0 is the one --size selects: a fixed width and height in pixels.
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
        // Method 1 is the one --percent selects, with the two percentages from parsePercent.
        s.setResizeMethod(1);
        s.setPercentWidth(pw);
        s.setPercentHeight(ph);
    }
    // When both forms of a switch are given, the one checked later wins whatever their order on
    // the command line: --keep-aspect over --no-keep-aspect, --no-skip-smaller over
    // --skip-smaller, and --fix-orientation over --no-fix-orientation.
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
        // The value is parsed as a float, so 85.5 is accepted; 0, 101 and 'high' fail.
        const float q = p.value(QStringLiteral("quality")).toFloat(&ok);
        if (!ok || q < 1 || q > 100) {
            fail(QStringLiteral("--quality expects a number from 1 to 100"));
            return false;
        }
        s.setJPEGQualityPercent(q);
    }
    // The stored TIFF options are filled with any default keys they lack, so writing them back
    // after one TIFF option keeps every other key at its stored or default value.
    QVariantMap tiff = s.TIFFOptions();
    for (const auto& [key, value] : Settings::defaultTIFFOptions().toStdMap()) {
        if (!tiff.contains(key))
            tiff.insert(key, value);
    }
    // The TIFF options are written back only when one of the three TIFF options was given, so
    // untouched preferences stay as they were.
    bool tiffChanged = false;
    if (p.isSet(QStringLiteral("tiff-bits"))) {
        // toInt gives 0 for text that is not a number, and 0 then fails the 8, 16 or 32 check.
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
        // 1, 5 and 32773 are the TIFF standard's compression codes for none, LZW and PackBits.
        const int code = c == QLatin1String("none")       ? 1
                         : c == QLatin1String("lzw")      ? 5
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
        // Each word becomes the code stored under the byte-order key; 'default' stores 0.
        const int code = o == QLatin1String("little")    ? 8192
                         : o == QLatin1String("big")     ? 16384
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
    if (p.isSet(QStringLiteral("name"))) {
        const QString n = p.value(QStringLiteral("name")).toLower();
        // Rule 2 is the template rule that --template sets and that the run checks later through
        // filenameRule().
        const int rule = n == QLatin1String("title")      ? 0
                         : n == QLatin1String("name")     ? 1
                         : n == QLatin1String("template") ? 2
                                                          : -1;
        if (rule < 0) {
            fail(QStringLiteral("--name expects title, name or template"));
            return false;
        }
        s.setFilenameRule(rule);
    }
    if (p.isSet(QStringLiteral("template"))) {
        const QString prefix = p.value(QStringLiteral("template"));
        // The template is checked before it is stored, so a prefix that cannot name files leaves
        // the settings unchanged; the message shows it with control characters escaped.
        if (const QString problem = fileTemplateProblem(prefix); !problem.isEmpty()) {
            fail(QStringLiteral("--template '%1' cannot name files: %2").arg(escapeControls(prefix), problem));
            return false;
        }
        s.setFileTemplate(prefix);
        // --template on its own switches to the template rule; an explicit --name keeps the rule
        // it chose.
        if (!p.isSet(QStringLiteral("name")))
            s.setFilenameRule(2);
    }
    if (p.isSet(QStringLiteral("output"))) {
        QString folder = p.value(QStringLiteral("output"));
        // A folder that begins with the original-path template is kept as given; any other folder
        // is made absolute against the current folder and cleaned, so 'out/../jpg' run from /tmp
        // becomes /tmp/jpg.
        if (!folder.startsWith(originalPathTemplate()))
            folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
        s.setOutputPath(folder);
    }
    return true;
}

// Ctrl-C asks the job to cancel: the signal handler only writes to a pipe,
// which the main loop watches.
int g_interruptPipe[2] = {-1, -1};

// Runs as a signal handler, so it only writes one byte with write(2), which is async-signal-safe;
// the pipe's read end then wakes the main loop.
extern "C" void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_interruptPipe[1], &byte, 1);
    // A second Ctrl-C ends the program at once (files are written whole or not at all).
    ::signal(SIGINT, SIG_DFL);
}

void installInterruptHandler()
{
    // If no pipe can be made, no handler is installed and Ctrl-C keeps its default effect of
    // ending the program.
    if (::pipe(g_interruptPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a prompt waiting for input is interrupted too
    ::sigaction(SIGINT, &sa, nullptr);
}

// The decoration options in the order they were given: actions are drawn in
// that order, whatever their kind.
QList<QPair<QString, QString>> orderedActionOptions(const QStringList& args)
{
    // Each kind is recognised as both '--kind VALUE' and '--kind=VALUE'; --last-actions takes no
    // value.
    static const QStringList kinds{QStringLiteral("frame"), QStringLiteral("watermark"), QStringLiteral("preset")};
    QList<QPair<QString, QString>> result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Arguments after '--' are input names, not options, so the scan stops there.
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--last-actions"))
            result.append({QStringLiteral("last-actions"), QString()});
        for (const QString& kind : kinds) {
            const QString option = QStringLiteral("--") + kind;
            // ++i uses up the value, so it is never read as an option itself: '--frame
            // --watermark' records a frame named '--watermark'. A trailing '--frame' with no value
            // records nothing.
            if (a == option && i + 1 < args.size())
                result.append({kind, args.at(++i)});
            else if (a.startsWith(option + QLatin1Char('=')))
                result.append({kind, a.mid(option.size() + 1)});
        }
    }
    return result;
}

// A definition named on the command line: a file path, or the name of one of
// the user's definitions or of the bundled defaults ("Gallery Print").
QString resolveDefinition(const QString& given, const QString& folder, const QString& extension)
{
    // A path to an existing file is used before any name lookup.
    if (QFileInfo(given).isFile())
        return given;
    QString name = given;
    // The extension is added only when the name lacks it, compared in any case; 'Gallery Print'
    // gets a dot and the extension, while a name already ending in it is kept.
    if (QFileInfo(name).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + extension;
    // The user's own definition of that name is looked for first, then the bundled default.
    const QStringList candidates{Converter::MyAppSupportDirectory() + QLatin1Char('/') + folder + QLatin1Char('/') +
                                     name,
                                 AppPaths::resource(QStringLiteral("defaults/") + name)};
    for (const QString& c : candidates) {
        // Names containing a slash are never looked up, so a missing path like 'a/b' comes back
        // unchanged.
        if (!name.contains(QLatin1Char('/')) && QFileInfo::exists(c))
            return c;
    }
    // An unresolved name comes back exactly as given, so the load error quotes what the user
    // typed.
    return given;
}

// Appends each decoration option's actions in command-line order. The first unreadable file
// returns false after its message, and the actions loaded before it stay in the list.
bool loadActions(const QStringList& args, Settings& settings, QList<std::shared_ptr<Action>>* actions)
{
    for (auto [kind, path] : orderedActionOptions(args)) {
        if (kind == QLatin1String("frame"))
            path = resolveDefinition(path, QStringLiteral("frames"), PhotoFrame::extension());
        else if (kind == QLatin1String("watermark"))
            path = resolveDefinition(path, QStringLiteral("watermarks"), WatermarkWrapper::extension());
        else if (kind == QLatin1String("preset"))
            path = resolveDefinition(path, QString(), QStringLiteral("acp"));
        if (kind == QLatin1String("frame")) {
            std::shared_ptr<PhotoFrame> frame = PhotoFrame::photoFrameFromFile(path);
            if (!frame) {
                fail(QStringLiteral("'%1' is not a readable frame file").arg(path));
                return false;
            }
            actions->append(frame);
        } else if (kind == QLatin1String("watermark")) {
            std::shared_ptr<WatermarkWrapper> watermark = WatermarkWrapper::watermarkFromFile(path);
            if (!watermark) {
                fail(QStringLiteral("'%1' is not a readable watermark file").arg(path));
                return false;
            }
            actions->append(watermark);
        } else if (kind == QLatin1String("preset")) {
            QList<std::shared_ptr<Action>> preset;
            // A preset inserts all of its actions at this point in the order.
            if (!loadPresents(path, preset)) {
                fail(QStringLiteral("'%1' is not a readable preset file").arg(path));
                return false;
            }
            *actions += preset;
        } else if (kind == QLatin1String("last-actions")) {
            QList<std::shared_ptr<Action>> last;
            static bool told = false; // the list may be loaded twice (a preset and the job)
            // A missing remembered list is only a warning: the run goes on without those actions,
            // and the message appears at most once per process.
            if (!loadActionsPreferences(last, settings) && !told) {
                fail(QStringLiteral("--last-actions: no action list is remembered, so none is drawn"));
                told = true;
            }
            *actions += last;
        }
    }
    return true;
}

// Reads the names of a --files-from list: one a line (or NUL-separated),
// empty entries ignored; "-" is standard input. Relative names are taken
// from the current folder, like names on the command line.
std::optional<QStringList> readNameList(const QString& source, bool nulSeparated, QString* error)
{
    QFile file;
    bool opened = false;
    // '-' opens standard input through the same QFile, so the list can be piped in.
    if (source == QLatin1String("-"))
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(source);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error = QStringLiteral("cannot read '%1': %2").arg(escapeControls(source), file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // An error while reading after a successful open is reported the same way as a failed open.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read '%1': %2").arg(escapeControls(source), file.errorString());
        return std::nullopt;
    }
    QStringList names;
    // With -0 only NUL separates names, so names containing newlines survive.
    const char separator = nulSeparated ? '\0' : '\n';
    for (QByteArray entry : bytes.split(separator)) {
        // Lists written on other systems may end lines with CR LF.
        if (!nulSeparated && entry.endsWith('\r'))
            entry.chop(1);
        // Empty entries, from blank lines or the final separator, are dropped: 'a\0\0b\0' gives a
        // and b. Each name's bytes are decoded with QFile::decodeName.
        if (!entry.isEmpty())
            names << QFile::decodeName(entry);
    }
    return names;
}

// An input that will not be converted, with its FileStatus value and the text shown for it in the
// plan or the report.
struct InputProblem {
    QString path;
    int status;
    QString reason;
};

// Turns the inputs into the job's files: folders (and links to folders) are
// walked, regular files taken, anything else (FIFOs, devices, sockets) set
// aside at once with its reason: opening a FIFO would wait for a writer for
// ever.
struct InputCollector {
    // A depth of 0 turns searching subfolders off; any other depth becomes the walk's level limit.
    explicit InputCollector(int depth)
    {
        walk.searchSubFolders = depth > 0;
        walk.levelLimit = depth;
        // Folders the walk cannot read are recorded as failed problems instead of stopping the
        // walk. The lambda captures this, so a copy of the collector would still report into the
        // original.
        walk.unreadable = [this](const QString& folder, const QString& reason) {
            problems.append({folder, FileStatusFailed, QStringLiteral("cannot read the folder: ") + reason});
        };
    }

    // A file named directly is converted whatever its name. A listed name
    // that is missing fails alone instead of refusing a run over millions
    // of names (names on the command line were checked before).
    void add(const QString& input)
    {
        // stat follows links, so a link to a folder is walked, a link to a file is taken, and a
        // dangling link fails with the stat error text.
        const QString absolute = QFileInfo(input).absoluteFilePath();
        struct stat st = {};
        if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
            problems.append({absolute, FileStatusFailed,
                             QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(errno))});
            return;
        }
        // A regular file named directly is kept even without an image file name.
        if (S_ISREG(st.st_mode)) {
            files << absolute;
            return;
        }
        // FIFOs, devices and sockets are set aside without ever being opened.
        if (!S_ISDIR(st.st_mode)) {
            problems.append({absolute, FileStatusSkipped, QStringLiteral("not a regular file")});
            return;
        }
        // From folders only the files that look like images are taken.
        for (const QString& f : walkImportPaths({absolute}, walk)) {
            if (!hasImageFileName(f))
                continue;
            const QFileInfo info(f);
            // isFile follows links. Entries that exist but are neither files nor folders are
            // skipped with a reason, while vanished entries and folders are dropped silently.
            if (info.isFile())
                files << f;
            else if (info.exists() && !info.isDir())
                problems.append({f, FileStatusSkipped, QStringLiteral("not a regular file")});
        }
    }

    ImportWalkOptions walk;
    QStringList files;
    QList<InputProblem> problems;
};

// What a collided target's line says after the paths.
QString collisionNote(const PlannedFile& f)
{
    using Action = JobTargets::Claim::Action;
    const QString target = escapeControls(f.target);
    // Free needs no note. The other states explain why the target is in the way, and only Exists
    // depends on the planned action.
    switch (f.collision) {
    case JobTargets::State::Free:
        return {};
    case JobTargets::State::Source:
        return QStringLiteral("the existing file is a source of this conversion");
    case JobTargets::State::TakenByJob:
        return QStringLiteral("%1 is taken by an earlier file of this conversion").arg(target);
    case JobTargets::State::Exists:
        break;
    }
    // Ask means the answer comes from the duplicate question asked while converting.
    if (f.action == Action::Ask)
        return QStringLiteral("exists; Replace, Skip or Keep Both is asked when converting");
    // Keep Both names the existing target because the line's arrow already shows the different
    // output; other actions only say that it exists.
    return f.action == Action::KeepBoth ? QStringLiteral("%1 exists").arg(target) : QStringLiteral("exists");
}

QString collisionName(JobTargets::State state)
{
    // The words used in the collision field of the JSON plan events.
    switch (state) {
    case JobTargets::State::Free:
        return QStringLiteral("none");
    case JobTargets::State::Exists:
        return QStringLiteral("exists");
    case JobTargets::State::Source:
        return QStringLiteral("source");
    case JobTargets::State::TakenByJob:
        return QStringLiteral("job");
    }
    return {};
}

// --dry-run: the plan of the job, printed; nothing is written.
int printDryRun(const QStringList& files, const QList<InputProblem>& problems, const Settings& settings,
                DuplicatePolicy policy, ProgressReporter::Mode mode)
{
    using Action = JobTargets::Claim::Action;
    // The plan is computed from the collected files with the caller's duplicate policy; no file or
    // folder is created.
    const ConversionPlan plan = planConversion(files, settings, policy);
    const bool json = mode == ProgressReporter::Mode::Json;
    // In quiet mode neither problems nor plan lines are printed, only the summary line at the end.
    const bool lines = mode == ProgressReporter::Mode::Normal;
    if (json)
        ProgressReporter::printJson({{QStringLiteral("event"), QStringLiteral("start")},
                                     {QStringLiteral("total"), int(files.size())},
                                     {QStringLiteral("dryRun"), true}});
    // Input problems come before the plan, labelled skip or fail by their status.
    for (const InputProblem& p : problems) {
        if (json) {
            ProgressReporter::printJson({{QStringLiteral("event"), QStringLiteral("status")},
                                         {QStringLiteral("file"), p.path},
                                         {QStringLiteral("status"), p.status},
                                         {QStringLiteral("reason"), p.reason}});
        } else if (lines) {
            // %-10s pads the word to ten columns so the paths line up.
            std::printf("%-10s %s (%s)\n", p.status == FileStatusSkipped ? "skip" : "fail",
                        qPrintable(escapeControls(p.path)), qPrintable(p.reason));
        }
    }
    for (int i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& f = plan.files.at(i);
        if (json) {
            ProgressReporter::printJson({{QStringLiteral("event"), QStringLiteral("plan")},
                                         {QStringLiteral("index"), i},
                                         {QStringLiteral("file"), f.source},
                                         {QStringLiteral("target"), f.target},
                                         {QStringLiteral("output"), f.output},
                                         {QStringLiteral("action"), actionName(f.action)},
                                         {QStringLiteral("collision"), collisionName(f.collision)}});
        } else if (lines) {
            // In text, Keep Both is written as two words; JSON uses actionName unchanged. The arg
            // width of -10 left-aligns the word in ten columns.
            const QString word = f.action == Action::KeepBoth ? QStringLiteral("keep both") : actionName(f.action);
            QString line =
                QStringLiteral("%1 %2 -> %3").arg(word, -10).arg(escapeControls(f.source), escapeControls(f.output));
            if (const QString note = collisionNote(f); !note.isEmpty())
                line += QStringLiteral(" (%1)").arg(note);
            std::printf("%s\n", qPrintable(line));
        }
    }
    if (lines) {
        for (const QString& folder : plan.missingFolders)
            std::printf("%-10s %s\n", "new folder", qPrintable(escapeControls(folder)));
    }
    const QString summary = planSummary(plan);
    if (json) {
        // failed counts every input problem, including those that were only skipped.
        ProgressReporter::printJson({{QStringLiteral("event"), QStringLiteral("summary")},
                                     {QStringLiteral("dryRun"), true},
                                     {QStringLiteral("files"), int(plan.files.size())},
                                     {QStringLiteral("write"), plan.count(Action::Write)},
                                     {QStringLiteral("replace"), plan.count(Action::Replace)},
                                     {QStringLiteral("keepBoth"), plan.count(Action::KeepBoth)},
                                     {QStringLiteral("skip"), plan.count(Action::Skip)},
                                     {QStringLiteral("ask"), plan.count(Action::Ask)},
                                     {QStringLiteral("existing"), plan.existingCount()},
                                     {QStringLiteral("sharedNames"), plan.sharedNameCount()},
                                     {QStringLiteral("newFolders"), plan.missingFolders},
                                     {QStringLiteral("failed"), int(problems.size())},
                                     {QStringLiteral("text"), summary}});
    } else {
        std::printf("%s (dry run: nothing written)\n", qPrintable(escapeControls(summary)));
    }
    std::fflush(stdout);
    // A dry run exits 0 even when some inputs had problems.
    return 0;
}

} // namespace

// Returns 0 on success or when only options or a preset were stored, 2 for an unusable option or
// input, 1 when preferences or a preset could not be written or a file failed, and 130 after a
// cancel.
int runConvert(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Converts images: turns them upright, resizes them and writes them in another format "
                       "with their metadata."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Image files and folders to convert."),
                            QStringLiteral("INPUT..."));
    p.addOptions(parserOptions());
    QStringList args = arguments;
    // parse, unlike process, does not end the program, so errors come back here as exit code 2.
    if (!p.parse(args)) {
        fail(p.errorText());
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        // The usage line is rewritten to include the subcommand.
        std::fputs(qPrintable(p.helpText().replace(QStringLiteral("qrv-convert [options]"),
                                                   QStringLiteral("qrv-convert convert [options]"))),
                   stdout);
        return 0;
    }

    const bool dryRun = p.isSet(QStringLiteral("dry-run"));
    // Both writers are checked before anything else, so a refused dry run writes neither
    // preferences nor a preset.
    for (const char* writer : {"save", "save-preset"}) {
        if (dryRun && p.isSet(QLatin1String(writer))) {
            fail(QStringLiteral("--dry-run writes nothing, so it cannot be used with --%1").arg(QLatin1String(writer)));
            return 2;
        }
    }

    // A path that does not exist yet passes the check below because stat fails; the store is
    // created there later.
    const QString configPath =
        p.isSet(QStringLiteral("config")) ? p.value(QStringLiteral("config")) : FilePreferencesStore::defaultPath();
    // QSettings would read a folder as an empty file and block on a FIFO;
    // only a regular file (or none yet) can hold preferences.
    if (struct stat st = {}; ::stat(QFile::encodeName(configPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fail(QStringLiteral("'%1' is not a regular file and cannot hold preferences").arg(escapeControls(configPath)));
        return 2;
    }
    auto fileStore = std::make_shared<FilePreferencesStore>(configPath);
    std::shared_ptr<PreferencesStore> store = fileStore;
    // Only with --save do the settings sit directly on the file store, which is synced right after
    // the options are applied.
    if (!p.isSet(QStringLiteral("save")))
        store = std::make_shared<OverlayPreferencesStore>(store);
    Settings::setSharedStore(store);
    Settings& settings = Settings::settings();
    if (!applyOptions(p, settings))
        return 2;
    if (p.isSet(QStringLiteral("save"))) {
        // sync writes the file now, so a write error ends the run with 1 before any conversion
        // starts.
        fileStore->sync();
        if (const QString error = fileStore->writeError(); !error.isEmpty()) {
            fail(QStringLiteral("cannot save the preferences in '%1': %2").arg(escapeControls(configPath), error));
            return 1;
        }
    }

    std::optional<QStringList> listed;
    if (p.isSet(QStringLiteral("files-from"))) {
        QString error;
        listed = readNameList(p.value(QStringLiteral("files-from")), p.isSet(QStringLiteral("null")), &error);
        if (!listed) {
            fail(QStringLiteral("--files-from: %1").arg(error));
            return 2;
        }
    } else if (p.isSet(QStringLiteral("null"))) {
        fail(QStringLiteral("-0 describes the list of --files-from, which is not given"));
        return 2;
    }

    const QStringList inputs = p.positionalArguments();
    // --save-preset loads the actions itself, writes them, and ends with 0 when there is nothing
    // to convert; otherwise the conversion below loads them again.
    if (p.isSet(QStringLiteral("save-preset"))) {
        QList<std::shared_ptr<Action>> actions;
        if (!loadActions(arguments, settings, &actions))
            return 2;
        QString target = p.value(QStringLiteral("save-preset"));
        // .acp is added unless the name already ends with it in any case, so 'mine' becomes
        // 'mine.acp'.
        if (!target.endsWith(QLatin1String(".acp"), Qt::CaseInsensitive))
            target += QStringLiteral(".acp");
        if (!savePresentsTo(actions, target)) {
            fail(QStringLiteral("cannot write the preset '%1'").arg(target));
            return 1;
        }
        if (inputs.isEmpty() && !listed)
            return 0;
    }
    // An empty --files-from list still counts as input, so the run goes on with no files instead
    // of stopping here.
    if (inputs.isEmpty() && !listed) {
        if (p.isSet(QStringLiteral("save")))
            return 0; // only storing options
        fail(QStringLiteral("no input files (see 'qrv-convert convert --help')"));
        return 2;
    }
    for (const QString& input : inputs) {
        // Only names given on the command line must exist; a listed name that is missing fails
        // alone in InputCollector.
        if (!QFileInfo::exists(input)) {
            fail(QStringLiteral("'%1' does not exist").arg(escapeControls(input)));
            return 2;
        }
    }
    int depth = 0;
    if (p.isSet(QStringLiteral("recursive"))) {
        bool ok = false;
        depth = p.value(QStringLiteral("recursive")).toInt(&ok);
        // --recursive 0 is accepted and keeps the walk from descending; negative or non-numeric
        // values are refused.
        if (!ok || depth < 0) {
            fail(QStringLiteral("--recursive expects a number of folder levels (0 or more)"));
            return 2;
        }
    }
    std::optional<int> duplicateAnswer;
    if (p.isSet(QStringLiteral("on-duplicate"))) {
        const QString d = p.value(QStringLiteral("on-duplicate")).toLower();
        // skip maps to the alternate return, replace to the default return, and keep-both to the
        // other return; 'ask' sets no answer, so the question is put.
        if (d == QLatin1String("skip"))
            duplicateAnswer = AlertController::kAlternateReturn;
        else if (d == QLatin1String("replace"))
            duplicateAnswer = AlertController::kDefaultReturn;
        else if (d == QLatin1String("keep-both"))
            duplicateAnswer = AlertController::kOtherReturn;
        else if (d != QLatin1String("ask")) {
            fail(QStringLiteral("--on-duplicate expects ask, skip, replace or keep-both"));
            return 2;
        }
    }
    // Settings that would fail every file refuse the run instead, whichever
    // source they came from (the options or the preferences file).
    if (const QString problem = settings.sizeProblem(); !problem.isEmpty()) {
        fail(QStringLiteral("the size to convert to cannot be used: %1; give --size or --percent").arg(problem));
        return 2;
    }
    // This also checks a template that comes from the preferences file when --template was not
    // given.
    if (settings.filenameRule() == 2) {
        if (const QString problem = fileTemplateProblem(settings.fileTemplate()); !problem.isEmpty()) {
            fail(QStringLiteral("the name template '%1' cannot name files: %2; give --template")
                     .arg(escapeControls(settings.fileTemplate()), problem));
            return 2;
        }
    }
    int jobs = 0; // one per core
    if (p.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = p.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1) {
            fail(QStringLiteral("--jobs expects a number of files to convert at a time (1 or more)"));
            return 2;
        }
    }
    ProgressReporter::Mode mode = ProgressReporter::Mode::Normal;
    // --json wins over --quiet when both are given.
    if (p.isSet(QStringLiteral("json")))
        mode = ProgressReporter::Mode::Json;
    else if (p.isSet(QStringLiteral("quiet")))
        mode = ProgressReporter::Mode::Quiet;

    auto alerts = std::make_shared<TerminalAlertController>(&settings.defaults());
    alerts->setDuplicateAnswer(duplicateAnswer);
    alerts->setAssumeYes(p.isSet(QStringLiteral("yes")));
    if (mode == ProgressReporter::Mode::Json)
        alerts->setInteractive(false); // the output is for a program, not a person
    if (p.value(QStringLiteral("files-from")) == QLatin1String("-"))
        alerts->setInteractive(false); // standard input held the names: no answers can follow
    AlertController::setController(alerts);

    // Command-line inputs are collected before listed names, so their files come first in the job.
    InputCollector collect(depth);
    for (const QString& input : inputs)
        collect.add(input);
    if (listed) {
        for (const QString& name : std::as_const(*listed))
            collect.add(name);
    }

    if (dryRun) {
        // Decorations change pixels, not names: they are not loaded, as
        // finding them may create the user's definition folders.
        if (!isUsableOutputFolderSetting(settings.outputPath())) {
            fail(QStringLiteral("Invalid path for output, please check and choose a valid directory."));
            return 2;
        }
        // The answer the job would give: the option's, a question on a
        // terminal, else the safe one.
        DuplicatePolicy policy = alerts->interactive() ? DuplicatePolicy::Ask : DuplicatePolicy::Skip;
        // An answer from --on-duplicate overrides the default; keep-both, for example, gives
        // kOtherReturn and so KeepBoth.
        if (duplicateAnswer)
            policy = *duplicateAnswer == AlertController::kDefaultReturn ? DuplicatePolicy::Replace
                     : *duplicateAnswer == AlertController::kOtherReturn ? DuplicatePolicy::KeepBoth
                                                                         : DuplicatePolicy::Skip;
        return printDryRun(collect.files, collect.problems, settings, policy, mode);
    }

    // Files are added and actions loaded before PrepareConvertInWindow, and all of this happens
    // before BeginConvertInWindow.
    Converter converter(settings);
    converter.setJobs(jobs);
    for (const QString& f : std::as_const(collect.files))
        converter.addFile(f);
    // The actions are appended straight to the converter's own list, in command-line order.
    if (!loadActions(arguments, settings, &converter.actions()))
        return 2;
    // A refused folder has said why through the alert controller: one message.
    if (!converter.PrepareConvertInWindow())
        return 2;

    // Input problems are reported through the reporter, so they appear in its output with the
    // job's files.
    ProgressReporter reporter(converter, mode);
    for (const InputProblem& problem : std::as_const(collect.problems))
        reporter.reportInput(problem.path, problem.status, problem.reason);
    // The progress line is cleared before any question is printed, so the two do not mix on the
    // terminal.
    alerts->setBeforeOutput([&reporter] { reporter.clearProgressLine(); });

    // The handler is installed only now, so a Ctrl-C before this point ends the program with the
    // default action.
    installInterruptHandler();
    QSocketNotifier notifier(g_interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte;
        // The byte is read so the notifier stops firing for it.
        [[maybe_unused]] const ssize_t n = ::read(g_interruptPipe[0], &byte, 1);
        // The first Ctrl-C sets the cancel flag, and a repeat while cancelling does nothing here;
        // the handler has already restored the default action for the next signal.
        if (!converter.cancel()) {
            reporter.clearProgressLine();
            std::fprintf(stderr, "Cancelling: the files being converted are finished, the rest are not started "
                                 "(Ctrl-C again to stop at once).\n");
            converter.setCancel(true);
        }
    });

    QEventLoop loop;
    // The loop quits once the converter's operation is no longer valid, which marks the end of the
    // job.
    QObject::connect(&converter, &Converter::opChanged, &loop, [&] {
        if (!converter.op().isValid())
            loop.quit();
    });
    converter.BeginConvertInWindow();
    // If the job finished or was refused at once, the loop is not entered, because no later
    // opChanged would quit it.
    if (converter.isRunning())
        loop.exec();

    const bool cancelled = converter.canceled();
    reporter.printSummary(cancelled);
    // 130 is the usual shell status for a run ended by SIGINT, which is 128 + 2.
    if (cancelled)
        return 130;
    // Otherwise 1 if any file failed, else 0.
    return reporter.failed() > 0 ? 1 : 0;
}

} // namespace qrvcli
