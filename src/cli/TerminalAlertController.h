// Prompts and messages on the terminal for qrv-convert. Questions are asked
// only when standard input is a terminal; otherwise the safe answer is taken
// at once (nothing overwritten, nothing created) and said on standard error,
// so a script never hangs on a prompt.
#pragma once

#include <functional>
#include <optional>

#include "platform/AlertController.h"

namespace qrvcli {

class TerminalAlertController : public qrv::AlertController {
public:
    explicit TerminalAlertController(qrv::PreferencesStore* store = nullptr);

    // A fixed answer for the duplicate prompt (return code), applied to all items.
    void setDuplicateAnswer(std::optional<int> code) { m_duplicateAnswer = code; }
    // Answer yes to confirmations without asking.
    void setAssumeYes(bool yes) { m_assumeYes = yes; }
    // Called before anything is written to the terminal (clears a progress line).
    void setBeforeOutput(std::function<void()> f) { m_beforeOutput = std::move(f); }
    // Whether questions can be asked at all.
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive) { m_interactive = interactive; }

protected:
    qrv::AlertAnswer run(const qrv::AlertPrompt& prompt, QObject* window) override;

private:
    std::optional<int> m_duplicateAnswer;
    bool m_assumeYes = false;
    bool m_interactive = false;
    std::function<void()> m_beforeOutput;
};

} // namespace qrvcli
