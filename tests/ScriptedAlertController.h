// An alert controller for tests: records every prompt and answers from a
// script (a queue of answers); an empty script answers with the alternate
// button.
#pragma once

#include <QList>
#include <QQueue>
#include <functional>

#include "platform/AlertController.h"

namespace qrvtest {

class ScriptedAlertController : public qrv::AlertController {
public:
    using AlertController::AlertController;

    void answer(int code, bool checkbox = false) { m_script.enqueue({code, checkbox}); }
    // Called with every prompt before it is answered.
    std::function<void(const qrv::AlertPrompt&)> onPrompt;
    const QList<qrv::AlertPrompt>& prompts() const { return m_prompts; }
    // The window each prompt was shown on.
    const QList<QObject*>& windows() const { return m_windows; }
    int remainingAnswers() const { return int(m_script.size()); }

protected:
    qrv::AlertAnswer run(const qrv::AlertPrompt& prompt, QObject* window) override
    {
        m_prompts << prompt;
        m_windows << window;
        if (onPrompt)
            onPrompt(prompt);
        return m_script.isEmpty() ? qrv::AlertAnswer{kAlternateReturn, false} : m_script.dequeue();
    }

private:
    QQueue<qrv::AlertAnswer> m_script;
    QList<qrv::AlertPrompt> m_prompts;
    QList<QObject*> m_windows;
};

} // namespace qrvtest
