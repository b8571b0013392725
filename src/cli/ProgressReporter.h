// What qrv-convert prints while a job runs: on a terminal one progress line
// (count, current file, elapsed, estimated rest) kept below the per-file
// result lines; JSON events for scripts; or only failures.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace qrv {
class Converter;
}

namespace qrvcli {

// `text` with control characters written as escapes ("\n", "\t", "\x1b"), so a
// file name cannot break a line of the output or drive the terminal.
QString escapeControls(const QString& text);

class ProgressReporter : public QObject {
    Q_OBJECT
public:
    enum class Mode { Normal, Json, Quiet };
    ProgressReporter(qrv::Converter& converter, Mode mode, QObject* parent = nullptr);

    // Removes the progress line so something else can be printed.
    void clearProgressLine();
    void printSummary(bool cancelled);
    // One JSON object on a line of its own on standard output.
    static void printJson(const QVariantMap& event);
    // An input set aside before the job (not a regular file, an unreadable
    // folder): reported and counted like a file of the job.
    void reportInput(const QString& path, int status, const QString& reason);

    int converted() const { return m_converted; }
    int skipped() const { return m_skipped; }
    int failed() const { return m_failed; }
    int finishedCount() const { return m_finished; }

private:
    void onStatus();
    void printStatus(const QVariantMap& status);
    void onProgress();
    void drawProgressLine();
    QString describe(const QVariantMap& status) const;

    qrv::Converter& m_converter;
    Mode m_mode;
    bool m_terminal = false;
    bool m_lineShown = false;
    QElapsedTimer m_timer;
    QString m_current;
    int m_converted = 0;
    int m_skipped = 0;
    int m_failed = 0;
    int m_finished = 0;
    int m_inputs = 0; // of the counts above, inputs set aside before the job
};

} // namespace qrvcli
