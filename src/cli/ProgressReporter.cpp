/*
 * Turns the converter's signals into terminal or JSON output. The constructor connects
 * currentFileStatusChanged to onStatus and currentProcessChanged to onProgress; in Json mode it
 * also prints a start event. A "converting" status only records the current file and redraws the
 * progress line. Any other status goes through printStatus, which counts it as converted, skipped
 * or failed and prints its line. Inputs set aside before the job come in through reportInput and
 * are counted the same way, with m_inputs kept so the summary can tell them apart. The progress
 * line is cleared before each printed line and redrawn below it.
 */
#include "cli/ProgressReporter.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <unistd.h>

#include "convert/Converter.h"

namespace qrvcli {

using qrv::Converter;

// Each character is checked on its own. Newline, carriage return and tab get short escapes, other
// C0 controls and DEL get two hex digits (ESC, 0x1b, becomes "\x1b"), and everything else,
// non-ASCII included, passes through unchanged.
QString escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

namespace {
// Formats milliseconds as m:ss, or as h:mm:ss from one hour on. For example, 65 000 ms gives
// "1:05" and 3 725 000 ms (3725 s) gives "1:02:05". Partial seconds are dropped by the integer
// division.
QString clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return s >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60)
                     : QString::asprintf("%lld:%02lld", s / 60, s % 60);
}
} // namespace

// m_terminal is decided once, from standard output at construction. The timer starts here, so
// every elapsed time and estimate counts from the reporter's creation.
ProgressReporter::ProgressReporter(Converter& converter, Mode mode, QObject* parent)
    : QObject(parent), m_converter(converter), m_mode(mode), m_terminal(isatty(STDOUT_FILENO))
{
    m_timer.start();
    connect(&converter, &Converter::currentFileStatusChanged, this, &ProgressReporter::onStatus);
    connect(&converter, &Converter::currentProcessChanged, this, &ProgressReporter::onProgress);
    if (m_mode == Mode::Json)
        printJson({{QStringLiteral("event"), QStringLiteral("start")},
                   {QStringLiteral("total"), converter.totalInProcess()}});
}

void ProgressReporter::printJson(const QVariantMap& event)
{
    const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(event)).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ProgressReporter::clearProgressLine()
{
    if (m_lineShown) {
        // A carriage return followed by erase-to-end-of-line wipes the line in place. m_lineShown
        // keeps these escapes out of the output when nothing was drawn, for example in Json mode
        // or when not on a terminal.
        std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        m_lineShown = false;
    }
}

void ProgressReporter::drawProgressLine()
{
    if (!m_terminal || m_mode != Mode::Normal)
        return;
    const int total = m_converter.totalInProcess();
    const qint64 elapsed = m_timer.elapsed();
    QString rest = QStringLiteral("--:--");
    // The rest is extrapolated from the average time per finished file. For example, 10 of 40 done
    // in 20 s gives 20 000 * 30 / 10 = 60 000 ms, shown as "1:00". With nothing finished there is
    // no rate, so "--:--" is shown; at or past the total it shows "0:00".
    if (m_finished > 0 && m_finished < total)
        rest = clock(elapsed * (total - m_finished) / m_finished);
    else if (m_finished >= total)
        rest = clock(0);
    QString line = QStringLiteral("[%1/%2] %3  %4 elapsed, ~%5 left")
                       .arg(m_finished)
                       .arg(total)
                       .arg(escapeControls(QFileInfo(m_current).fileName()), clock(elapsed), rest);
    // Lines over 110 characters are cut to 107 plus "...", which keeps the count and the file name
    // at the front and may cut the times off.
    if (line.size() > 110)
        line = line.left(107) + QStringLiteral("...");
    std::fputs("\r\033[K", stdout);
    std::fputs(qPrintable(line), stdout);
    std::fflush(stdout);
    m_lineShown = true;
}

// When the reason is empty, the text is built from the output path: a skipped file is described as
// having found its output already there. Any status other than converted or skipped, unknown codes
// included, reads as failed.
QString ProgressReporter::describe(const QVariantMap& status) const
{
    const QString file = escapeControls(status.value(QStringLiteral("file")).toString());
    const QString output = escapeControls(status.value(QStringLiteral("output")).toString());
    const QString reason = status.value(QStringLiteral("reason")).toString();
    switch (status.value(QStringLiteral("status")).toInt()) {
    case qrv::FileStatusConverted:
        return QStringLiteral("converted  %1 -> %2").arg(file, output);
    case qrv::FileStatusSkipped:
        if (!reason.isEmpty())
            return QStringLiteral("skipped    %1 (%2)").arg(file, reason);
        return QStringLiteral("skipped    %1 (%2 exists)").arg(file, output);
    default:
        if (!reason.isEmpty())
            return QStringLiteral("failed     %1 (%2)").arg(file, reason);
        return QStringLiteral("failed     %1 (cannot decode it or write %2)").arg(file, output);
    }
}

void ProgressReporter::reportInput(const QString& path, int status, const QString& reason)
{
    // m_inputs counts these separately because they are outside the converter's total;
    // printSummary subtracts them when working out how many files were not started.
    ++m_inputs;
    const QVariantMap event{
        {QStringLiteral("file"), path}, {QStringLiteral("status"), status}, {QStringLiteral("reason"), reason}};
    if (m_mode == Mode::Json) {
        QVariantMap json = event;
        json.insert(QStringLiteral("event"), QStringLiteral("status"));
        printJson(json);
    }
    printStatus(event);
}

void ProgressReporter::onStatus()
{
    const QVariantMap status = m_converter.currentFileStatus();
    if (m_mode == Mode::Json) {
        QVariantMap event = status;
        event.insert(QStringLiteral("event"), QStringLiteral("status"));
        printJson(event);
    }
    // A converting status is not a result, so it is neither counted nor printed as a line; it only
    // names the current file on the progress line.
    if (status.value(QStringLiteral("status")).toInt() == qrv::FileStatusConverting) {
        m_current = status.value(QStringLiteral("file")).toString();
        drawProgressLine();
        return;
    }
    printStatus(status);
}

void ProgressReporter::printStatus(const QVariantMap& status)
{
    const int code = status.value(QStringLiteral("status")).toInt();
    if (code == qrv::FileStatusConverted)
        ++m_converted;
    else if (code == qrv::FileStatusSkipped)
        ++m_skipped;
    else
        ++m_failed;

    // The counts above are kept in every mode. Normal prints each result, Quiet prints only
    // failures (to standard error), and Json prints no text line because the event has already
    // gone out.
    const bool show = m_mode == Mode::Normal || (m_mode == Mode::Quiet && code == qrv::FileStatusFailed);
    if (show) {
        clearProgressLine();
        FILE* out = code == qrv::FileStatusFailed && m_mode == Mode::Quiet ? stderr : stdout;
        std::fprintf(out, "%s\n", qPrintable(describe(status)));
        std::fflush(out);
        drawProgressLine();
    }
}

void ProgressReporter::onProgress()
{
    // The finished count is taken from the converter as it stands, not counted here from results.
    m_finished = m_converter.currentProcess();
    if (m_mode == Mode::Json)
        printJson({{QStringLiteral("event"), QStringLiteral("progress")},
                   {QStringLiteral("finished"), m_finished},
                   {QStringLiteral("total"), m_converter.totalInProcess()}});
    drawProgressLine();
}

void ProgressReporter::printSummary(bool cancelled)
{
    clearProgressLine();
    const double seconds = m_timer.elapsed() / 1000.0;
    // The results counted here minus the pre-job inputs give the job's files that reached a
    // result. For example, with a total of 40, and 12 converted, 3 skipped, 2 failed and 1 of
    // those an input set aside, this is 40 - (17 - 1) = 24.
    const int notStarted = m_converter.totalInProcess() - (m_converted + m_skipped + m_failed - m_inputs);
    if (m_mode == Mode::Json) {
        printJson({{QStringLiteral("event"), QStringLiteral("summary")},
                   {QStringLiteral("converted"), m_converted},
                   {QStringLiteral("skipped"), m_skipped},
                   {QStringLiteral("failed"), m_failed},
                   {QStringLiteral("cancelled"), cancelled},
                   {QStringLiteral("notStarted"), notStarted},
                   {QStringLiteral("seconds"), seconds}});
        return;
    }
    // Quiet mode prints no summary; its failures have already gone to standard error.
    if (m_mode == Mode::Quiet)
        return;
    QString line = QStringLiteral("%1 converted, %2 skipped, %3 failed in %4 s")
                       .arg(m_converted)
                       .arg(m_skipped)
                       .arg(m_failed)
                       .arg(seconds, 0, 'f', 1);
    if (cancelled)
        line += QStringLiteral(" (cancelled: %1 not started)").arg(notStarted);
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace qrvcli
