// The standard choosers the editors open — colour, font, image file — behind
// one replaceable set of functions, so that tests (and the screenshots) can
// answer them without a modal dialog. By default they are QColorDialog,
// QFontDialog and QFileDialog.
//
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qrv::ui {

struct Choosers {
    // The colour chosen starting from `initial`; none when cancelled.
    std::function<std::optional<QColor>(const QColor& initial, QWidget* parent, const QString& title)> color;
    // The font chosen starting from `initial`; none when cancelled.
    std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)> font;
    // One image file to open; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title)> imageFile;
};

// The choosers in use (the standard dialogs unless replaced).
Choosers& choosers();
// The standard dialogs.
Choosers standardChoosers();

// A pattern of light and dark grey squares: what shows where a picture is
// see-through.
QImage transparentBackground();

} // namespace qrv::ui
