/*
 * Builds the default choosers on top of the Qt dialogs and keeps one process-wide set that callers
 * may overwrite through the reference choosers() returns. Also draws the checkerboard tile shown
 * behind see-through colours and images.
 */
#include "ui/Choosers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace qrv::ui {

Choosers standardChoosers()
{
    Choosers c;
    c.color = [](const QColor& initial, QWidget* parent, const QString& title) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, parent, title);
        // QColorDialog reports a cancel as an invalid colour, which becomes nullopt here.
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    };
    c.font = [](const QFont& initial, QWidget* parent) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
        if (!ok)
            return std::nullopt;
        return chosen;
    };
    c.imageFile = [](QWidget* parent, const QString& title) {
        QStringList patterns;
        // Each suffix Qt can read becomes a glob: with png and jpg the filter reads "Images (*.png
        // *.jpg);;All files (*)".
        for (const QByteArray& suffix : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
        const QString filter = QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    return c;
}

Choosers& choosers()
{
    // Built on first use; assigning to the returned reference replaces the choosers for every
    // later caller.
    static Choosers current = standardChoosers();
    return current;
}

QImage transparentBackground()
{
    // White 8 × 8 squares at top left and bottom right over light grey make a 16 × 16 tile that
    // tiles as a checkerboard; it is drawn only once.
    static const QImage pattern = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(0xcc, 0xcc, 0xcc));
        QPainter p(&image);
        p.fillRect(0, 0, 8, 8, QColor(0xff, 0xff, 0xff));
        p.fillRect(8, 8, 8, 8, QColor(0xff, 0xff, 0xff));
        return image;
    }();
    return pattern;
}

} // namespace qrv::ui
