// Watermarks: a definition (WatermarkWrapper) holds one text mark and one
// image mark, each switched on or off by itself, drawn over the finished
// picture at one of nine anchors with an offset and an opacity. The text of a
// text mark may hold tags filled from the photo's metadata.
//
// Placement is computed in a top-down frame (x right from the canvas's left
// edge, y down from its top edge) and converted when drawing. Opacities are
// percentages. Definitions are shared between the library list and the action
// list; drawing writes a text mark's expandedText.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "convert/Action.h"
#include "frames/FrameShadow.h"
#include "imaging/AddOn.h"

namespace qrv {

// Anchor codes: 0 centre, then clockwise from 1 top left to 8 middle left.
enum WatermarkPosition : int32_t {
    PositionCenter = 0,
    PositionTopLeft = 1,
    PositionTopCenter = 2,
    PositionTopRight = 3,
    PositionMiddleRight = 4,
    PositionBottomRight = 5,
    PositionBottomCenter = 6,
    PositionBottomLeft = 7,
    PositionMiddleLeft = 8,
};

// The top-down left/top edge of a w × h mark on a W × H canvas at `position`
// with effective offsets dx, dy (unknown codes place like code 1).
QPointF anchoredOrigin(int32_t position, double W, double H, double w, double h, double dx, double dy);

// The flat record one drawing of a mark works from.
struct WatermarkInfo {
    std::optional<QString> text;
    QString fontName;
    QImage image;
    QRectF rect; // top-down
    QColor color;
    QFont font;
    double opacity = 0.0;
    double fontSize = 0.0;
};

class WatermarkBase : public AddOn {
public:
    bool enable = true;
    bool isLegacy = false;
    int16_t version = 0;
    int32_t position = 0;
    int32_t unit = 0; // 0 pixels, 1 percent of the canvas (text marks only)
    double opacity = 0.0;
    double xoffset = 0.0;
    double yoffset = 0.0;

    bool offersFrameForRect() const override { return true; }
    // A mark never enlarges the canvas.
    QRectF frameForRect(QRectF* imageRect) override { return QRectF(0, 0, imageRect->width(), imageRect->height()); }
    bool canDrawBackground() const override { return false; }
    bool canDrawForegroud() const override { return true; }

    // The 33-byte base block and its reader (current layout; legacy layouts
    // are read by the definition file reader).
    QByteArray representBaseData() const;
    bool setBaseRepresentData(const QByteArray& block);
};

class TextWatermark : public WatermarkBase {
public:
    TextWatermark();

    QString text;         // the pattern, may hold tags; null = none
    QString expandedText; // the text after substitution, set at each drawing
    QFont font;           // system font, 12 points
    std::optional<QColor> color = QColor(Qt::black);
    FrameShadow shadow; // angle 0, radius 0, opacity 0, no colour

    // Width of expandedText (or text) in the font; height = ascent − 0.5 × descent.
    QSizeF calcSize() const;
    QRectF calcRect(const QRectF& canvas) const;
    WatermarkInfo GetInfo(const QRectF& canvas) const;
    void drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect, const QString& path,
                       bool inBackground) override;

    QByteArray representData() const;
    void setRepresentData(const QByteArray& block);
};

class ImageWatermark : public WatermarkBase {
public:
    QImage image;
    float scale = 0.0f; // percent of the pixel size

    QSizeF calcRealSize() const;
    QSizeF calcSize() const;
    QRectF calcRect(const QRectF& canvas) const;
    WatermarkInfo GetInfo(const QRectF& canvas) const;
    void drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect, const QString& path,
                       bool inBackground) override;

    QByteArray representData() const;
    void setRepresentData(const QByteArray& block);
};

class WatermarkWrapper : public Action {
public:
    WatermarkWrapper();

    static QString extension() { return QStringLiteral("wrk"); }

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool e) override { m_enabled = e; }
    QString name() const override { return m_name; }
    void setName(const QString& n) { m_name = n; }
    QString className() const override { return QStringLiteral("WatermarkWrapper"); }
    // The switched-on marks: the text mark, then the image mark.
    QList<std::shared_ptr<AddOn>> array() const override;
    std::shared_ptr<Action> clone() const override
    {
        auto copy = std::make_shared<WatermarkWrapper>(*this);
        copy->m_textMark = std::make_shared<TextWatermark>(*m_textMark);
        copy->m_imageMark = std::make_shared<ImageWatermark>(*m_imageMark);
        return copy;
    }
    // The shared list icon.
    static QImage icon();

    const std::shared_ptr<TextWatermark>& textMark() const { return m_textMark; }
    const std::shared_ptr<ImageWatermark>& imageMark() const { return m_imageMark; }

    QString filepath;
    bool isNew = true;
    bool isGood = false;

    // Definition file (version 2.0 written; legacy layouts read).
    // Marks both marks as current (not legacy) before encoding them.
    QByteArray toData() const override;
    bool fromData(const QByteArray& data) override;
    bool readFromFileVersion20Data(const QByteArray& data);
    // Writes the file (alerting on failure); returns whether it was written.
    bool saveToFile(const QString& path);
    bool readFromFile(const QString& path) override;
    QString actionFilePath() const override { return filepath; }
    bool readFromFileVersion20(const QString& path);
    static std::shared_ptr<WatermarkWrapper> watermarkFromFile(const QString& path);

private:
    bool readFileWith(const QString& path, bool (WatermarkWrapper::*parse)(const QByteArray&));
    bool m_enabled = true;
    QString m_name = QStringLiteral("New Watermark");
    std::shared_ptr<TextWatermark> m_textMark;
    std::shared_ptr<ImageWatermark> m_imageMark;
};

} // namespace qrv
