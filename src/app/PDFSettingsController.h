// PDFSettingsController: the PDF settings dialog — the paper menu with its
// size text, the orientation pair, the scale mode and auto-rotate on the
// "page" tab, the document's information and its password on the "meta"
// tab. Every control writes its key at once, so the choices persist even
// when the dialog is cancelled; only the password waits for OK, which
// applies the password rule and then, for an export, asks where to save the
// PDF file ("Save to PDF File"). Shown only to edit the settings, OK ends
// the dialog after the password rule.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qrv {
class PaperMenuModel;
class PreferencesStore;
} // namespace qrv

namespace qrv::app {

class PDFSettingsController : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(
        QString passwordConfirmed READ passwordConfirmed WRITE setPasswordConfirmed NOTIFY passwordConfirmedChanged)
    Q_PROPERTY(QString sizeString READ sizeString NOTIFY sizeStringChanged)

public:
    enum class Purpose {
        Export,       // OK goes on to the save dialog; result() and file() tell the choice
        EditSettings, // OK only confirms the settings
    };

    // Sets the dialog up from `store` (the defaults written when absent, the
    // stored password in both fields, the paper menu, the orientation).
    PDFSettingsController(PreferencesStore& store, QWidget* window, Purpose purpose = Purpose::Export);
    ~PDFSettingsController() override;

    // Runs the dialog window-modal on its window (a sheet) and returns when
    // it is dismissed; true when the user confirmed (and, for an export,
    // chose a file).
    bool showModal();
    // The user confirmed (and chose a file); false after Cancel.
    bool result() const { return m_result; }
    // The chosen output path (export only).
    QString file() const { return m_file; }

    // Where the save dialog's choice comes from; by default the "Save to PDF
    // File" dialog. An empty answer is a cancelled save dialog.
    using SaveFileChooser = std::function<QString(QWidget* parent)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooser = std::move(chooser); }
    static QString runSaveDialog(QWidget* parent);

    QString password() const;
    void setPassword(const QString& password);
    QString passwordConfirmed() const;
    void setPasswordConfirmed(const QString& password);
    QString sizeString() const;

    // OK: the password rule ("Invalid Password!" shows the meta tab), then
    // the save dialog for an export. A cancelled save keeps the dialog open.
    void OnOK();
    // The paper editor ("Custom Sizes..."), then the menu built again.
    void openPaperEditor();

    // The controls, for tests and screenshots.
    QComboBox* paperMenu() const { return m_paperMenu; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    QToolButton* portraitButton() const { return m_portrait; }
    QToolButton* landscapeButton() const { return m_landscape; }
    QRadioButton* fitButton() const { return m_fit; }
    QRadioButton* fillButton() const { return m_fill; }
    QCheckBox* autoRotateBox() const { return m_autoRotate; }
    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* authorField() const { return m_author; }
    QLineEdit* subjectField() const { return m_subject; }
    QLineEdit* keywordsField() const { return m_keywords; }
    QCheckBox* encryptBox() const { return m_encrypt; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* passwordConfirmedField() const { return m_passwordConfirmed; }
    QDialogButtonBox* buttons() const { return m_buttons; }

signals:
    void passwordChanged(const QString& password);
    void passwordConfirmedChanged(const QString& password);
    void sizeStringChanged(const QString& size);

private:
    QWidget* createPageTab();
    QWidget* createMetaTab();
    void fillPaperMenu();
    void OnPaperChoosed(int index);
    void OnOrientation(bool portrait);
    void write(const char* key, const QVariant& value);

    PreferencesStore& m_store;
    Purpose m_purpose;
    std::unique_ptr<PaperMenuModel> m_menu;
    SaveFileChooser m_chooser;
    bool m_result = false;
    QString m_file;
    bool m_filling = false;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_paperMenu = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QToolButton* m_portrait = nullptr;
    QToolButton* m_landscape = nullptr;
    QRadioButton* m_fit = nullptr;
    QRadioButton* m_fill = nullptr;
    QCheckBox* m_autoRotate = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_author = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_keywords = nullptr;
    QCheckBox* m_encrypt = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passwordConfirmed = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace qrv::app
