// PaperDefineController: the editor of the user's own papers — a one-column
// table of their names (edited in place), the add/remove pair, and the
// width, height and four margins of the selected paper in inches. It works
// on a copy of the list (PaperEditorModel): OK stores the list and the
// selected paper as the current one, Cancel drops every edit.
//
// Threading: main thread only.
#pragma once

#include <QDialog>

#include "pdf/PaperEditorModel.h"

class QDialogButtonBox;
class QDoubleSpinBox;
class QTableWidget;
class QToolButton;

namespace qrv {
class PreferencesStore;
struct PrintPaper;
} // namespace qrv

namespace qrv::app {

class PaperDefineController : public QDialog {
    Q_OBJECT

public:
    PaperDefineController(PreferencesStore& store, QWidget* parent = nullptr);
    ~PaperDefineController() override;

    // Runs the editor application-modal; returns when it is closed.
    void showModal();
    // The selected paper the fields edit; null when none is selected.
    const PrintPaper* paper() const { return m_model.paper(); }
    const PaperEditorModel& model() const { return m_model; }

    void OnAdd();
    void OnRemove();
    void OnOkay();

    // The controls, for tests and screenshots.
    QTableWidget* table() const { return m_table; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QDoubleSpinBox* widthField() const { return m_width; }
    QDoubleSpinBox* heightField() const { return m_height; }
    QDoubleSpinBox* leftField() const { return m_left; }
    QDoubleSpinBox* topField() const { return m_top; }
    QDoubleSpinBox* rightField() const { return m_right; }
    QDoubleSpinBox* bottomField() const { return m_bottom; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    void fillTable();
    void showPaper();
    void OnSelect(int row);
    void OnMeasure(double PrintPaper::*field, double value);

    PaperEditorModel m_model;
    bool m_updating = false;
    QTableWidget* m_table = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_right = nullptr;
    QDoubleSpinBox* m_bottom = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace qrv::app
