/*
 * Implements the pdf subcommand, which gathers image files and folders into one PDF document
 * through ImageDocument. runPdf parses the options with QCommandLineParser, loads PdfSettings from
 * a preferences file and lets applyOptions override them. It checks that the result can produce
 * pages, optionally saves the settings, then expands the inputs with collectInputs. While
 * ImageDocument::save runs, a page callback reports events as JSON lines, as a progress line on a
 * terminal or as stderr messages. Meanwhile a SIGINT handler sets a shared atomic flag that the
 * document's cancel check reads. The exit status is 0, 1 for partial or failed output, 2 for
 * unusable arguments and 130 after Ctrl-C.
 */
#include "cli/PdfCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/ProgressReporter.h"
#include "convert/StringHelpers.h"
#include "library/ImportWalk.h"
#include "pdf/ImageDocument.h"
#include "pdf/PaperLists.h"
#include "pdf/PdfPreferences.h"
#include "pdf/PdfSettings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

namespace qrvcli {

namespace {

// Error messages of the whole command share this prefix and go to stderr.
void fail(const QString& message)
{
    std::fprintf(stderr, "qrv-convert: %s\n", qPrintable(message));
}

// " (default)" after the option that matches a key's default in a fresh
// preferences file.
QString whenDefault(const char* key, const QVariant& value)
{
    // An unknown key gives a null description and so no mark.
    const SettingDescription* d = findPdfSetting(key);
    return d && d->defaultValue() == value ? QStringLiteral(" (default)") : QString();
}

QList<QCommandLineOption> pdfOptions()
{
    auto flag = [](const QString& name, const QString& text) { return QCommandLineOption(name, text); };
    auto valued = [](const QStringList& names, const QString& text, const QString& value) {
        return QCommandLineOption(names, text, value);
    };
    // The default paper named in the help is the first built-in paper; value(0) avoids indexing an
    // empty list.
    return {
        valued({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The PDF file to write."),
               QStringLiteral("FILE.pdf")),
        valued({QStringLiteral("paper")},
               QStringLiteral("The paper of every page, by name or uid (see 'qrv-convert papers'; default: the "
                              "first, %1).")
                   .arg(builtInPapers().value(0).name),
               QStringLiteral("NAME|UUID")),
        flag(QStringLiteral("portrait"),
             QStringLiteral("Pages in portrait orientation.") + whenDefault(kPdfOrientationPortraitKey, true)),
        flag(QStringLiteral("landscape"),
             QStringLiteral("Pages in landscape orientation.") + whenDefault(kPdfOrientationPortraitKey, false)),
        flag(QStringLiteral("fit"),
             QStringLiteral("Fit each image whole into the printable area.") + whenDefault(kPdfImageScaleModeKey, 1)),
        flag(QStringLiteral("fill"), QStringLiteral("Fill the printable area, cropping the image's edges.") +
                                         whenDefault(kPdfImageScaleModeKey, 0)),
        flag(QStringLiteral("auto-rotate"),
             QStringLiteral("Turn an image a quarter when its shape differs from the printable area's.") +
                 whenDefault(kPdfImageAutoRotateKey, true)),
        flag(QStringLiteral("no-auto-rotate"),
             QStringLiteral("Never turn images.") + whenDefault(kPdfImageAutoRotateKey, false)),
        valued({QStringLiteral("title")}, QStringLiteral("Document title."), QStringLiteral("TEXT")),
        valued({QStringLiteral("author")},
               QStringLiteral("Document author (default: the full name of the user's account, else the login "
                              "name)."),
               QStringLiteral("TEXT")),
        valued({QStringLiteral("subject")}, QStringLiteral("Document subject."), QStringLiteral("TEXT")),
        valued({QStringLiteral("keywords")}, QStringLiteral("Document keywords."), QStringLiteral("TEXT")),
        flag(QStringLiteral("encrypt"),
             QStringLiteral("Protect the document with a password (AES-256), needed to open it; the password is "
                            "read with --password-file or --password-stdin, else the stored one is used.")),
        flag(QStringLiteral("no-encrypt"),
             QStringLiteral("Write the document without a password.") + whenDefault(kPdfMetaEncryptedKey, false)),
        valued({QStringLiteral("password-file")}, QStringLiteral("Read the password from the first line of FILE."),
               QStringLiteral("FILE")),
        flag(QStringLiteral("password-stdin"), QStringLiteral("Read the password from the first line of standard "
                                                              "input.")),
        valued({QStringLiteral("recursive")},
               QStringLiteral("Search folders N levels deep; 0 searches only the folder itself (default: 0)."),
               QStringLiteral("N")),
        flag(QStringLiteral("json"), QStringLiteral("Print one JSON object per event, for scripts.")),
        flag(QStringLiteral("quiet"), QStringLiteral("Print only failures.")),
        valued({QStringLiteral("config")},
               QStringLiteral("Use this preferences file instead of the user's "
                              "(~/.config/QRVImageConverter/QRVImageConverter.conf)."),
               QStringLiteral("FILE")),
        flag(QStringLiteral("save"), QStringLiteral("Store the PDF options given on this command line in the "
                                                    "preferences.")),
    };
}

// The first line of a password source, without its line end. Nothing else
// is trimmed: spaces may be part of a password.
std::optional<QString> readPassword(QFile& file, QString* error)
{
    // At most 64 KiB are read, so a longer first line is cut there; an empty source yields an
    // empty password rather than an error.
    QByteArray line = file.readLine(64 * 1024);
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    // Removing "\n" and then "\r" accepts both LF and CRLF endings, so "pw \r\n" becomes "pw "
    // with its space kept.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Applies the options to the settings; false (after saying why) when one
// cannot be used.
bool applyOptions(const QCommandLineParser& p, PreferencesStore& store, PdfSettings& s)
{
    // Reports a conflicting pair and returns true; the || chain below stops at the first clash, so
    // only one message is printed even when several pairs conflict.
    auto both = [&p](const char* a, const char* b) {
        if (p.isSet(QLatin1String(a)) && p.isSet(QLatin1String(b))) {
            fail(QStringLiteral("--%1 and --%2 cannot be used together").arg(QLatin1String(a), QLatin1String(b)));
            return true;
        }
        return false;
    };
    if (both("portrait", "landscape") || both("fit", "fill") || both("auto-rotate", "no-auto-rotate") ||
        both("encrypt", "no-encrypt") || both("password-file", "password-stdin"))
        return false;

    // Matches the name or uid against built-in and user-defined papers together. No match is
    // refused, and so is more than one; in that case each candidate is listed with its uid so the
    // user can pick one.
    if (p.isSet(QStringLiteral("paper"))) {
        const QString wanted = p.value(QStringLiteral("paper"));
        QList<PrintPaper> all = builtInPapers();
        all += userDefinedPapers(store);
        const QList<PrintPaper> found = papersMatching(wanted, all);
        if (found.isEmpty()) {
            fail(QStringLiteral("no paper is called '%1' (see 'qrv-convert papers')").arg(escapeControls(wanted)));
            return false;
        }
        if (found.size() > 1) {
            QStringList names;
            for (const PrintPaper& paper : found)
                names << QStringLiteral("%1 (%2)").arg(paper.name, paper.uid);
            fail(QStringLiteral("'%1' names several papers: %2; give its uid")
                     .arg(escapeControls(wanted), names.join(QStringLiteral(", "))));
            return false;
        }
        s.paper = found.first();
    }
    // Each pair was shown to be exclusive above, so at most one option of a pair is set and the
    // order of these tests does not matter; options not given leave the preference values in
    // place.
    if (p.isSet(QStringLiteral("portrait")))
        s.portrait = true;
    if (p.isSet(QStringLiteral("landscape")))
        s.portrait = false;
    if (p.isSet(QStringLiteral("fit")))
        s.scaleMode = 1;
    if (p.isSet(QStringLiteral("fill")))
        s.scaleMode = 0;
    if (p.isSet(QStringLiteral("auto-rotate")))
        s.autoRotate = true;
    if (p.isSet(QStringLiteral("no-auto-rotate")))
        s.autoRotate = false;
    if (p.isSet(QStringLiteral("title")))
        s.title = p.value(QStringLiteral("title"));
    if (p.isSet(QStringLiteral("author")))
        s.author = p.value(QStringLiteral("author"));
    if (p.isSet(QStringLiteral("subject")))
        s.subject = p.value(QStringLiteral("subject"));
    if (p.isSet(QStringLiteral("keywords")))
        s.keywords = p.value(QStringLiteral("keywords"));
    if (p.isSet(QStringLiteral("encrypt")))
        s.encrypted = true;
    if (p.isSet(QStringLiteral("no-encrypt")))
        s.encrypted = false;

    // Without a password option, the password loaded from the preferences stays in the settings.
    if (p.isSet(QStringLiteral("password-file")) || p.isSet(QStringLiteral("password-stdin"))) {
        QFile file;
        bool opened = false;
        QString source = QStringLiteral("standard input");
        if (p.isSet(QStringLiteral("password-stdin"))) {
            // QFile wraps the already open stdin stream instead of opening a path.
            opened = file.open(stdin, QIODevice::ReadOnly);
        } else {
            source = p.value(QStringLiteral("password-file"));
            file.setFileName(source);
            opened = file.open(QIODevice::ReadOnly);
        }
        // The error text is taken before reading, so a failed open reports the reason from open;
        // readPassword replaces it only when reading fails.
        QString error = file.errorString();
        std::optional<QString> password;
        if (opened)
            password = readPassword(file, &error);
        if (!password) {
            fail(QStringLiteral("cannot read the password from '%1': %2").arg(escapeControls(source), error));
            return false;
        }
        s.password = *password;
    }
    return true;
}

// Ctrl-C stops the export between two pages; the document is then not
// written (and an existing one is kept).
std::atomic<bool> g_interrupted{false};

// The handler only stores into the atomic flag and restores the default action; all reporting
// waits until save returns.
extern "C" void onPdfInterrupt(int)
{
    g_interrupted = true;
    ::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the program at once
}

// Each event is one compact JSON object on its own line, flushed at once so a script reading the
// pipe sees it immediately.
void printJson(const QVariantMap& event)
{
    const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(event)).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// An input or folder entry left out of the document, with the reason shown to the user.
struct Skipped {
    QString path;
    QString reason;
};

// The inputs as the document's files: files named directly are taken
// whatever their name; folders are searched for image names.
QStringList collectInputs(const QStringList& inputs, int depth, QList<Skipped>* skipped)
{
    // Depth 0 searches only the named folder; depth 2 turns on subfolders and limits the walk to
    // two levels.
    ImportWalkOptions walk;
    walk.searchSubFolders = depth > 0;
    walk.levelLimit = depth;
    // Folders the walk cannot read are recorded as skipped instead of ending the run.
    walk.unreadable = [skipped](const QString& folder, const QString& reason) {
        skipped->append({folder, QStringLiteral("cannot read the folder: ") + reason});
    };
    QStringList files;
    for (const QString& input : inputs) {
        // Paths are made absolute first, so reports and the document name files the same way
        // whatever the working folder.
        const QString absolute = QFileInfo(input).absoluteFilePath();
        struct stat st = {};
        // stat follows symbolic links, so a link to a file or folder is treated as its target.
        if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
            skipped->append({absolute, QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(errno))});
            continue;
        }
        // A file named directly is taken even without an image extension.
        if (S_ISREG(st.st_mode)) {
            files << absolute;
            continue;
        }
        // Devices, sockets and FIFOs named directly are reported, not read.
        if (!S_ISDIR(st.st_mode)) {
            skipped->append({absolute, QStringLiteral("not a regular file")});
            continue;
        }
        // Files found in folders are kept only when hasImageFileName accepts their name. Found
        // entries that are neither files nor folders are reported, and folders are passed over.
        for (const QString& f : walkImportPaths({absolute}, walk)) {
            if (!hasImageFileName(f))
                continue;
            const QFileInfo info(f);
            if (info.isFile())
                files << f;
            else if (info.exists() && !info.isDir())
                skipped->append({f, QStringLiteral("not a regular file")});
        }
    }
    return files;
}

} // namespace

int runPdf(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Gathers images into one PDF document, one image a page, on the "
                                               "chosen paper. Options not given come from the preferences."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Image files and folders, in page order."),
                            QStringLiteral("INPUT..."));
    p.addOptions(pdfOptions());
    // parse() rather than process() lets a bad option end with this command's message and status
    // 2.
    if (!p.parse(arguments)) {
        fail(p.errorText());
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        // The usage line is rewritten to include the subcommand name.
        std::fputs(qPrintable(p.helpText().replace(QStringLiteral("qrv-convert [options]"),
                                                   QStringLiteral("qrv-convert pdf [options]"))),
                   stdout);
        return 0;
    }

    const QString configPath =
        p.isSet(QStringLiteral("config")) ? p.value(QStringLiteral("config")) : FilePreferencesStore::defaultPath();
    // A missing preferences file is allowed; an existing folder, FIFO or device is refused before
    // the store opens it.
    if (struct stat st = {}; ::stat(QFile::encodeName(configPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fail(QStringLiteral("'%1' is not a regular file and cannot hold preferences").arg(escapeControls(configPath)));
        return 2;
    }
    auto fileStore = std::make_shared<FilePreferencesStore>(configPath);
    // Settings start from the preferences; applyOptions then replaces only what the command line
    // names.
    PdfSettings settings = PdfSettings::fromPreferences(*fileStore);
    if (!applyOptions(p, *fileStore, settings))
        return 2;

    // Asked for protection, the document gets it or is not written.
    if (settings.encrypted && IsEmpty(settings.password)) {
        fail(QStringLiteral("Invalid Password! --encrypt needs a password that is not blank "
                            "(--password-file FILE or --password-stdin)"));
        return 2;
    }
    // Written as a negated conjunction, so a NaN width or height is refused as well as zero or
    // negative ones.
    if (!(settings.paper.width > 0 && settings.paper.height > 0)) {
        fail(QStringLiteral("the paper '%1' has no size; choose another with --paper").arg(settings.paper.name));
        return 2;
    }
    // A page built from the settings without an image yields the drawable rectangle; an empty one
    // means no image could be placed on any page.
    if (ImagePage::withSettings(QString(), settings).rectForDraw().isEmpty()) {
        fail(QStringLiteral("the margins of the paper '%1' leave no room for images; choose another with --paper")
                 .arg(settings.paper.name));
        return 2;
    }

    // Saving happens after every setting is checked but before the inputs, so --save without
    // inputs stores the options and ends with 0.
    if (p.isSet(QStringLiteral("save"))) {
        settings.save(*fileStore);
        fileStore->sync();
        // The store is synced first, so writeError reflects the actual write to disk.
        if (const QString error = fileStore->writeError(); !error.isEmpty()) {
            fail(QStringLiteral("cannot save the preferences in '%1': %2").arg(escapeControls(configPath), error));
            return 1;
        }
    }

    const QStringList inputs = p.positionalArguments();
    if (inputs.isEmpty()) {
        if (p.isSet(QStringLiteral("save")))
            return 0; // only storing options
        fail(QStringLiteral("no input files (see 'qrv-convert pdf --help')"));
        return 2;
    }
    if (!p.isSet(QStringLiteral("output"))) {
        fail(QStringLiteral("no output file: give -o FILE.pdf"));
        return 2;
    }
    // Inputs are checked up front: a missing one stops the whole run with 2, while problems found
    // during collection only skip the entry.
    for (const QString& input : inputs) {
        if (!QFileInfo::exists(input)) {
            fail(QStringLiteral("'%1' does not exist").arg(escapeControls(input)));
            return 2;
        }
    }
    int depth = 0;
    if (p.isSet(QStringLiteral("recursive"))) {
        bool ok = false;
        depth = p.value(QStringLiteral("recursive")).toInt(&ok);
        // A value that is not a number, such as "two", or a negative one such as -1 ends with 2.
        if (!ok || depth < 0) {
            fail(QStringLiteral("--recursive expects a number of folder levels (0 or more)"));
            return 2;
        }
    }
    // The save panel of the application adds the extension the same way.
    QString output = QDir::cleanPath(QDir::current().absoluteFilePath(p.value(QStringLiteral("output"))));
    // The suffix test ignores case: "report" becomes "report.pdf", "Report.PDF" is kept and
    // "scan.pdf.old" becomes "scan.pdf.old.pdf".
    if (QFileInfo(output).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        output += QStringLiteral(".pdf");
    // The folder check runs on the final name, after any extension was added.
    if (QFileInfo(output).isDir()) {
        fail(QStringLiteral("'%1' is a folder; give the PDF file to write").arg(escapeControls(output)));
        return 2;
    }

    const bool json = p.isSet(QStringLiteral("json"));
    // --json wins over --quiet, and the progress line appears only when neither is set and stdout
    // is a terminal.
    const bool quiet = !json && p.isSet(QStringLiteral("quiet"));
    const bool terminal = !json && !quiet && isatty(STDOUT_FILENO);

    QList<Skipped> skipped;
    const QStringList files = collectInputs(inputs, depth, &skipped);
    // Skipped entries always reach stderr; with --json they are also sent as events on stdout.
    for (const Skipped& s : std::as_const(skipped)) {
        if (json)
            printJson({{QStringLiteral("event"), QStringLiteral("skipped")},
                       {QStringLiteral("file"), s.path},
                       {QStringLiteral("reason"), s.reason}});
        std::fprintf(stderr, "skipped    %s (%s)\n", qPrintable(escapeControls(s.path)), qPrintable(s.reason));
    }

    // The page total is the number of collected files; an input folder without images adds none.
    ImageDocument document(files, output, settings);
    const int total = int(files.size());
    if (json)
        printJson({{QStringLiteral("event"), QStringLiteral("start")},
                   {QStringLiteral("total"), total},
                   {QStringLiteral("output"), output}});
    QElapsedTimer timer;
    timer.start();
    bool lineShown = false;
    // Erases the progress line with a carriage return and the ANSI clear-to-end-of-line sequence,
    // so a following message starts on a clean line.
    auto clearLine = [&] {
        if (lineShown) {
            std::fputs("\r\033[K", stdout);
            std::fflush(stdout);
            lineShown = false;
        }
    };
    document.setPageCallback([&](const ImageDocument::PageEvent& e) {
        // Read events only move the progress line; the other kind produces the JSON page and
        // progress events and the empty-page messages.
        const bool read = e.kind == ImageDocument::PageEvent::Read;
        if (json && !read) {
            QVariantMap event{{QStringLiteral("event"), QStringLiteral("page")},
                              {QStringLiteral("page"), e.index + 1},
                              {QStringLiteral("file"), e.path},
                              {QStringLiteral("empty"), e.empty}};
            if (e.empty)
                event.insert(QStringLiteral("reason"), e.reason);
            printJson(event);
            printJson({{QStringLiteral("event"), QStringLiteral("progress")},
                       {QStringLiteral("finished"), e.index + 1},
                       {QStringLiteral("total"), total}});
        }
        // Empty pages are reported on stderr in every mode, after the progress line is cleared.
        if (!read && e.empty) {
            clearLine();
            std::fprintf(stderr, "empty page %d: %s (%s)\n", e.index + 1, qPrintable(escapeControls(e.path)),
                         qPrintable(e.reason));
        }
        if (terminal) {
            QString line = QStringLiteral("[%1/%2] %3 %4")
                               .arg(e.index + 1)
                               .arg(total)
                               .arg(read ? QStringLiteral("reading") : QStringLiteral("writing"),
                                    escapeControls(QFileInfo(e.path).fileName()));
            // Long lines are cut to 110 characters: the first 107 plus three dots.
            if (line.size() > 110)
                line = line.left(107) + QStringLiteral("...");
            std::fputs("\r\033[K", stdout);
            std::fputs(qPrintable(line), stdout);
            std::fflush(stdout);
            lineShown = true;
        }
    });
    // The handler is installed only for the save, so an interrupt before this point ends the
    // program at once; sa_flags stays zero.
    struct sigaction sa = {};
    sa.sa_handler = onPdfInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    // The check reads the flag the handler sets; ImageDocument calls it while saving.
    document.setCancelCheck([] { return g_interrupted.load(); });

    const bool written = document.save();
    // The progress line is removed before any summary or error text.
    clearLine();
    const double seconds = timer.elapsed() / 1000.0;
    const int empty = int(document.emptyPages().size());
    if (json) {
        QVariantMap summary{{QStringLiteral("event"), QStringLiteral("summary")},
                            {QStringLiteral("written"), written},
                            {QStringLiteral("output"), output},
                            {QStringLiteral("pages"), written ? total : 0},
                            {QStringLiteral("empty"), empty},
                            {QStringLiteral("skipped"), int(skipped.size())},
                            {QStringLiteral("cancelled"), g_interrupted.load()},
                            {QStringLiteral("seconds"), seconds}};
        if (!written)
            summary.insert(QStringLiteral("error"), document.errorString());
        printJson(summary);
    }
    // Cancellation is checked before the write result and ends with 130, the shell status for a
    // SIGINT (128 + 2); with --json the summary has already marked it.
    if (g_interrupted) {
        if (!json)
            std::fprintf(stderr, "Cancelled: %s was not written.\n", qPrintable(escapeControls(output)));
        return 130;
    }
    if (!written) {
        fail(document.errorString());
        return 1;
    }
    // The success line goes to stdout and is left out with --json or --quiet.
    if (!json && !quiet) {
        QString line = (total == 1 ? QStringLiteral("%1 page written to %2") : QStringLiteral("%1 pages written to %2"))
                           .arg(total)
                           .arg(escapeControls(output));
        if (empty > 0)
            line += QStringLiteral(" (%1 empty)").arg(empty);
        std::printf("%s in %.1f s\n", qPrintable(line), seconds);
    }
    // A document written with empty pages or skipped inputs still ends with 1, so scripts can tell
    // the output is incomplete.
    return empty > 0 || !skipped.isEmpty() ? 1 : 0;
}

} // namespace qrvcli
