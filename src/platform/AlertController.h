// AlertController: every prompt and message box of the program, with its
// exact texts and buttons. The core asks through this interface only; the
// desktop application shows dialogs, the command line asks on the terminal,
// and tests script the answers. Prompts are shown on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QObject;

namespace qrv {

class PreferencesStore;

// One prompt as the implementations render it.
struct AlertPrompt {
    enum class Kind { Confirm, ConfirmContinue, Message, MessageWithFiles, Overwrite, Custom };
    Kind kind = Kind::Message;
    QString title;
    QString message;
    QStringList buttons;   // default, alternate, other (as many as given)
    QString checkboxTitle; // empty: no check box
    QStringList files;     // shown one per line (MessageWithFiles)
    bool critical = false;
};

// What the user did: which button (return code) and the check box's state.
struct AlertAnswer {
    int code = 0; // 1 default button, 0 alternate, -1 other
    bool checkbox = false;
};

class AlertController {
public:
    // Platform return codes of the buttons.
    static constexpr int kDefaultReturn = 1;
    static constexpr int kAlternateReturn = 0;
    static constexpr int kOtherReturn = -1;

    // `store` keeps the check-box answers; by default the shared settings' store.
    explicit AlertController(PreferencesStore* store = nullptr);
    virtual ~AlertController();

    // The controller the core uses; must be set by the front end at start.
    static AlertController& controller();
    static void setController(std::shared_ptr<AlertController> controller);

    // "Confirm" / message / "Yes", "No": true for "Yes".
    bool confirmWithMessage(const QString& message, QObject* window = nullptr);
    // title / message / "Continue", "Cancel": true for "Continue".
    bool confirmWithTitle(const QString& title, const QString& message, QObject* window = nullptr);
    // (no title) / message / "OK".
    void MsgBox(const QString& message, QObject* window = nullptr);
    // title / message / "OK".
    void MsgBoxWithTitle(const QString& title, const QString& message);
    // title / the paths one per line / "Okay"; `message`, when given, says
    // what happened to the files and what the user can do.
    void MsgBoxWithFiles(const QStringList& files, const QString& title, QObject* window = nullptr,
                         const QString& message = {});
    // The duplicate prompt for `itemName`: "Replace" (1), "Skip" (0),
    // "Keep Both" (-1). With a non-empty `key`, the check box "Apply to all
    // items" is shown and its state stored under `key` in the preferences.
    // When the existing item is one of the files being converted, the
    // message says so and that it will not be replaced.
    int overwriteForItem(const QString& itemName, const QString& key, QObject* window = nullptr,
                         bool existingIsSource = false);
    // The offer to repair an iPhone-compressed PNG met during an import:
    // "Fix It" (true) or "Skip". Ticking "Always fix png files?" with
    // "Fix It" stores YES under "fixPNGImages", so later files are repaired
    // without asking.
    bool askToFixPNG(QObject* window = nullptr);
    // A prompt prepared by the caller; returns its return code.
    int modalAlert(const AlertPrompt& prompt, QObject* window = nullptr);

    static QString overwriteMessage(const QString& itemName);
    static QString overwriteSourceMessage(const QString& itemName);

protected:
    // Shows the prompt and waits for the answer. Called on the main thread.
    virtual AlertAnswer run(const AlertPrompt& prompt, QObject* window) = 0;

private:
    PreferencesStore& store() const;
    PreferencesStore* m_store;
};

} // namespace qrv
