// The Qt prompts: what a box shows for each kind of prompt, the answer it
// gives back, and prompts asked from a worker thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "platform/PreferencesStore.h"
#include "ui/QtAlertController.h"

using namespace qrv;

namespace {

// Collects the text of every button in the box's own order, so callers either search it or compare
// it as a whole list.
QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* b : box.buttons())
        texts << b->text();
    return texts;
}

// Exact text match only; the first match wins, and a miss or a button that is not a QPushButton
// gives nullptr, which makes answerSoon reject the box instead.
QPushButton* buttonNamed(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// The message box on screen, if any.
QMessageBox* visibleBox()
{
    // Only a visible box counts, so a box that has been built but not yet shown is passed over and
    // the polling timer keeps waiting for it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Clicks `button` of the next box shown (ticking its check box first when
// asked), from a timer so that it works inside the box's own event loop.
// `seen` runs first with the box.
void answerSoon(const QString& button, bool tick = false, std::function<void(QMessageBox*)> seen = {})
{
    // The timer belongs to the application object so it outlives this call, and it polls every 10
    // ms because the box appears only after the code under test enters its modal loop.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, tick, seen] {
        QMessageBox* box = visibleBox();
        if (!box)
            return;
        // Stopping before the click keeps a later tick from answering a box that belongs to the
        // next prompt; deleteLater is needed because this runs inside the timer's own timeout.
        timer->stop();
        timer->deleteLater();
        if (seen)
            seen(box);
        // The check box is ticked before the click so the state is already set when the answer is
        // read.
        if (tick && box->checkBox())
            box->checkBox()->setChecked(true);
        if (QPushButton* b = buttonNamed(*box, button))
            b->click();
        else
            box->reject();
    });
    timer->start();
}

} // namespace

TEST(QtAlertController, BoxesShowThePromptsTextsButtonsAndFiles)
{
    AlertPrompt overwrite;
    overwrite.kind = AlertPrompt::Kind::Overwrite;
    overwrite.message = QStringLiteral("The item named 'a.jpg' already exists");
    overwrite.buttons = {QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Keep Both")};
    overwrite.checkboxTitle = QStringLiteral("Apply to all items");
    // A null parent still gives a full box; it is inspected without ever being shown.
    auto box = ui::QtAlertController::makeMessageBox(overwrite, nullptr);
    EXPECT_EQ(box->text(), overwrite.message);
    const QStringList texts = buttonTexts(*box);
    EXPECT_EQ(texts.size(), 3);
    for (const QString& b : overwrite.buttons)
        EXPECT_TRUE(texts.contains(b)) << b.toStdString();
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Replace"));
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Skip")); // Escape is the safe answer
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Apply to all items"));

    AlertPrompt confirm;
    confirm.title = QStringLiteral("Confirm");
    // Because this prompt has a title, the title becomes both the window title and the main text,
    // and the message moves to the informative text with its \r\n pairs turned into \n.
    confirm.message = QStringLiteral("Still working.\r\n\r\nDo you really want to quit?");
    confirm.buttons = {QStringLiteral("Quit"), QStringLiteral("Cancel")};
    box = ui::QtAlertController::makeMessageBox(confirm, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
    EXPECT_EQ(box->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Still working.\n\nDo you really want to quit?"));
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(box->checkBox(), nullptr);

    AlertPrompt files;
    files.kind = AlertPrompt::Kind::MessageWithFiles;
    files.title = QStringLiteral("These files could not be imported. (Unrecognized format)");
    files.files = {QStringLiteral("/a/one.txt"), QStringLiteral("/b/two.pdf")};
    files.buttons = {QStringLiteral("Okay")};
    box = ui::QtAlertController::makeMessageBox(files, nullptr);
    EXPECT_EQ(box->text(), files.title);
    auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("fileList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isReadOnly());
    // Paths are joined with \n, one per line, with no trailing newline.
    EXPECT_EQ(list->toPlainText(), QStringLiteral("/a/one.txt\n/b/two.pdf"));
    EXPECT_EQ(buttonTexts(*box), QStringList{QStringLiteral("Okay")});
}

TEST(QtAlertController, AnswersComeBackWithTheirCodesAndCheckBox)
{
    // The in-memory store lets the test read back what the check box wrote under the key passed to
    // overwriteForItem.
    auto store = std::make_shared<MemoryPreferencesStore>();
    ui::QtAlertController alerts(store.get());

    answerSoon(QStringLiteral("Keep Both"), true);
    EXPECT_EQ(alerts.overwriteForItem(QStringLiteral("a.jpg"), QStringLiteral("OperationOnDuplicates")),
              AlertController::kOtherReturn);
    EXPECT_TRUE(store->value(QStringLiteral("OperationOnDuplicates")).toBool());

    // "Skip" is the second button and gives kAlternateReturn, and the untick is stored as false,
    // so the key is written on every answer, not only when ticked.
    answerSoon(QStringLiteral("Skip"));
    EXPECT_EQ(alerts.overwriteForItem(QStringLiteral("a.jpg"), QStringLiteral("OperationOnDuplicates")),
              AlertController::kAlternateReturn);
    EXPECT_FALSE(store->value(QStringLiteral("OperationOnDuplicates")).toBool());

    answerSoon(QStringLiteral("Yes"));
    EXPECT_TRUE(alerts.confirmWithMessage(QStringLiteral("Create the folder?")));
}

TEST(QtAlertController, AWorkersPromptIsShownOnTheMainThreadWhileTheWorkerWaits)
{
    ui::QtAlertController alerts;
    // The starting value 99 is not a return code, so a worker that never writes its answer fails
    // the last check.
    std::atomic<int> code{99};
    std::atomic<bool> done{false};
    QString shownText;
    QThread* shownOn = nullptr;
    bool workerWaited = false;
    // The callback runs on the main thread from the timer; it notes the box's thread and whether
    // the worker was still blocked at that moment.
    answerSoon(QStringLiteral("Skip"), false, [&](QMessageBox* box) {
        shownText = box->text();
        shownOn = box->thread();
        workerWaited = !done.load();
    });
    std::thread worker([&] {
        AlertPrompt p;
        p.kind = AlertPrompt::Kind::Custom;
        p.title = QStringLiteral("Bad PNG Format!");
        p.message = QStringLiteral("This file seems to be an iPhone compressed png file");
        p.buttons = {QStringLiteral("Fix It"), QStringLiteral("Skip")};
        code = alerts.modalAlert(p);
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // The main thread has to keep pumping events so the worker's prompt can be shown here, and the
    // 20-second cap stops a lost prompt from hanging the run.
    while (!done.load() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(shownText, QStringLiteral("Bad PNG Format!"));
    EXPECT_EQ(shownOn, QThread::currentThread());
    EXPECT_TRUE(workerWaited);
    EXPECT_EQ(code.load(), AlertController::kAlternateReturn);
}
