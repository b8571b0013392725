/*
 * Shows, for each image named on the command line, what qrv::NSImageInfo::infoForImageAtPath
 * reports: the grouped metadata rows and the histogram. runInfo parses the arguments into a --json
 * switch and a file list, then reads each file once. In text mode printInfo writes each readable
 * file at once; in JSON mode infoJson builds one object per file, and these are collected and
 * printed as a single array at the end. channelNames supplies the channel labels for both forms. A
 * file that cannot be read sets the exit status to 1 but does not stop the others.
 */
#include "cli/InfoCommand.h"

#include "library/NSImageInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace qrvcli {

namespace {

const char kUsage[] = "Usage: qrv-convert info FILE... [--json]\n"
                      "\n"
                      "Shows the metadata outline and the histogram of each image.\n"
                      "\n"
                      "  --json   print a JSON array, one object per file, with the 256 bins of every channel\n";

// Labels follow the histogram's format constant. Any other format yields an empty list, so the
// JSON uses channel numbers and the text prints no channel lines.
QStringList channelNames(std::int32_t format)
{
    switch (format) {
    case qrv::Histogram::FormatGrayscale:
        return {QStringLiteral("gray")};
    case qrv::Histogram::FormatRgb:
        return {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
    case qrv::Histogram::FormatCmyk:
        return {QStringLiteral("cyan"), QStringLiteral("magenta"), QStringLiteral("yellow"), QStringLiteral("black")};
    default:
        return {};
    }
}

QJsonObject histogramJson(const qrv::Histogram& histogram)
{
    QJsonArray channels;
    const QStringList names = channelNames(histogram.format());
    // The channel count comes from the histogram itself, so a channel without a label is named by
    // its index, e.g. "0" and "1" for a two-channel histogram of an unknown format.
    for (int c = 0; c < histogram.channels(); ++c) {
        QJsonArray bins;
        for (const std::uint64_t count : histogram.channelData(c))
            bins.append(double(count));
        channels.append(QJsonObject{{QStringLiteral("name"), c < names.size() ? names[c] : QString::number(c)},
                                    {QStringLiteral("scale"), double(histogram.channelScale(c))},
                                    {QStringLiteral("bins"), bins}});
    }
    return QJsonObject{{QStringLiteral("format"), histogram.format()},
                       {QStringLiteral("formatName"), qrv::histogramFormatName(histogram.format())},
                       {QStringLiteral("channels"), channels}};
}

QJsonObject infoJson(const QString& path, const qrv::NSImageInfo& info)
{
    QJsonObject object{{QStringLiteral("file"), path}};
    // An unreadable file still gets an object, holding only the path and the error, so the array
    // keeps one entry per file argument.
    if (!info.readable) {
        object.insert(QStringLiteral("error"), QStringLiteral("cannot read the file as an image"));
        return object;
    }
    QJsonArray groups;
    for (const qrv::MetaInfoObject& group : info.exifEntries) {
        QJsonArray rows;
        for (const qrv::MetaInfoObject& row : group.children())
            rows.append(
                QJsonObject{{QStringLiteral("title"), row.title()}, {QStringLiteral("value"), row.valueText()}});
        groups.append(QJsonObject{{QStringLiteral("title"), group.title()},
                                  {QStringLiteral("value"), group.valueText()},
                                  {QStringLiteral("rows"), rows}});
    }
    object.insert(QStringLiteral("outline"), groups);
    // A missing histogram is written as JSON null rather than left out, so every readable entry
    // has the same keys.
    object.insert(QStringLiteral("histogram"),
                  info.histogram ? QJsonValue(histogramJson(*info.histogram)) : QJsonValue());
    return object;
}

void printInfo(const QString& path, const qrv::NSImageInfo& info)
{
    std::printf("%s\n", qPrintable(path));
    for (const qrv::MetaInfoObject& group : info.exifEntries) {
        std::printf("  %s\n", qPrintable(group.title()));
        for (const qrv::MetaInfoObject& row : group.children())
            std::printf("    %s: %s\n", qPrintable(row.title()), qPrintable(row.valueText()));
    }
    if (!info.histogram) {
        std::printf("  Histogram: none\n");
        return;
    }
    const qrv::Histogram& histogram = *info.histogram;
    std::printf("  Histogram: %s\n", qPrintable(qrv::histogramFormatName(histogram.format())));
    const QStringList names = channelNames(histogram.format());
    // Stops at the shorter of the channel count and the label list.
    for (int c = 0; c < histogram.channels() && c < names.size(); ++c)
        std::printf("    %s scale: %llu\n", qPrintable(names[c]),
                    static_cast<unsigned long long>(histogram.channelScale(c)));
}

} // namespace

int runInfo(const QStringList& arguments)
{
    bool json = false;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--")) {
            files += arguments.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            std::fprintf(stderr, "qrv-convert info: unknown option '%s'\n\n", qPrintable(a));
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            files << a;
        }
    }
    if (files.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    int status = 0;
    QJsonArray all;
    for (const QString& path : files) {
        const qrv::NSImageInfo info = qrv::NSImageInfo::infoForImageAtPath(path);
        // The error goes to stderr and the loop goes on with the next file; in text mode the
        // unreadable file prints nothing on stdout.
        if (!info.readable) {
            std::fprintf(stderr, "qrv-convert: %s: cannot read the file as an image\n", qPrintable(path));
            status = 1;
        }
        if (json)
            all.append(infoJson(path, info));
        else if (info.readable)
            printInfo(path, info);
    }
    // The array is written once, after every file, so it holds all results, readable or not.
    if (json)
        std::fputs(QJsonDocument(all).toJson(QJsonDocument::Indented).constData(), stdout);
    return status;
}

} // namespace qrvcli
