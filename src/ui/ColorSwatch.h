// ColorSwatch: a button painted in its colour (or a tiled picture) that opens
// the colour chooser of Choosers.h and takes the colour chosen.
#pragma once

#include <QColor>
#include <QImage>
#include <QToolButton>

namespace qrv::ui {

class ColorSwatch : public QToolButton {
    Q_OBJECT
public:
    explicit ColorSwatch(const QString& chooserTitle, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Shows a tiled picture instead of the colour (a null image: the colour
    // again). Clicking then only emits clicked(): the owner decides.
    void setPattern(const QImage& pattern);
    const QImage& pattern() const { return m_pattern; }
    // Whether clicking opens the colour chooser (true by default).
    void setChoosesColor(bool chooses) { m_choosesColor = chooses; }

    QSize sizeHint() const override { return {48, 24}; }

signals:
    // The user chose a colour.
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();

    QString m_title;
    QColor m_color = Qt::black;
    QImage m_pattern;
    bool m_choosesColor = true;
};

} // namespace qrv::ui
