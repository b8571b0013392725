// The wizard's progress page ("Convert"): starts the job when shown and
// follows it through the engine's properties: the heading ("Processing",
// "Canceling...", "Canceled", "Done."), the counter, the file being
// converted, a progress bar with the time left, and one row per file with
// its status picture. Cancel stops the job after the files already started
// and keeps the page until the job has ended; Close (Next) then closes the
// wizard. The reveal button opens the output folder once the job has ended.
//
// Threading: main thread only; the engine announces its changes here.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <functional>

#include "app/WizardPage.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qrv::app {

// One row of the progress list: a source file and its status code.
struct ConvertObject {
    QString path;
    int done = 0;
};

class ConvertView : public WizardPage {
    Q_OBJECT
    Q_PROPERTY(bool isConverting READ isConverting NOTIFY isConvertingChanged)
    Q_PROPERTY(QString boxTitle READ boxTitle NOTIFY boxTitleChanged)
    Q_PROPERTY(QString currentFileString READ currentFileString NOTIFY currentFileStringChanged)
    Q_PROPERTY(bool showInFinder READ showInFinder NOTIFY showInFinderChanged)

public:
    explicit ConvertView(ConvertWizard* wizard);
    ~ConvertView() override;

    bool OnNextToContinue() override;
    bool CancelToContinue() override;
    void OnDisplay() override;

    bool isConverting() const { return m_isConverting; }
    QString boxTitle() const { return m_boxTitle; }
    QString currentFileString() const { return m_currentFileString; }
    // The output folder can be shown: a fixed folder and no job running.
    bool showInFinder() const;
    const QList<ConvertObject>& allFiles() const { return m_allFiles; }

    // Shows the output folder in the file manager.
    void OnReveal();

    // When the window is not active at the end of a job that ran at least
    // `thresholdMs`, the desktop is told how it went (through `notifier`,
    // a desktop notification unless replaced).
    using Notifier = std::function<void(const QString& summary, const QString& body)>;
    void setNotifier(Notifier notifier, int thresholdMs = kNotifyAfterMs);
    static constexpr int kNotifyAfterMs = 10000;

    QLabel* heading() const { return m_heading; }
    QLabel* counter() const { return m_counter; }
    QLabel* currentFileField() const { return m_currentFile; }
    QListWidget* progressList() const { return m_list; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* revealButton() const { return m_reveal; }

signals:
    void isConvertingChanged();
    void boxTitleChanged();
    void currentFileStringChanged();
    void showInFinderChanged();

private:
    void setBoxTitle(const QString& title);
    void updateCounter();
    void updateFileStatus();
    void opChanged();
    void announceShowInFinder();
    void advanceSpinner();

    bool m_isConverting = false;
    QString m_boxTitle;
    QString m_currentFileString;
    QList<ConvertObject> m_allFiles;
    QHash<QString, int> m_handledFiles; // source path -> row
    QElapsedTimer m_started;
    Notifier m_notifier;
    int m_notifyAfterMs = kNotifyAfterMs;
    int m_spinnerFrame = 0;

    QLabel* m_heading = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_currentFile = nullptr;
    QLabel* m_timeLeft = nullptr;
    QProgressBar* m_progress = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_reveal = nullptr;
    QTimer* m_spinner = nullptr;
};

} // namespace qrv::app
