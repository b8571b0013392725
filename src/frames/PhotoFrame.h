// PhotoFrame: a named, reusable frame made of layers, drawn around each
// output image (expanding layers) or over its border (inner layers). It is
// an action of the action list and an add-on of the image pipeline.
//
// Ownership: frames are shared (the library list and the action list hold
// the same object). Threading: the conversion worker reads a frame while
// drawing; only the interface changes frames, never during a job.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "convert/Action.h"
#include "frames/SingleFrame.h"
#include "imaging/AddOn.h"

namespace qrv {

class PhotoFrame : public Action, public AddOn, public std::enable_shared_from_this<PhotoFrame> {
public:
    PhotoFrame();

    static QString extension() { return QStringLiteral("frm"); }

    // --- model ---
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool e) override { m_enabled = e; }
    QString name() const override { return m_name; }
    void setName(const QString& n) { m_name = n; }
    QString className() const override { return QStringLiteral("PhotoFrame"); }
    QList<std::shared_ptr<AddOn>> array() const override;
    std::shared_ptr<Action> clone() const override { return std::make_shared<PhotoFrame>(*this); }

    QString description;
    float version = 0.0f;
    std::optional<QDateTime> creation;
    QString authorName;
    QString authorEmail;
    QString authorWebsite;
    QImage thumbnail;
    QList<SingleFrame> subFrames;
    QString filepath;
    bool isNew = true;
    bool isGood = true;
    QString uuid;

    // The thumbnail fitted into 20 × 20, computed on first request and kept.
    QImage icon() const;

    // --- file (frame set format) ---
    QByteArray toData() const override;
    bool fromData(const QByteArray& data) override;
    bool saveToFile(const QString& path);
    bool readFromFile(const QString& path) override;
    QString actionFilePath() const override { return filepath; }
    static std::shared_ptr<PhotoFrame> photoFrameFromFile(const QString& path);

    // --- drawing (add-on) ---
    bool offersFrameForRect() const override { return true; }
    QRectF frameForRect(QRectF* imageRect) override;
    bool canDrawBackground() const override;
    bool canDrawForegroud() const override;
    void drawInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect, const QString& path,
                       bool inBackground) override;
    static void drawSingleFrame(const SingleFrame& layer, QPainter& context, const QRectF& imageRect);

private:
    bool m_enabled = true;
    QString m_name;
    mutable std::optional<QImage> m_icon;
};

} // namespace qrv
