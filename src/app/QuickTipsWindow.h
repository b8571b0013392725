// The quick-tips window: a short illustrated guide to the program, one tip a
// page (a picture, a title, two or three sentences), with Back and Next.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qrv::app {

class QuickTipsWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuickTipsWindow(QWidget* parent = nullptr);

    int tipCount() const;
    int currentTip() const;
    void showTip(int index);

private:
    QStackedWidget* m_pages = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
};

} // namespace qrv::app
