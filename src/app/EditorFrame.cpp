/*
 * Lays out the shared editor dialog: a stretching preview on the left, a fixed-width column with
 * the name field and caller-filled tabs on the right, and Save/Cancel below. It returns the
 * widgets, and the caller connects the buttons.
 */
#include "app/EditorFrame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/ImagePreview.h"

namespace qrv::app {

EditorFrame makeEditorFrame(QDialog* dialog, const QString& previewTip, const QString& nameTip,
                            const std::function<void(QTabWidget* tabs)>& addPages)
{
    EditorFrame f;
    // The accessible name is copied from the window title, so callers set the title before
    // calling.
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QHBoxLayout();
    layout->addLayout(body, 1);
    f.preview = new ui::ImagePreview(dialog);
    f.preview->setPlaceholderText(QStringLiteral("Drawing the preview…"));
    f.preview->setToolTip(previewTip);
    body->addWidget(f.preview, 1);

    auto* controlsPane = new QWidget(dialog);
    // The controls keep a fixed 460 px width, and any extra window width goes to the preview
    // (stretch 1).
    controlsPane->setFixedWidth(460);
    auto* controls = new QVBoxLayout(controlsPane);
    controls->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QFormLayout();
    f.name = new QLineEdit(dialog);
    f.name->setAccessibleName(QStringLiteral("Name"));
    f.name->setToolTip(nameTip);
    nameRow->addRow(QStringLiteral("Name:"), f.name);
    controls->addLayout(nameRow);
    f.tabs = new QTabWidget(dialog);
    addPages(f.tabs);
    controls->addWidget(f.tabs, 1);
    body->addWidget(controlsPane);

    // The buttons are not connected here; the caller connects accepted and rejected.
    f.buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(f.buttons);
    return f;
}

} // namespace qrv::app
