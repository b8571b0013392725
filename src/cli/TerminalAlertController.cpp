/*
 * Answers the alert prompts on the terminal. run first checks the preset answers: a fixed
 * duplicate answer for overwrite prompts, and --yes for confirmations. Otherwise it prints the
 * message and its files on standard error; a prompt with one button is only a message. A question
 * shows its buttons with first-letter shortcuts and reads standard input until an answer matches.
 * With no terminal, or at end of input, the second button's code is returned.
 */
#include "cli/TerminalAlertController.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qrvcli {

using qrv::AlertAnswer;
using qrv::AlertPrompt;

// Both are required because questions are written to standard error and answers are read from
// standard input.
TerminalAlertController::TerminalAlertController(qrv::PreferencesStore* store)
    : AlertController(store), m_interactive(isatty(STDIN_FILENO) && isatty(STDERR_FILENO))
{
}

namespace {

// Reads one line from the terminal; false at end of input or on an interrupt.
bool readLine(QString* line)
{
    char buffer[256];
    // Input longer than 255 bytes is read in pieces, and each piece is taken as a separate answer.
    if (!std::fgets(buffer, sizeof buffer, stdin)) {
        // Resets the end-of-file flag so that a later prompt tries to read again instead of
        // failing at once.
        clearerr(stdin);
        return false;
    }
    *line = QString::fromLocal8Bit(buffer).trimmed();
    return true;
}

QString shortcut(const QString& button)
{
    // Only the first letter, lowercased. Two buttons starting with the same letter share a
    // shortcut, and the earlier one wins in the matching loop.
    return button.left(1).toLower();
}

} // namespace

AlertAnswer TerminalAlertController::run(const AlertPrompt& prompt, QObject*)
{
    if (m_beforeOutput)
        m_beforeOutput();

    const bool question = prompt.buttons.size() > 1;
    // Preset answers return before the message is printed, so nothing about these prompts appears
    // on the terminal.
    if (prompt.kind == AlertPrompt::Kind::Overwrite && m_duplicateAnswer)
        return {*m_duplicateAnswer, true};
    if ((prompt.kind == AlertPrompt::Kind::Confirm || prompt.kind == AlertPrompt::Kind::ConfirmContinue) && m_assumeYes)
        return {kDefaultReturn, false};

    // A question nobody can answer is refused in one line that says how to
    // answer it on the command line.
    const bool confirm = prompt.kind == AlertPrompt::Kind::Confirm || prompt.kind == AlertPrompt::Kind::ConfirmContinue;
    QString text;
    if (!prompt.title.isEmpty())
        text += prompt.title + QStringLiteral(": ");
    text += prompt.message;
    for (const QString& f : prompt.files)
        text += QStringLiteral("\n  ") + f;
    // A confirmation that cannot be asked gets the --yes hint on the same line and returns the
    // second button's code.
    if (question && confirm && !m_interactive) {
        std::fprintf(stderr, "%s (no terminal to answer on; add --yes to answer yes)\n", qPrintable(text));
        std::fflush(stderr);
        return {kAlternateReturn, false};
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));

    if (!question) {
        std::fflush(stderr);
        return {kDefaultReturn, false};
    }
    if (!m_interactive) {
        // No one to ask: the alternate button is the safe answer (Skip, No, Cancel).
        std::fprintf(stderr, "(no terminal to answer on: %s)\n", qPrintable(prompt.buttons.at(1)));
        std::fflush(stderr);
        return {kAlternateReturn, false};
    }

    // "Replace (r), Skip (s), Keep Both (k)"; the first button is the default.
    const int codes[] = {kDefaultReturn, kAlternateReturn, kOtherReturn};
    QStringList choices;
    for (const QString& b : prompt.buttons)
        choices << QStringLiteral("%1 (%2)").arg(b, shortcut(b));
    QString ask = choices.join(QStringLiteral(", "));
    if (!prompt.checkboxTitle.isEmpty())
        ask += QStringLiteral("; add '*' for \"%1\"").arg(prompt.checkboxTitle);
    ask += QStringLiteral(" [%1]: ").arg(shortcut(prompt.buttons.first()));

    for (;;) {
        std::fputs(qPrintable(ask), stderr);
        std::fflush(stderr);
        QString line;
        if (!readLine(&line)) {
            std::fputs("\n", stderr);
            return {kAlternateReturn, false};
        }
        AlertAnswer answer;
        // For example, "s*" sets the checkbox and answers the button starting with s. Without a
        // checkbox title the '*' stays in the line, matches nothing, and the question is asked
        // again.
        if (line.endsWith(QLatin1Char('*')) && !prompt.checkboxTitle.isEmpty()) {
            answer.checkbox = true;
            line.chop(1);
            line = line.trimmed();
        }
        // An empty line, including a bare "*", chooses the first button.
        if (line.isEmpty()) {
            answer.code = kDefaultReturn;
            return answer;
        }
        // An answer matches a button's whole title or its first letter, ignoring case; anything
        // else repeats the prompt.
        for (int i = 0; i < prompt.buttons.size() && i < 3; ++i) {
            const QString& b = prompt.buttons.at(i);
            if (line.compare(shortcut(b), Qt::CaseInsensitive) == 0 || line.compare(b, Qt::CaseInsensitive) == 0) {
                answer.code = codes[i];
                return answer;
            }
        }
    }
}

} // namespace qrvcli
