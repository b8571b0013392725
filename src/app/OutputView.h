// The wizard's output page ("Output"): the naming rule with its template and
// a sample name, the file format with its options sheet (JPEG and TIFF), and
// the output folder menu (the folder beside each photo, the user's Documents
// and Pictures, a folder of the user's choice, and up to five recent
// folders). Next checks the folder through the engine, which may offer to
// create it. Below the format, what the photo shown becomes and the whole
// job's dry run.
//
// Threading: main thread only; the measurement and the dry run are worked
// out on workers of their own.
#pragma once

#include <QPointer>
#include <mutex>
#include <thread>

#include "app/WizardPage.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace qrv::app {

class OutputEstimator;

class OutputView : public WizardPage {
    Q_OBJECT
    Q_PROPERTY(bool canConfig READ canConfig NOTIFY canConfigChanged)

public:
    explicit OutputView(ConvertWizard* wizard);
    ~OutputView() override;

    bool OnNextToContinue() override;
    void OnDisplay() override;

    // JPEG and TIFF have options.
    bool canConfig() const;

    // The folder menu as it is now (rebuilt on every change of the folder).
    QMenu* folderMenu() const { return m_folderMenu; }
    // The menu's choices.
    void chooseOriginalFilePath();
    void chooseDocuments();
    void choosePictures();
    void chooseCustom();
    void chooseRecent(const QString& path);
    // A folder chosen from the menu or the chooser: becomes the output
    // folder, joins the recent folders unless it is relative to the photos.
    void chooseFolder(const QString& path);

    // Opens the options sheet of the format (none for PNG, GIF, BMP).
    QDialog* OnOptions();
    QDialog* optionsSheet() const { return m_sheet; }

    QComboBox* renameRuleChoice() const { return m_rule; }
    QLineEdit* templateField() const { return m_template; }
    QLabel* sampleName() const { return m_sample; }
    QComboBox* formatChoice() const { return m_format; }
    QPushButton* optionsButton() const { return m_options; }
    QPushButton* folderButton() const { return m_folder; }
    // What the photo shown (the action page's, else the first) will become:
    // pixel and file size from a real conversion, measured off the main thread.
    QLabel* estimateLabel() const { return m_estimate; }
    // Measures again (done on display and after every change of the settings).
    void updateEstimate();
    // The whole job's dry run in one line ("40 files -> ~/Pictures/Web; 3
    // already exist"): the job's own naming and collision rules walked on a
    // worker, nothing written. Worked out again with the estimate.
    QLabel* planLabel() const { return m_plan; }
    void updatePlan();

signals:
    void canConfigChanged();
    // The estimate label shows a new measurement.
    void estimateShown();
    // The plan label shows a new dry run.
    void planShown();

private:
    void rebuildFolderMenu();
    void refreshRule();
    // The worker's line, handed over under m_planMutex.
    Q_INVOKABLE void planArrived();

    QComboBox* m_rule = nullptr;
    QLineEdit* m_template = nullptr;
    QLabel* m_sample = nullptr;
    QComboBox* m_format = nullptr;
    QPushButton* m_options = nullptr;
    QPushButton* m_folder = nullptr;
    QMenu* m_folderMenu = nullptr;
    QPointer<QDialog> m_sheet;
    QLabel* m_estimate = nullptr;
    QTimer* m_estimateDelay = nullptr;
    OutputEstimator* m_estimator = nullptr;
    QLabel* m_plan = nullptr;
    // One dry run at a time; a change while it runs asks for one more after it.
    std::thread m_planWorker;
    std::mutex m_planMutex;
    QString m_planLine; // under m_planMutex
    bool m_planRunning = false;
    bool m_planAgain = false;
};

} // namespace qrv::app
