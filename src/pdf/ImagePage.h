// ImagePage: one page of the PDF export — the paper's size in points in the
// chosen orientation, its margins, and where one image lands on it: turned a
// quarter to match the printable area when asked, fitted whole or filling the
// area (cropped by clipping, the image itself kept whole). Pure geometry,
// computed with the single-precision steps the export has always used, so a
// page lays out the same on every run; ImageDocument writes what it computes.
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

namespace qrv {

struct PdfSettings;
struct PrintPaper;

// Points per inch: paper measures are kept in inches.
inline constexpr double DPI = 72.0;

// Where one image is drawn on its page.
struct ImagePlacement {
    // False when nothing can be drawn: an image without pixels, or margins
    // that leave no printable area.
    bool drawn = false;
    // Turned a quarter clockwise: the image's top edge faces the page's right.
    bool rotated = false;
    // Fill mode: the image is drawn whole but only `destination` shows.
    bool clipped = false;
    // The rectangle the shown part of the image covers, in page coordinates
    // (origin at the lower-left corner, y up).
    QRectF destination;
    // The shown part of the upright image, in its pixels (origin at the
    // lower-left corner, y up; the whole image in fit mode).
    QRectF source;
    // Maps the upright image's unit square (PDF image space: (0, 0) its
    // lower-left corner, (1, 1) its upper-right) onto the page.
    QTransform imageTransform;
};

struct ImagePage {
    QString path;
    double width = 0; // points
    double height = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    bool fitToPage = true; // false: fill mode
    bool autoRotate = true;

    // The page of `path` on the settings' paper: its size in the orientation
    // (width and height swapped in landscape), the margins as the paper names
    // them (not turned with the page), the scale mode and auto-rotation.
    static ImagePage withSettings(const QString& path, const PdfSettings& settings);
    static ImagePage withPaper(const QString& path, const PrintPaper& paper, bool portrait, bool fitToPage,
                               bool autoRotate);

    // Every page box (media, crop, bleed, trim, art): (0, 0, width, height).
    QRectF boundsForBox() const { return QRectF(0, 0, width, height); }
    // The printable area in top-down terms: x = left margin, y = top margin.
    QRectF rectForDraw() const;

    // Where an upright image of `pixelSize` is drawn.
    ImagePlacement placement(QSize pixelSize) const;
};

// The transform that turns a stored image's unit square into its upright
// one for an EXIF orientation (2..8; anything else leaves it as stored).
QTransform orientationTransform(int orientation);

} // namespace qrv
