/*
 * Lists the papers the PDF export offers, read from a preferences file: the built-in list followed
 * by the user-defined list, as text or as a JSON array. runPapers parses the arguments and refuses
 * a config path that exists but is not a regular file. It then works out the current paper from
 * the stored choice. JSON measures pass through storedMeasure so they show the short decimal of
 * the stored float, while the text form rounds them to two decimals. A paper's index in the
 * combined list decides both whether it counts as built-in and whether it is marked current.
 */
#include "cli/PapersCommand.h"

#include "cli/ProgressReporter.h"
#include "pdf/PaperLists.h"
#include "platform/PreferencesStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qrvcli {

namespace {

const char kUsage[] = "Usage: qrv-convert papers [--json] [--config FILE]\n"
                      "\n"
                      "Lists the papers of the PDF export: the built-in papers, then your own, with\n"
                      "their portrait size and margins in inches. '*' marks the current paper, the\n"
                      "one 'qrv-convert pdf' uses unless told otherwise.\n"
                      "\n"
                      "  --json          print a JSON array, one object per paper\n"
                      "  --config FILE   read the papers and the current paper from this preferences\n"
                      "                  file (default ~/.config/QRVImageConverter/QRVImageConverter.conf)\n";

// A measure as it is stored, a 32-bit float, written with the fewest digits
// that read back as it (8.27, not 8.2699999809265137).
double storedMeasure(double value)
{
    // One byte is kept free and zero, because to_chars writes no terminator and strtod needs one.
    char text[32] = {};
    // Formatting the float, not the double, is what yields the short digits; strtod then reads
    // those digits back as a double.
    const auto written = std::to_chars(text, text + sizeof text - 1, float(value));
    // If the text does not fit the buffer, the value is returned as it came.
    return written.ec == std::errc() ? std::strtod(text, nullptr) : value;
}

QJsonObject paperJson(const qrv::PrintPaper& paper, bool builtIn, bool current)
{
    return QJsonObject{
        {QStringLiteral("name"), paper.name},
        {QStringLiteral("uid"), paper.uid},
        {QStringLiteral("builtIn"), builtIn},
        {QStringLiteral("current"), current},
        {QStringLiteral("width"), storedMeasure(paper.width)},
        {QStringLiteral("height"), storedMeasure(paper.height)},
        {QStringLiteral("left"), storedMeasure(paper.left)},
        {QStringLiteral("top"), storedMeasure(paper.top)},
        {QStringLiteral("right"), storedMeasure(paper.right)},
        {QStringLiteral("bottom"), storedMeasure(paper.bottom)},
    };
}

void printPaper(const qrv::PrintPaper& paper, bool current, int nameWidth)
{
    // Names are the user's text: padded by hand, never fed to a format.
    const QString name = escapeControls(paper.name);
    // Padding is measured on the escaped name: with nameWidth 10, "A4" gets eight spaces.
    const QString padding(std::max<qsizetype>(0, nameWidth - name.size()), QLatin1Char(' '));
    // The text form prints the raw measures through %.2f, so a stored 8.2699999809 still shows as
    // 8.27 without storedMeasure.
    std::printf("%c %s%s  %6.2f x %6.2f in  margins %.2f %.2f %.2f %.2f  %s\n", current ? '*' : ' ', qPrintable(name),
                qPrintable(padding), paper.width, paper.height, paper.left, paper.top, paper.right, paper.bottom,
                qPrintable(escapeControls(paper.uid)));
}

} // namespace

int runPapers(const QStringList& arguments)
{
    bool json = false;
    QString configPath = qrv::FilePreferencesStore::defaultPath();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--config") && i + 1 < arguments.size()) {
            configPath = arguments[++i];
        } else if (a.startsWith(QLatin1String("--config="))) {
            // The value is everything after the equals sign, so "--config=" alone gives an empty
            // path.
            configPath = a.mid(int(qstrlen("--config=")));
        } else {
            std::fprintf(stderr, "qrv-convert papers: unexpected argument '%s'\n\n", qPrintable(escapeControls(a)));
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // QSettings would read a folder as an empty file and block on a FIFO.
    if (struct stat st = {}; ::stat(QFile::encodeName(configPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "qrv-convert papers: '%s' is not a regular file and cannot hold preferences\n",
                     qPrintable(escapeControls(configPath)));
        return 2;
    }

    const qrv::FilePreferencesStore store(configPath);
    const QList<qrv::PrintPaper> builtIn = qrv::builtInPapers();
    const QList<qrv::PrintPaper> userDefined = qrv::userDefinedPapers(store);
    // Built-in papers come first, so an index below builtIn.size() marks a built-in paper in both
    // output forms.
    const QList<qrv::PrintPaper> listed = builtIn + userDefined;
    // The paper the export uses: the stored one found again, else the first
    // built-in paper.
    qsizetype current = qrv::matchingPaperIndex(listed, qrv::storedCurrentPaper(store));
    // With no match and no built-in papers, current stays negative and no paper is marked.
    if (current < 0 && !builtIn.isEmpty())
        current = 0;

    if (json) {
        QJsonArray all;
        for (qsizetype i = 0; i < listed.size(); ++i)
            all.append(paperJson(listed[i], i < builtIn.size(), i == current));
        std::fputs(QJsonDocument(all).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }

    // The width spans both lists, so the columns of the two sections line up.
    int nameWidth = 0;
    for (const qrv::PrintPaper& paper : listed)
        nameWidth = std::max(nameWidth, int(escapeControls(paper.name).size()));
    std::printf("Built-in papers:\n");
    for (qsizetype i = 0; i < builtIn.size(); ++i)
        printPaper(listed[i], i == current, nameWidth);
    // Each section says "(none)" when empty, so both headings always appear.
    if (builtIn.isEmpty())
        std::printf("  (none)\n");
    std::printf("User-defined papers:\n");
    for (qsizetype i = builtIn.size(); i < listed.size(); ++i)
        printPaper(listed[i], i == current, nameWidth);
    if (userDefined.isEmpty())
        std::printf("  (none)\n");
    std::printf("\nSizes are portrait width x height, margins left top right bottom, in inches;\n"
                "* marks the current paper.\n");
    return 0;
}

} // namespace qrvcli
