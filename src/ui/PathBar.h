// The path bar of the main window's bottom bar: the selected file's path as a
// row of components (folders, then the file), each opening in the desktop's
// default application (the file manager for a folder) on a double-click.
// When the bar is narrower than the whole path, the leading folders give way
// (the file's name always shows), so a deep path never widens the window.
#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QToolButton;

namespace qrv::ui {

class PathBar : public QWidget {
    Q_OBJECT
public:
    explicit PathBar(QWidget* parent = nullptr);

    // Shows the components of `path` (absolute); an empty path shows nothing.
    void setPath(const QString& path);
    QString path() const { return m_path; }

    // The components shown, as the full path each one stands for.
    QStringList componentPaths() const;

    // What a double-click does with a component's path; by default it is
    // opened through QDesktopServices. Tests replace it.
    void setOpener(std::function<void(const QString&)> opener) { m_opener = std::move(opener); }

    // The components of `path`: "/", "/home", "/home/a", … the path itself.
    static QStringList componentsOf(const QString& path);
    // The components that fit and show, as their full paths.
    QStringList shownComponentPaths() const;

    QSize minimumSizeHint() const override;

signals:
    // A component was double-clicked (after it was opened).
    void componentActivated(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitComponents();

    QString m_path;
    QHBoxLayout* m_layout = nullptr;
    QList<QToolButton*> m_buttons;
    QList<QWidget*> m_separators; // the one before each button but the first
    std::function<void(const QString&)> m_opener;
};

} // namespace qrv::ui
