// Writes the default watermarks, frames and presets that a new installation
// receives, with the program's own file writers, into the folder given on the
// command line, together with the list that names them ("copydefaults.plist")
// and a resource file that bundles them into the programs.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

#include "frames/PhotoFrame.h"
#include "imaging/Drawing.h"
#include "imaging/ImageHelpers.h"
#include "imaging/ResizeGeometry.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"

using namespace qrv;

namespace {

// One written file; the list and the resource file are generated from these entries, in the order
// the files were saved.
struct Entry {
    QString folder; // "watermarks", "frames", or empty for presets
    QString name;
};

// Every default uses DejaVu Sans, sized in points.
QFont dejaVu(double size, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

// Builds a watermark whose text part is on, with the given look, and whose image part is off; the
// image settings still get opacity 100, scale 100 and top-right, so they have fixed values when
// saved.
std::shared_ptr<WatermarkWrapper> textMark(const QString& name, const QString& text, const QFont& font, QColor colour,
                                           double opacity, int32_t position, double dx, double dy, FrameShadow shadow)
{
    auto wm = std::make_shared<WatermarkWrapper>();
    wm->setName(name);
    TextWatermark& t = *wm->textMark();
    t.enable = true;
    t.text = text;
    t.font = font;
    t.color = colour;
    t.opacity = opacity;
    t.position = position;
    t.xoffset = dx;
    t.yoffset = dy;
    t.shadow = shadow;
    wm->imageMark()->enable = false;
    wm->imageMark()->opacity = 100;
    wm->imageMark()->position = PositionTopRight;
    wm->imageMark()->scale = 100;
    return wm;
}

// A small round monogram for the logo watermark.
QImage logoImage()
{
    // Drawn on a transparent 160×160 canvas: a translucent dark disc inset by 8 on each side,
    // ringed in white 8 wide, with a bold white © centred on it.
    QImage img(160, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 235), 8));
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(QRectF(8, 8, 144, 144));
    p.setPen(QColor(255, 255, 255, 240));
    p.setFont(dejaVu(64, true));
    p.drawText(QRectF(0, 0, 160, 160), Qt::AlignCenter, QStringLiteral("©"));
    return img;
}

SingleFrame band(float l, float t, float r, float b, QColor fill, bool expand = true)
{
    // Margins are given per edge and the fill is a solid colour, while the shadow and every edge
    // stroke start invisible; outline() can turn the strokes on afterwards.
    SingleFrame s = SingleFrame::newSingleFrame();
    s.isExpand = expand;
    s.left.margin = l;
    s.top.margin = t;
    s.right.margin = r;
    s.bottom.margin = b;
    s.fill = FrameFill::fillWithColor(fill);
    s.shadow.opacity = 0;
    for (FrameEdge* e : {&s.left, &s.top, &s.right, &s.bottom})
        e->strokeOpacity = 0;
    return s;
}

void outline(SingleFrame& s, QColor colour, float width)
{
    for (FrameEdge* e : {&s.left, &s.top, &s.right, &s.bottom}) {
        e->strokeOpacity = 100;
        e->strokeColor = colour;
        e->strokeWidth = width;
    }
}

std::shared_ptr<PhotoFrame> frame(const QString& name, const QString& description, QList<SingleFrame> layers)
{
    auto f = std::make_shared<PhotoFrame>();
    f->setName(name);
    f->description = description;
    f->version = 1.0f;
    f->authorName = QStringLiteral("QRV Image Converter");
    f->subFrames = std::move(layers);
    // The thumbnail: the frame drawn around a photo stand-in (a sky-to-field gradient).
    QRectF picture(0, 0, 240, 180);
    // The canvas must hold the picture area and whatever the frame adds around it; canvasSide
    // turns each extent into the canvas size.
    const QRectF needed = unionRect(QRectF(0, 0, 240, 180), f->frameForRect(&picture));
    QImage canvas = createCanvas(canvasSide(needed.width()), canvasSide(needed.height()), CanvasFormat{8, true});
    {
        QPainter p;
        beginCanvasPainting(p, canvas);
        const QRectF whole(0, 0, canvas.width(), canvas.height());
        // The frame is drawn twice, with the last argument true and then false, and the gradient
        // is painted between the passes. It therefore lies above what the first pass draws and
        // below what the second draws.
        f->drawInContext(p, whole, picture, QString(), true);
        QLinearGradient g(picture.topLeft(), picture.bottomLeft());
        g.setColorAt(0, QColor(96, 140, 70));
        g.setColorAt(0.45, QColor(150, 175, 110));
        g.setColorAt(0.5, QColor(190, 215, 235));
        g.setColorAt(1, QColor(90, 140, 210));
        p.fillRect(picture, g);
        f->drawInContext(p, whole, picture, QString(), false);
    }
    f->thumbnail = resizedImageOfSize(canvas, 128, 128);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication exists, so the tool paints and loads fonts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qrv-make-defaults OUTPUT_FOLDER\n");
        return 2;
    }
    // Every file is written flat into this folder; an entry's "folder" is recorded only in
    // copydefaults.plist.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QList<Entry> entries;
    bool ok = true;
    auto save = [&](const std::shared_ptr<Action>& action, const QString& folder, const QString& file) {
        QByteArray bytes = action->toData();
        QFile f(out.filePath(file));
        // Once ok is false the && chain stops, so later files are neither opened nor written, yet
        // each is still added to entries; the run then ends with status 1.
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        entries.append({folder, file});
    };

    // --- watermarks ---
    const FrameShadow soft = FrameShadow::shadowWithAngle(315, 4, 55, Qt::black);
    auto info = textMark(QStringLiteral("Shot Info"),
                         QStringLiteral("<Model>  ·  f/<FNumber>  ·  <ExpTime> s  ·  ISO <ISO>  ·  <Date>"), dejaVu(20),
                         Qt::white, 85, PositionBottomRight, 32, 28, soft);
    auto stamp =
        textMark(QStringLiteral("Date Stamp"), QStringLiteral("<Date>  <Time>"), dejaVu(26, true), QColor(255, 150, 40),
                 90, PositionBottomRight, 30, 26, FrameShadow::shadowWithAngle(315, 2, 40, QColor(120, 40, 0)));
    // A caption for photos on a light mat: dark, centred under the picture.
    auto caption =
        textMark(QStringLiteral("Caption"), QStringLiteral("<Model>   f/<FNumber>   <ExpTime> s   ISO <ISO>   <Date>"),
                 dejaVu(15), QColor(90, 86, 80), 100, PositionBottomCenter, 0, 17, FrameShadow());
    // Switched off explicitly, so the caption is drawn without a shadow.
    caption->textMark()->shadow.opacity = 0;
    auto copyright = textMark(QStringLiteral("Shot On"), QStringLiteral("Shot on <Model>"), dejaVu(18), Qt::white, 75,
                              PositionBottomLeft, 32, 28, soft);
    auto logo = std::make_shared<WatermarkWrapper>();
    logo->setName(QStringLiteral("Logo"));
    // The text part is off but still filled in; only the logo image is enabled, at scale 60 and
    // opacity 80, 24 in from the top-right corner.
    logo->textMark()->enable = false;
    logo->textMark()->text = QStringLiteral("Created by");
    logo->textMark()->opacity = 90;
    logo->textMark()->position = PositionBottomLeft;
    logo->imageMark()->enable = true;
    logo->imageMark()->image = logoImage();
    logo->imageMark()->scale = 60;
    logo->imageMark()->opacity = 80;
    logo->imageMark()->position = PositionTopRight;
    logo->imageMark()->xoffset = 24;
    logo->imageMark()->yoffset = 24;
    // The order of these saves is the order of entries, and so the order of both generated lists.
    save(info, QStringLiteral("watermarks"), QStringLiteral("Shot Info.wrk"));
    save(stamp, QStringLiteral("watermarks"), QStringLiteral("Date Stamp.wrk"));
    save(copyright, QStringLiteral("watermarks"), QStringLiteral("Shot On.wrk"));
    save(caption, QStringLiteral("watermarks"), QStringLiteral("Caption.wrk"));
    save(logo, QStringLiteral("watermarks"), QStringLiteral("Logo.wrk"));

    // --- frames ---
    SingleFrame thinLine = band(2, 2, 2, 2, QColor(30, 30, 30));
    SingleFrame mat = band(48, 48, 48, 48, QColor(246, 243, 236));
    outline(mat, QColor(210, 205, 195), 1);
    // Gallery Mat stacks the 48-wide mat and then the 2-wide dark band, in that layer order.
    auto gallery = frame(QStringLiteral("Gallery Mat"),
                         QStringLiteral("A warm white mat with a fine dark line around the photo."), {mat, thinLine});
    SingleFrame white = band(16, 16, 16, 16, Qt::white);
    white.shadow = FrameShadow::shadowWithAngle(270, 8, 35, Qt::black);
    outline(white, QColor(255, 255, 255, 0), 1);
    auto simple = frame(QStringLiteral("White Border"), QStringLiteral("A clean white border."), {white});
    // A bottom margin of 120, against 28 on the other sides, gives the wide lower edge.
    SingleFrame instant = band(28, 28, 28, 120, QColor(252, 252, 248));
    outline(instant, QColor(225, 225, 220), 1);
    auto instantFrame =
        frame(QStringLiteral("Instant Print"), QStringLiteral("A wide bottom edge to write on."), {instant});
    // Built with expand off and its fill at opacity 0, so what it adds is the 2-wide white outline
    // at alpha 200.
    SingleFrame inner = band(2.5f, 2.5f, 2.5f, 2.5f, Qt::white, false);
    inner.left.unit = inner.right.unit = inner.top.unit = inner.bottom.unit = 1;
    inner.fill.opacity = 0;
    outline(inner, QColor(255, 255, 255, 200), 2);
    auto keyline =
        frame(QStringLiteral("Inner Keyline"), QStringLiteral("A thin white line inside the picture."), {inner});
    save(gallery, QStringLiteral("frames"), QStringLiteral("Gallery Mat.frm"));
    save(simple, QStringLiteral("frames"), QStringLiteral("White Border.frm"));
    save(instantFrame, QStringLiteral("frames"), QStringLiteral("Instant Print.frm"));
    save(keyline, QStringLiteral("frames"), QStringLiteral("Inner Keyline.frm"));

    // --- presets ---
    auto preset = [&](const QString& file, const QList<std::shared_ptr<Action>>& actions) {
        // A preset is a list of actions saved together into one file; its entry has an empty
        // folder.
        ok = ok && savePresentsTo(actions, out.filePath(file));
        entries.append({QString(), file});
    };
    // Presets reuse the watermark and frame objects made above; for example, Gallery Print pairs
    // the Gallery Mat frame with the Caption mark.
    preset(QStringLiteral("Gallery Print.acp"), {gallery, caption});
    preset(QStringLiteral("Photo Details.acp"), {info});
    preset(QStringLiteral("Web Share.acp"), {simple, copyright});
    preset(QStringLiteral("Film Date.acp"), {stamp});

    // The list of defaults and the resource file bundling everything.
    {
        QFile list(out.filePath(QStringLiteral("copydefaults.plist")));
        ok = ok && list.open(QIODevice::WriteOnly);
        QTextStream s(&list);
        s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<array>\n";
        // Names are escaped for XML, so "A&B" would be written as "A&amp;B"; folders are fixed
        // words and are written as they are.
        for (const Entry& e : entries)
            s << "\t<dict>\n\t\t<key>folder</key>\n\t\t<string>" << e.folder
              << "</string>\n\t\t<key>name</key>\n\t\t<string>" << e.name.toHtmlEscaped() << "</string>\n\t</dict>\n";
        s << "</array>\n</plist>\n";
    }
    {
        QFile qrc(out.filePath(QStringLiteral("defaults.qrc")));
        ok = ok && qrc.open(QIODevice::WriteOnly);
        QTextStream s(&qrc);
        // Every file sits directly under the /qrv/defaults prefix, named as in the list, alongside
        // copydefaults.plist.
        s << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/qrv/defaults\">\n";
        s << "    <file>copydefaults.plist</file>\n";
        for (const Entry& e : entries)
            s << "    <file>" << e.name.toHtmlEscaped() << "</file>\n";
        s << "</qresource>\n</RCC>\n";
    }
    // Exit status: 2 without an output folder, 1 when any step above cleared ok, 0 otherwise.
    if (!ok) {
        std::fprintf(stderr, "qrv-make-defaults: could not write the defaults into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
