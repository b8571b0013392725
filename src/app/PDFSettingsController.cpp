/*
 * Builds the PDF settings dialog over a PreferencesStore. The Page tab holds paper, orientation,
 * fit or fill, and auto-rotation; the Document tab holds title, author, subject, keywords and
 * password protection. The orientation, scale, rotation, metadata and encryption controls write
 * their values into the store through write() the moment they change, before OK or Cancel. The two
 * password fields are only checked, by OnOK through confirmPassword. The paper combo mirrors a
 * PaperMenuModel row for row, and its editor entry opens PaperDefineController after the selection
 * signal returns, then rebuilds the model and the combo. With the Export purpose, OK also asks for
 * a file path, kept in m_file.
 */
#include "app/PDFSettingsController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/PaperDefineController.h"
#include "pdf/PaperLists.h"
#include "pdf/PaperMenuModel.h"
#include "pdf/PdfPreferences.h"
#include "platform/AlertController.h"
#include "platform/PreferencesStore.h"

namespace qrv::app {

namespace {

// A sheet of paper standing up or lying down, with a few lines of "content",
// drawn in the palette's text colour so it reads on light and dark themes.
QIcon orientationIcon(bool portrait, const QPalette& palette)
{
    // Six pixmaps go into the icon, at sizes 24, 32 and 48 and device pixel ratios 1 and 2. This
    // lets QIcon pick a sharp one for the 32 px buttons on normal and high-density screens.
    QIcon icon;
    for (int size : {24, 32, 48}) {
        for (qreal dpr : {1.0, 2.0}) {
            QPixmap pixmap(QSize(size, size) * dpr);
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // The sheet is 82% by 62% of the icon and centred. At size 32 in portrait it is 19.84
            // wide and 26.24 tall, placed at (6.08, 2.88).
            const qreal longSide = size * 0.82;
            const qreal shortSide = size * 0.62;
            const QSizeF sheet = portrait ? QSizeF(shortSide, longSide) : QSizeF(longSide, shortSide);
            const QRectF r((size - sheet.width()) / 2, (size - sheet.height()) / 2, sheet.width(), sheet.height());
            // The outline width scales with the size but never drops below 1: 32 gives 1.6 and 24
            // gives 1.2.
            QPen pen(palette.color(QPalette::WindowText), qMax(1.0, size / 20.0));
            p.setPen(pen);
            p.setBrush(palette.color(QPalette::Base));
            p.drawRoundedRect(r, size / 16.0, size / 16.0);
            // The content sits size/7 inside the sheet. Its top half is a block in the highlight
            // colour, followed by two bars at 65% and 87% of its height, the second 60% as wide.
            const qreal inset = size / 7.0;
            const QRectF content = r.adjusted(inset, inset, -inset, -inset);
            p.setPen(Qt::NoPen);
            p.setBrush(palette.color(QPalette::Highlight));
            p.drawRect(QRectF(content.topLeft(), QSizeF(content.width(), content.height() * 0.5)));
            p.setBrush(palette.color(QPalette::WindowText));
            const qreal line = qMax(1.0, size / 24.0);
            for (int i = 0; i < 2; ++i)
                p.drawRect(QRectF(content.left(), content.top() + content.height() * (0.65 + 0.22 * i),
                                  content.width() * (i ? 0.6 : 1.0), line));
            // Painting must end before the pixmap is handed to the icon.
            p.end();
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

} // namespace

PDFSettingsController::PDFSettingsController(PreferencesStore& store, QWidget* window, Purpose purpose)
    : QDialog(window), m_store(store), m_purpose(purpose)
{
    setObjectName(QStringLiteral("PDFSettings"));
    setWindowTitle(purpose == Purpose::Export ? QStringLiteral("Export PDF") : QStringLiteral("PDF Settings"));
    setAccessibleName(windowTitle());

    // Set-up in its order: the defaults of absent keys, the stored password
    // in both fields, the paper menu, the orientation buttons.
    writeDialogDefaults(m_store);

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(createPageTab(), QStringLiteral("Page"));
    m_tabs->addTab(createMetaTab(), QStringLiteral("Document"));
    layout->addWidget(m_tabs);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // For export, OK becomes "Export…" because OnOK then asks for a file.
    if (purpose == Purpose::Export) {
        m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export…"));
        m_buttons->button(QDialogButtonBox::Ok)->setToolTip(QStringLiteral("Choose where to save the PDF file"));
    }
    connect(m_buttons, &QDialogButtonBox::accepted, this, &PDFSettingsController::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    // Fills both fields once createMetaTab has made them; the setters dereference the field
    // pointers, so this must follow the tabs.
    const QString stored = m_store.value(QLatin1String(kPdfPasswordKey)).toString();
    setPassword(stored);
    setPasswordConfirmed(stored);

    // The model is made only now. Until fillPaperMenu adds rows the combo is empty, so
    // OnPaperChoosed, which uses m_menu, has not been reached yet.
    m_menu = std::make_unique<PaperMenuModel>(m_store);
    fillPaperMenu();

    // setChecked emits toggled, not clicked, so restoring the orientation writes nothing back.
    // OnOrientation runs only on a click.
    const bool portrait = pdfSetting(m_store, kPdfOrientationPortraitKey).toBool();
    m_portrait->setChecked(portrait);
    m_landscape->setChecked(!portrait);
}

PDFSettingsController::~PDFSettingsController() = default;

QWidget* PDFSettingsController::createPageTab()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("page"));
    auto* form = new QFormLayout(page);

    m_paperMenu = new QComboBox(page);
    m_paperMenu->setAccessibleName(QStringLiteral("Paper"));
    m_paperMenu->setToolTip(QStringLiteral("The paper of every page; \"Custom Sizes...\" edits your own papers"));
    m_paperMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_paperMenu, &QComboBox::currentIndexChanged, this, &PDFSettingsController::OnPaperChoosed);
    form->addRow(QStringLiteral("Paper:"), m_paperMenu);

    m_sizeLabel = new QLabel(page);
    m_sizeLabel->setAccessibleName(QStringLiteral("Paper size"));
    m_sizeLabel->setEnabled(false); // the dimmed look of a secondary text
    form->addRow(QString(), m_sizeLabel);

    auto* orientation = new QWidget(page);
    auto* orientationRow = new QHBoxLayout(orientation);
    orientationRow->setContentsMargins(0, 0, 0, 0);
    // The group keeps one button checked; OnOrientation still sets both buttons itself after
    // writing.
    auto* group = new QButtonGroup(orientation);
    group->setExclusive(true);
    auto makeOrientationButton = [&](bool portrait) {
        auto* button = new QToolButton(orientation);
        const QString text = portrait ? QStringLiteral("Portrait") : QStringLiteral("Landscape");
        button->setObjectName(portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
        button->setText(text);
        button->setAccessibleName(text);
        button->setToolTip(portrait ? QStringLiteral("Pages taller than wide")
                                    : QStringLiteral("Pages wider than tall (the paper turned)"));
        // The icon takes the dialog's palette as it is now.
        button->setIcon(orientationIcon(portrait, palette()));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumWidth(84);
        group->addButton(button);
        orientationRow->addWidget(button);
        // Each button's lambda passes its own orientation, so clicking the button already checked
        // writes the same value again.
        connect(button, &QToolButton::clicked, this, [this, portrait] { OnOrientation(portrait); });
        return button;
    };
    m_portrait = makeOrientationButton(true);
    m_landscape = makeOrientationButton(false);
    orientationRow->addStretch();
    form->addRow(QStringLiteral("Orientation:"), orientation);

    auto* scale = new QWidget(page);
    auto* scaleColumn = new QVBoxLayout(scale);
    scaleColumn->setContentsMargins(0, 0, 0, 0);
    m_fit = new QRadioButton(QStringLiteral("Fit: show the whole image"), scale);
    m_fit->setToolTip(QStringLiteral("Each image as large as the printable area allows, nothing cut off"));
    m_fill = new QRadioButton(QStringLiteral("Fill: cover the printable area, cropping the image"), scale);
    m_fill->setToolTip(QStringLiteral("Each image covers the printable area; its edges may be cut off"));
    // A stored mode of 1 means Fit; any other value, e.g. 0, checks Fill. The two radios share a
    // parent and so exclude each other.
    const bool fit = pdfSetting(m_store, kPdfImageScaleModeKey).toInt() == 1;
    m_fit->setChecked(fit);
    m_fill->setChecked(!fit);
    // Only Fit is connected. Checking Fill unchecks Fit, whose toggled(false) writes 0, so one
    // connection covers both. The checks above come before it, so set-up writes nothing.
    connect(m_fit, &QRadioButton::toggled, this, [this](bool on) { write(kPdfImageScaleModeKey, on ? 1 : 0); });
    scaleColumn->addWidget(m_fit);
    scaleColumn->addWidget(m_fill);
    form->addRow(QStringLiteral("Scale:"), scale);

    m_autoRotate = new QCheckBox(QStringLiteral("Turn images to match the page"), page);
    m_autoRotate->setToolTip(
        QStringLiteral("Turn an image a quarter when it lies the other way than the printable area"));
    // Checked before the connection, so set-up does not write the value back.
    m_autoRotate->setChecked(pdfSetting(m_store, kPdfImageAutoRotateKey).toBool());
    connect(m_autoRotate, &QCheckBox::toggled, this, [this](bool on) { write(kPdfImageAutoRotateKey, on); });
    form->addRow(QStringLiteral("Rotation:"), m_autoRotate);
    return page;
}

QWidget* PDFSettingsController::createMetaTab()
{
    auto* meta = new QWidget(this);
    meta->setObjectName(QStringLiteral("meta"));
    auto* column = new QVBoxLayout(meta);

    auto* info = new QGroupBox(QStringLiteral("Document information"), meta);
    auto* form = new QFormLayout(info);
    // Each field is filled from its key before it is connected. From then on it writes every text
    // change, typed or set by code, under that key. The lambda keeps the key pointer, so the key
    // must outlive the dialog.
    auto makeField = [&](const char* key, const QString& label, const QString& tip) {
        auto* field = new QLineEdit(info);
        field->setAccessibleName(label);
        field->setToolTip(tip);
        field->setText(m_store.value(QLatin1String(key)).toString());
        connect(field, &QLineEdit::textChanged, this, [this, key](const QString& text) { write(key, text); });
        form->addRow(label + QLatin1Char(':'), field);
        return field;
    };
    m_title = makeField(kPdfMetaTitleKey, QStringLiteral("Title"), QStringLiteral("The document's title"));
    m_author = makeField(kPdfMetaAuthorKey, QStringLiteral("Author"), QStringLiteral("The document's author"));
    m_subject = makeField(kPdfMetaSubjectKey, QStringLiteral("Subject"), QStringLiteral("What the document is about"));
    m_keywords = makeField(kPdfMetaKeywordsKey, QStringLiteral("Keywords"),
                           QStringLiteral("Words to find the document by, as you type them"));
    column->addWidget(info);

    auto* security = new QGroupBox(QStringLiteral("Security"), meta);
    auto* securityForm = new QFormLayout(security);
    m_encrypt = new QCheckBox(QStringLiteral("Protect the document with a password"), security);
    m_encrypt->setToolTip(QStringLiteral("The PDF file asks for the password before it opens"));
    m_encrypt->setChecked(pdfSetting(m_store, kPdfMetaEncryptedKey).toBool());
    securityForm->addRow(m_encrypt);
    // The password fields get no store connection; their changes go out only as passwordChanged
    // and passwordConfirmedChanged.
    auto makePassword = [&](const QString& label, const QString& tip) {
        auto* field = new QLineEdit(security);
        field->setEchoMode(QLineEdit::Password);
        field->setAccessibleName(label);
        field->setToolTip(tip);
        securityForm->addRow(label + QLatin1Char(':'), field);
        return field;
    };
    m_password = makePassword(QStringLiteral("Password"), QStringLiteral("The password that opens the document"));
    m_passwordConfirmed =
        makePassword(QStringLiteral("Confirm"), QStringLiteral("The same password again, to rule out a typing error"));
    connect(m_password, &QLineEdit::textChanged, this, &PDFSettingsController::passwordChanged);
    connect(m_passwordConfirmed, &QLineEdit::textChanged, this, &PDFSettingsController::passwordConfirmedChanged);
    // Both password fields are enabled only while the checkbox is checked: set once now, then on
    // every toggle after the flag is written.
    auto enablePasswords = [this](bool on) {
        m_password->setEnabled(on);
        m_passwordConfirmed->setEnabled(on);
    };
    enablePasswords(m_encrypt->isChecked());
    connect(m_encrypt, &QCheckBox::toggled, this, [this, enablePasswords](bool on) {
        write(kPdfMetaEncryptedKey, on);
        enablePasswords(on);
    });
    column->addWidget(security);
    column->addStretch();
    return meta;
}

bool PDFSettingsController::showModal()
{
    m_result = false;
    // m_result is reset on every showing and becomes true only when OnOK passes every check, so
    // closing, Escape or Cancel return false. Without a parent the dialog blocks the whole
    // application.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    exec();
    return m_result;
}

QString PDFSettingsController::runSaveDialog(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Save to PDF File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF document (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setWindowModality(Qt::WindowModal);
    // Cancel and an empty selection both give an empty string. The default suffix adds ".pdf" to a
    // name typed without it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString PDFSettingsController::password() const
{
    return m_password->text();
}

void PDFSettingsController::setPassword(const QString& password)
{
    m_password->setText(password);
}

QString PDFSettingsController::passwordConfirmed() const
{
    return m_passwordConfirmed->text();
}

void PDFSettingsController::setPasswordConfirmed(const QString& password)
{
    m_passwordConfirmed->setText(password);
}

QString PDFSettingsController::sizeString() const
{
    // Empty until the paper model exists.
    return m_menu ? m_menu->sizeString() : QString();
}

void PDFSettingsController::OnOK()
{
    // confirmPassword rules on the pair, and a non-empty result is the message to show. The
    // Document tab (object name "meta") is then brought forward so the fields are in view, and the
    // dialog stays open.
    const QString refused = confirmPassword(m_store, password(), passwordConfirmed());
    if (!refused.isEmpty()) {
        AlertController::controller().MsgBox(refused, this);
        m_tabs->setCurrentWidget(m_tabs->findChild<QWidget*>(QStringLiteral("meta")));
        return;
    }
    if (m_purpose == Purpose::Export) {
        // m_chooser, when set, takes the place of the file dialog and gets this dialog as its
        // parent.
        const QString path = m_chooser ? m_chooser(this) : runSaveDialog(this);
        if (path.isEmpty())
            return; // a cancelled save dialog keeps the settings open
        m_file = path;
    }
    m_result = true;
    accept();
}

void PDFSettingsController::fillPaperMenu()
{
    // The combo's rows are the model's entries one for one: separators are
    // real separator rows.
    m_filling = true;
    // m_filling stops OnPaperChoosed while clear, the inserts and setCurrentIndex move the index,
    // so refilling never counts as a user choice.
    m_paperMenu->clear();
    const auto& entries = m_menu->entries();
    for (int i = 0; i < entries.size(); ++i) {
        const PaperMenuEntry& e = entries[i];
        // Inserting the separator at the row's own index keeps row i equal to entry i. The index
        // OnPaperChoosed passes to choose therefore names the same entry.
        if (e.kind == PaperMenuEntry::Kind::Separator)
            m_paperMenu->insertSeparator(i);
        else
            m_paperMenu->addItem(e.title);
    }
    // The selected row comes from the model; the size label and sizeStringChanged follow once the
    // guard is off.
    m_paperMenu->setCurrentIndex(m_menu->selectedIndex());
    m_filling = false;
    m_sizeLabel->setText(m_menu->sizeString());
    emit sizeStringChanged(m_menu->sizeString());
}

void PDFSettingsController::OnPaperChoosed(int index)
{
    // The index is -1 when the combo is empty.
    if (m_filling || index < 0)
        return;
    // A paper choice updates the size label. The editor entry is deferred through the event queue,
    // and a Nothing choice changes nothing here.
    switch (m_menu->choose(index)) {
    case PaperMenuModel::Choice::PaperChosen:
        m_sizeLabel->setText(m_menu->sizeString());
        emit sizeStringChanged(m_menu->sizeString());
        break;
    case PaperMenuModel::Choice::OpenEditor:
        // After the signal returns: the editor runs its own modal loop.
        QMetaObject::invokeMethod(this, &PDFSettingsController::openPaperEditor, Qt::QueuedConnection);
        break;
    case PaperMenuModel::Choice::Nothing:
        break;
    }
}

void PDFSettingsController::openPaperEditor()
{
    {
        // The editor is scoped so that it is gone before the model rebuilds from the store it
        // edited. showModal returns only when the editor closes.
        PaperDefineController editor(m_store, this);
        editor.showModal();
    }
    // Rebuilding and refilling bring the combo back to the model's selected row, which may include
    // the papers just edited.
    m_menu->rebuild();
    fillPaperMenu();
}

void PDFSettingsController::OnOrientation(bool portrait)
{
    // The value is stored first, then both buttons are set, so the checks match what was just
    // written.
    write(kPdfOrientationPortraitKey, portrait);
    m_portrait->setChecked(portrait);
    m_landscape->setChecked(!portrait);
}

void PDFSettingsController::write(const char* key, const QVariant& value)
{
    // Every change is synced at once, so typing in a text field syncs once per keystroke.
    m_store.setValue(QLatin1String(key), value);
    m_store.sync();
}

} // namespace qrv::app
