/*
 * Turns an AlertPrompt into a QMessageBox, shows it modally and reads back which button was
 * pressed. run() shows the box directly on the main thread, or when no application object exists.
 * From any other thread it hands a closure to AlertDispatcher, which queues it to the main thread
 * and blocks the caller until the answer is set. Building (makeMessageBox) and reading (answerOf)
 * are kept apart from showing, so a box can be made and read without exec. Each button stores its
 * return code in a dynamic property, and that property is all answerOf reads.
 */
#include "ui/QtAlertController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/AppPaths.h"

namespace qrv::ui {

namespace {

constexpr const char* kReturnCode = "qrvReturnCode";

// The exact button text is compared, so only these three labels count.
bool isSafeAnswer(const QString& text)
{
    static const QStringList safe{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Skip")};
    return safe.contains(text);
}

// Gives the top-level window of a widget, and null for an object that is not a widget.
QWidget* windowOf(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? widget->window() : nullptr;
}

// Puts the read-only list of files between the texts and the buttons.
void addFileList(QMessageBox& box, const QStringList& files)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(QStringLiteral("fileList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(files.join(QLatin1Char('\n')));
    list->setMinimumSize(460, 160);
    list->setAccessibleName(QStringLiteral("Files"));
    // When the box's layout is not a grid or has no button box, the files go into the detailed
    // text instead.
    if (!grid || !buttons) {
        box.setDetailedText(files.join(QLatin1Char('\n')));
        return;
    }
    const int row = grid->rowCount();
    const int columns = grid->columnCount();
    // The button box is taken out and added again one row below the new list, which spans every
    // column.
    grid->removeWidget(buttons);
    grid->addWidget(list, row, 0, 1, columns);
    grid->addWidget(buttons, row + 1, 0, 1, columns);
}

} // namespace

std::unique_ptr<QMessageBox> QtAlertController::makeMessageBox(const AlertPrompt& source, QWidget* parent)
{
    // The texts keep the line breaks of the platform they were written for.
    AlertPrompt prompt = source;
    prompt.title.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    prompt.message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    auto box = std::make_unique<QMessageBox>(parent);
    // More than one button makes the prompt a question, shown with the question icon unless it is
    // critical.
    const bool question = prompt.buttons.size() > 1;
    box->setIcon(prompt.critical ? QMessageBox::Warning : question ? QMessageBox::Question : QMessageBox::Information);
    box->setWindowTitle(prompt.title.isEmpty() ? AppPaths::applicationName() : prompt.title);
    // The title (when there is one) is the main text, the message its detail.
    if (prompt.title.isEmpty() || prompt.kind == AlertPrompt::Kind::MessageWithFiles) {
        box->setText(prompt.title.isEmpty() ? prompt.message : prompt.title);
        if (!prompt.title.isEmpty() && !prompt.message.isEmpty())
            box->setInformativeText(prompt.message);
    } else {
        box->setText(prompt.title);
        box->setInformativeText(prompt.message);
    }
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const QStringList buttons = prompt.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : prompt.buttons;
    // Only three return codes exist, so buttons past the third are not added. The first button
    // accepts and is the default, the second rejects, and the third is an action.
    const int codes[] = {kDefaultReturn, kAlternateReturn, kOtherReturn};
    QPushButton* escape = nullptr;
    for (int i = 0; i < buttons.size() && i < 3; ++i) {
        const QMessageBox::ButtonRole role = i == 0   ? QMessageBox::AcceptRole
                                             : i == 1 ? QMessageBox::RejectRole
                                                      : QMessageBox::ActionRole;
        QPushButton* b = box->addButton(buttons.at(i), role);
        b->setProperty(kReturnCode, codes[i]);
        if (i == 0)
            box->setDefaultButton(b);
        // Escape goes to the first Cancel, No or Skip button. Buttons "Replace" and "Skip" put
        // Skip on Escape. A lone button with another label takes Escape itself.
        if (!escape && isSafeAnswer(buttons.at(i)))
            escape = b;
    }
    if (!escape && buttons.size() == 1)
        escape = box->defaultButton();
    box->setEscapeButton(escape);
    if (!prompt.checkboxTitle.isEmpty())
        box->setCheckBox(new QCheckBox(prompt.checkboxTitle, box.get()));
    // A MessageWithFiles gets the list even when it is empty, and any other prompt gets it when it
    // carries files.
    if (prompt.kind == AlertPrompt::Kind::MessageWithFiles || !prompt.files.isEmpty())
        addFileList(*box, prompt.files);
    return box;
}

AlertAnswer QtAlertController::answerOf(const QMessageBox& box)
{
    AlertAnswer answer;
    // Closing the box by the window manager counts as the safe answer.
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        clicked = box.escapeButton();
    // When there is neither a clicked button nor an escape button, the answer is kAlternateReturn.
    answer.code = clicked ? clicked->property(kReturnCode).toInt() : kAlternateReturn;
    answer.checkbox = box.checkBox() && box.checkBox()->isChecked();
    return answer;
}

namespace {

// Carries a worker's prompt to the main thread. The request is handed over
// under a lock and the main thread is only woken by a queued call, so the
// worker's wait and the main thread's answer are ordered by our own lock.
class AlertDispatcher : public QObject {
    Q_OBJECT
public:
    // A Request lives on the asking thread's stack. The queue's pointer to it stays valid because
    // ask() does not return until done is set.
    struct Request {
        std::function<AlertAnswer()> show;
        AlertAnswer answer;
        bool done = false;
    };

    static AlertDispatcher& instance()
    {
        // Made once and never deleted. It is moved to the application's thread, so queued calls to
        // runPending run there whichever thread asks first.
        static AlertDispatcher* dispatcher = [] {
            auto* d = new AlertDispatcher;
            d->moveToThread(QCoreApplication::instance()->thread());
            return d;
        }();
        return *dispatcher;
    }

    AlertAnswer ask(std::function<AlertAnswer()> show)
    {
        Request request;
        request.show = std::move(show);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(&request);
        }
        // Each request posts one call, but runPending empties the whole queue, so later calls may
        // find nothing to do.
        QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        // The wait releases m_mutex while blocked, and done is set under the same lock, so the
        // answer is written before the worker reads it.
        m_done.wait(lock, [&] { return request.done; });
        return request.answer;
    }

    Q_INVOKABLE void runPending()
    {
        for (;;) {
            Request* request = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (m_requests.empty())
                    return;
                request = m_requests.front();
                m_requests.pop_front();
            }
            // The box is shown without holding the lock, so other workers can queue requests while
            // it is open.
            const AlertAnswer answer = request->show();
            {
                std::lock_guard lock(m_mutex);
                request->answer = answer;
                request->done = true;
            }
            m_done.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Request*> m_requests;
};

} // namespace

QtAlertController::QtAlertController(PreferencesStore* store) : AlertController(store)
{
    // The dispatcher lives on the main thread from the start.
    if (QCoreApplication::instance())
        AlertDispatcher::instance();
}

AlertAnswer QtAlertController::run(const AlertPrompt& prompt, QObject* window)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no main thread to wait for, so the box is shown on
    // the calling thread.
    if (!app || QThread::currentThread() == app->thread())
        return runOnMainThread(prompt, window);
    // A worker waits here until the user has answered on the main thread.
    return AlertDispatcher::instance().ask([this, prompt, window] { return runOnMainThread(prompt, window); });
}

AlertAnswer QtAlertController::runOnMainThread(const AlertPrompt& prompt, QObject* window)
{
    QWidget* parent = windowOf(window);
    // A prompt without a widget window is parented to the active window, but it stays
    // application-modal below.
    if (!parent)
        parent = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = makeMessageBox(prompt, parent);
    box->setWindowModality(windowOf(window) ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    return answerOf(*box);
}

} // namespace qrv::ui

#include "QtAlertController.moc"
