// The desktop application's prompts: every AlertPrompt of the core as a
// QMessageBox with the prompt's texts, its buttons (the first one the
// default), its check box, and for file lists a scrollable read-only list.
// Given a window, the box is window-modal on it (a sheet); otherwise modal to
// the application.
//
// Threading: may be asked from any thread. A worker's prompt is shown on the
// main thread while the worker waits for the answer.
#pragma once

#include <memory>

#include "platform/AlertController.h"

class QMessageBox;
class QWidget;

namespace qrv::ui {

class QtAlertController : public AlertController {
public:
    // Made on the main thread (before any worker can ask).
    explicit QtAlertController(PreferencesStore* store = nullptr);

    // The box that run() shows for `prompt`, not yet shown: buttons in the
    // prompt's order, the first the default, the safe one (Cancel, No, Skip)
    // on Escape. Main thread only.
    static std::unique_ptr<QMessageBox> makeMessageBox(const AlertPrompt& prompt, QWidget* parent);
    // The return code of the button the user pressed on a box of makeMessageBox.
    static AlertAnswer answerOf(const QMessageBox& box);

protected:
    AlertAnswer run(const AlertPrompt& prompt, QObject* window) override;

private:
    AlertAnswer runOnMainThread(const AlertPrompt& prompt, QObject* window);
};

} // namespace qrv::ui
