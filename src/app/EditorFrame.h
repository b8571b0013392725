// The frame the definition editors share: the live preview on the left, the
// name and the editor's own tabs on the right, Save and Cancel below.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;

namespace qrv::ui {
class ImagePreview;
}

namespace qrv::app {

struct EditorFrame {
    ui::ImagePreview* preview = nullptr;
    QLineEdit* name = nullptr;
    QTabWidget* tabs = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// Lays the frame out in `dialog`; `addPages` fills the tabs (called after the
// name field is made, so the keyboard reaches the controls in that order).
EditorFrame makeEditorFrame(QDialog* dialog, const QString& previewTip, const QString& nameTip,
                            const std::function<void(QTabWidget* tabs)>& addPages);

} // namespace qrv::app
