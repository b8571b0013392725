// ImagePreview: shows a rendered preview as large as its area allows,
// keeping its proportions, over a square pattern where the picture is
// see-through; a quiet line of text stands in while there is no picture.
#pragma once

#include <QImage>
#include <QWidget>

namespace qrv::ui {

class ImagePreview : public QWidget {
    Q_OBJECT
public:
    explicit ImagePreview(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // The text shown while there is no picture.
    void setPlaceholderText(const QString& text);

    QSize sizeHint() const override { return {560, 460}; }
    QSize minimumSizeHint() const override { return {240, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_placeholder;
};

} // namespace qrv::ui
