#include "pdf/ImagePage.h"

#include "pdf/PdfSettings.h"
#include "pdf/PrintPaper.h"

namespace qrv {

namespace {

// The export rounds these steps to single precision; keeping them so places
// every image where it has always been placed.
double f32(double value)
{
    return double(float(value));
}

} // namespace

ImagePage ImagePage::withSettings(const QString& path, const PdfSettings& settings)
{
    return withPaper(path, settings.paper, settings.portrait, settings.fitToPage(), settings.autoRotate);
}

ImagePage ImagePage::withPaper(const QString& path, const PrintPaper& paper, bool portrait, bool fitToPage,
                               bool autoRotate)
{
    ImagePage page;
    page.path = path;
    page.width = (portrait ? paper.width : paper.height) * DPI;
    page.height = (portrait ? paper.height : paper.width) * DPI;
    // Margins are named from the reader's view of the paper and stay where
    // they are when the page turns.
    page.leftMargin = paper.left * DPI;
    page.rightMargin = paper.right * DPI;
    page.topMargin = paper.top * DPI;
    page.bottomMargin = paper.bottom * DPI;
    page.fitToPage = fitToPage;
    page.autoRotate = autoRotate;
    return page;
}

QRectF ImagePage::rectForDraw() const
{
    return QRectF(leftMargin, topMargin, width - leftMargin - rightMargin, height - topMargin - bottomMargin);
}

ImagePlacement ImagePage::placement(QSize pixelSize) const
{
    ImagePlacement p;
    const double W = pixelSize.width();
    const double H = pixelSize.height();
    const QRectF area = rectForDraw();
    const double left = area.x();
    const double top = area.y();
    const double aw = area.width();
    const double ah = area.height();
    if (!(W > 0 && H > 0 && aw > 0 && ah > 0))
        return p;

    // Turn the image when its shape differs from the printable area's; a
    // square on either side counts as differing.
    if (autoRotate) {
        const float a = float(W / H);
        const float b = float(aw / ah);
        p.rotated = !((a > 1 && b > 1) || (a < 1 && b < 1));
    }
    const double iw = p.rotated ? H : W;
    const double ih = p.rotated ? W : H;

    if (fitToPage) {
        const float r = float(iw / ih);
        float w = 0;
        float h = 0;
        if (r < 1) {
            h = float(ah);
            w = float(r * ah);
            if (w > aw) {
                w = float(aw);
                h = float(aw / r);
            }
        } else {
            w = float(aw);
            h = float(aw / r);
            if (h > ah) {
                h = float(ah);
                w = float(r * ah);
            }
        }
        const double x = f32(left + (aw - w) / 2);
        const double y = f32(top + (ah - h) / 2);
        p.destination = QRectF(x, height - y - h, w, h);
        p.source = QRectF(0, 0, W, H);
    } else {
        const float q = float(aw / ah);
        const float fx = float(iw / aw);
        const float fy = float(ih / ah);
        double cw = 0;
        double ch = 0;
        if (fx > fy) { // relatively wider: the full height, a middle strip of the width
            ch = ih;
            cw = q * ih;
        } else {
            cw = iw;
            ch = iw / q;
        }
        p.destination = QRectF(left, height - top - ah, aw, ah);
        // The crop in the image's own, unturned pixels.
        if (p.rotated)
            p.source = QRectF(f32((W - ch) / 2), f32((H - cw) / 2), ch, cw);
        else
            p.source = QRectF(f32((W - cw) / 2), f32((H - ch) / 2), cw, ch);
        p.clipped = true;
    }
    p.drawn = true;

    // The source rectangle lands on the destination; the image around it
    // follows (and is clipped away in fill mode).
    const double X = p.destination.x();
    const double Y = p.destination.y();
    const double dw = p.destination.width();
    const double dh = p.destination.height();
    const double sx = p.source.x();
    const double sy = p.source.y();
    const double sw = p.source.width();
    const double sh = p.source.height();
    if (!p.rotated) {
        const double kx = dw / sw;
        const double ky = dh / sh;
        p.imageTransform = QTransform(W * kx, 0, 0, H * ky, X - sx * kx, Y - sy * ky);
    } else {
        // Origin moved to the destination's upper-left corner, axes turned by
        // −90°: the source is drawn into a rectangle of dh × dw there.
        const double kx = dh / sw;
        const double ky = dw / sh;
        p.imageTransform = QTransform(0, -W * kx, H * ky, 0, X - sy * ky, Y + dh + sx * kx);
    }
    return p;
}

QTransform orientationTransform(int orientation)
{
    // In PDF image space (y up) of the unit square: where a point of the
    // stored picture lies in the upright one.
    switch (orientation) {
    case 2: // mirrored left to right
        return QTransform(-1, 0, 0, 1, 1, 0);
    case 3: // half turn
        return QTransform(-1, 0, 0, -1, 1, 1);
    case 4: // mirrored top to bottom
        return QTransform(1, 0, 0, -1, 0, 1);
    case 5: // mirrored along the main diagonal
        return QTransform(0, -1, -1, 0, 1, 1);
    case 6: // stored a quarter anticlockwise: turned a quarter clockwise
        return QTransform(0, -1, 1, 0, 0, 1);
    case 7: // mirrored along the other diagonal
        return QTransform(0, 1, 1, 0, 0, 0);
    case 8: // stored a quarter clockwise: turned a quarter anticlockwise
        return QTransform(0, 1, -1, 0, 1, 0);
    default:
        return QTransform();
    }
}

} // namespace qrv
