// AnchorGrid: the nine anchor positions of a watermark as a 3 × 3 grid of
// toggle buttons, exactly one pressed. Positions use the watermark's codes:
// 0 in the middle, 1 to 8 clockwise from the top left.
#pragma once

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace qrv::ui {

class AnchorGrid : public QWidget {
    Q_OBJECT
public:
    explicit AnchorGrid(QWidget* parent = nullptr);

    // Presses the button of `code`; an unknown code shows the top left,
    // where such a mark is drawn.
    void setPosition(int code);
    int position() const;
    QToolButton* button(int code) const;

signals:
    // The user pressed the button of `code`.
    void positionChanged(int code);

private:
    QButtonGroup* m_group = nullptr;
};

} // namespace qrv::ui
