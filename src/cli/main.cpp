// qrv-convert: the headless front end of QRV Image Converter.
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "cli/ConvertCommand.h"
#include "cli/ConvertOptions.h"
#include "cli/DefinitionCommand.h"
#include "cli/FixPngCommand.h"
#include "cli/InfoCommand.h"
#include "cli/PapersCommand.h"
#include "cli/PdfCommand.h"
#include "platform/Logging.h"

namespace {

// Image plugins report every flaw of a damaged file through Qt's message
// log; the command line reports the failed file itself, so those details
// are shown only when QRV_VERBOSE is set. What the definition readers say
// about values they had to replace is always shown.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Read on the first message only, so setting QRV_VERBOSE later in the process changes nothing.
    static const bool verbose = qEnvironmentVariableIsSet("QRV_VERBOSE");
    // The category pointer may be null, so it is checked before strcmp.
    const bool definitions = context.category && std::strcmp(context.category, qrv::kDefinitionLogCategory) == 0;
    // Critical and fatal messages always appear. Warnings, info and debug messages from other
    // categories are dropped unless verbose. Those shown are printed bare, without their type or
    // category.
    if (type == QtCriticalMsg || type == QtFatalMsg || verbose || definitions)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Written to the stream given: standard output when help is asked for, standard error after a
// usage error.
void printUsage(FILE* out)
{
    std::fputs("Usage: qrv-convert COMMAND [options]\n"
               "\n"
               "Commands:\n"
               "  convert [options] INPUT... -o FOLDER   convert images into FOLDER\n"
               "  definition show FILE                   print a frame, watermark or preset file as JSON\n"
               "  definition create FILE.json -o FILE    write a definition file from JSON\n"
               "  pdf [options] INPUT... -o FILE.pdf     gather images into one PDF document, one a page\n"
               "  info FILE... [--json]                  show the metadata outline and histogram of images\n"
               "  papers [--json]                        list the papers of the PDF export, the current one marked\n"
               "  fix-png FILE...                        rewrite iPhone-optimised PNG files as standard PNG\n"
               "                                         (the original kept as FILE.bak)\n"
               "  options-table                          print the options of 'convert' as a Markdown table\n"
               "\n"
               "Run 'qrv-convert convert --help' for the options of a command.\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    // No windows are ever shown; fonts and painting still need a GUI platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QGuiApplication is built, so messages from the platform plugin's start-up
    // also pass through the filter.
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("qrv-convert"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QRV_VERSION_STRING));

    // The first entry is the program; the second is the command.
    QStringList args = QGuiApplication::arguments();
    // With no command, usage goes to standard error and the exit status is 2, the same as for an
    // unknown command.
    if (args.size() < 2) {
        printUsage(stderr);
        return 2;
    }
    const QString command = args.at(1);
    if (command == QLatin1String("-h") || command == QLatin1String("--help") || command == QLatin1String("help")) {
        printUsage(stdout);
        return 0;
    }
    // --version and the help words are recognised only in the command's position, not after it.
    if (command == QLatin1String("--version")) {
        std::printf("qrv-convert %s\n", QRV_VERSION_STRING);
        return 0;
    }
    // Removing the command leaves each runner the program name followed only by its own options.
    args.removeAt(1);
    if (command == QLatin1String("convert"))
        return qrvcli::runConvert(args);
    if (command == QLatin1String("options-table")) {
        // options-table ignores any arguments that follow it.
        std::fputs(qPrintable(qrvcli::optionsMarkdownTable()), stdout);
        return 0;
    }
    if (command == QLatin1String("definition"))
        return qrvcli::runDefinition(args);
    if (command == QLatin1String("pdf"))
        return qrvcli::runPdf(args);
    if (command == QLatin1String("info"))
        return qrvcli::runInfo(args);
    if (command == QLatin1String("papers"))
        return qrvcli::runPapers(args);
    if (command == QLatin1String("fix-png"))
        return qrvcli::runFixPng(args);
    // The name is printed as given; any unknown word ends with exit status 2.
    std::fprintf(stderr, "qrv-convert: unknown command '%s'\n\n", qPrintable(command));
    printUsage(stderr);
    return 2;
}
