/*
 * Holds one process-wide AlertController, replaced through setController, that the program's
 * prompts go through. Each public method fills in an AlertPrompt with its kind, text and buttons
 * and hands it to the subclass's run(). Until a front end installs a controller, or after a null
 * one is installed, a fallback logs each prompt and answers it with kAlternateReturn and an
 * unchecked box. Some prompts also read or write preference keys through store().
 */
#include "platform/AlertController.h"

#include <QCoreApplication>

#include "platform/Logging.h"
#include "platform/PreferencesStore.h"

namespace qrv {

namespace {

// Used until a front end installs its own: answers every prompt with the
// safe choice (the alternate button) so that nothing is ever overwritten
// or created unasked, and says so on the log.
class SilentAlertController final : public AlertController {
protected:
    AlertAnswer run(const AlertPrompt& prompt, QObject*) override
    {
        qCWarning(lcPlatform, "Unanswered prompt: %s %s", qPrintable(prompt.title), qPrintable(prompt.message));
        // With this answer the confirm methods and askToFixPNG return false, and overwriteForItem
        // returns kAlternateReturn and stores false under its key.
        return {kAlternateReturn, false};
    }
};

std::shared_ptr<AlertController>& current()
{
    // Created on first use and kept for the life of the process. setController replaces the object
    // this holds.
    static std::shared_ptr<AlertController> controller = std::make_shared<SilentAlertController>();
    return controller;
}

} // namespace

AlertController::AlertController(PreferencesStore* store) : m_store(store) {}

AlertController::~AlertController() = default;

AlertController& AlertController::controller()
{
    return *current();
}

void AlertController::setController(std::shared_ptr<AlertController> controller)
{
    // A null controller brings back the fallback, so controller() always has an object to
    // dereference.
    current() = controller ? std::move(controller) : std::make_shared<SilentAlertController>();
}

PreferencesStore& AlertController::store() const
{
    // Without a store given at construction, the shared preferences store is used.
    return m_store ? *m_store : *PreferencesStore::shared();
}

bool AlertController::confirmWithMessage(const QString& message, QObject* window)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Confirm;
    p.title = QStringLiteral("Confirm");
    p.message = message;
    p.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    // Only the first button's code counts as yes. Any other code, including the fallback's, is a
    // no.
    return run(p, window).code == kDefaultReturn;
}

bool AlertController::confirmWithTitle(const QString& title, const QString& message, QObject* window)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::ConfirmContinue;
    p.title = title;
    p.message = message;
    p.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
    return run(p, window).code == kDefaultReturn;
}

void AlertController::MsgBox(const QString& message, QObject* window)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Message;
    p.message = message;
    p.buttons = {QStringLiteral("OK")};
    run(p, window);
}

void AlertController::MsgBoxWithTitle(const QString& title, const QString& message)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Message;
    p.title = title;
    p.message = message;
    p.buttons = {QStringLiteral("OK")};
    run(p, nullptr);
}

void AlertController::MsgBoxWithFiles(const QStringList& files, const QString& title, QObject* window,
                                      const QString& message)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::MessageWithFiles;
    p.title = title;
    p.message = message;
    p.files = files;
    p.buttons = {QStringLiteral("Okay")};
    run(p, window);
}

QString AlertController::overwriteMessage(const QString& itemName)
{
    return QStringLiteral("The item named '%1' already exists in thislocation. Do you want to replace it or keep both?")
        .arg(itemName);
}

QString AlertController::overwriteSourceMessage(const QString& itemName)
{
    return QStringLiteral("The item named '%1' already exists in this location and is one of the files being "
                          "converted, so it will not be replaced. Do you want to skip it or keep both?")
        .arg(itemName);
}

int AlertController::overwriteForItem(const QString& itemName, const QString& key, QObject* window,
                                      bool existingIsSource)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Overwrite;
    p.message = existingIsSource ? overwriteSourceMessage(itemName) : overwriteMessage(itemName);
    p.buttons = {QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Keep Both")};
    p.critical = true;
    // A blank or whitespace-only key means no checkbox is shown and no preference is touched.
    const bool withKey = !key.trimmed().isEmpty();
    if (withKey) {
        // The key is reset to false before the prompt, so afterwards it holds only this prompt's
        // checkbox state.
        store().setValue(key, false);
        store().sync();
        p.checkboxTitle = QStringLiteral("Apply to all items");
    }
    const AlertAnswer answer = run(p, window);
    if (withKey) {
        store().setValue(key, answer.checkbox);
        store().sync();
    }
    // The code is returned exactly as the controller gave it. Mapping it to Replace, Skip or Keep
    // Both is up to the caller.
    return answer.code;
}

bool AlertController::askToFixPNG(QObject* window)
{
    AlertPrompt p;
    p.kind = AlertPrompt::Kind::Custom;
    p.title = QStringLiteral("Bad PNG Format!");
    p.message = QStringLiteral("This file seems to be an iPhone compressed png file, which can not be recognized by "
                               "system.\n\nWould you like to fix these kind of png format files automatically?");
    p.buttons = {QStringLiteral("Fix It"), QStringLiteral("Skip")};
    p.checkboxTitle = QStringLiteral("Always fix png files?");
    const AlertAnswer answer = run(p, window);
    const bool fix = answer.code == kDefaultReturn;
    // "fixPNGImages" is only ever set to true here; choosing Skip with the box checked stores
    // nothing.
    if (fix && answer.checkbox) {
        store().setValue(QStringLiteral("fixPNGImages"), true);
        store().sync();
    }
    return fix;
}

int AlertController::modalAlert(const AlertPrompt& prompt, QObject* window)
{
    // Passes the caller's own prompt through unchanged and drops the checkbox state of the answer.
    return run(prompt, window).code;
}

} // namespace qrv
