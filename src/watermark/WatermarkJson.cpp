/*
 * Converts watermark definitions to and from JSON objects. Writing flattens each mark into one
 * object, where the shared base fields sit beside the mark's own keys, the font is reduced to
 * family, size and traits, and the image is reduced to its size. Reading fills copies of the name
 * and both marks from whatever keys are present and checks the font. The results are copied back
 * into the definition only when the whole object was read without failure.
 */
#include "watermark/WatermarkJson.h"

#include <QFont>

#include "frames/FrameSetJson.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkFile.h"

namespace qrv {

namespace {

// Font sizes a definition file keeps; anything else falls back to the
// default size when the file is read.
constexpr double kMaxFontSize = 10000.0;

// The version and isLegacy fields are not written, so a definition read back keeps its own values
// for them.
QJsonObject baseToJson(const WatermarkBase& m)
{
    return {{QStringLiteral("enable"), m.enable},
            {QStringLiteral("position"), m.position},
            {QStringLiteral("unit"), m.unit},
            {QStringLiteral("opacity"), jsonNumber(m.opacity)},
            {QStringLiteral("xoffset"), jsonNumber(m.xoffset)},
            {QStringLiteral("yoffset"), jsonNumber(m.yoffset)}};
}

QJsonObject fontToJson(const QFont& font)
{
    // A font set in pixels stores its pixel size, as the file does.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize());
    return {{QStringLiteral("family"), font.family()},
            {QStringLiteral("size"), jsonNumber(size)},
            {QStringLiteral("bold"), font.bold()},
            {QStringLiteral("italic"), font.italic()}};
}

// The mark's keys are added to the base object, so one flat object holds both; watermarkKeyOrder
// gives their print order.
QJsonObject textMarkToJson(const TextWatermark& m)
{
    QJsonObject o = baseToJson(m);
    o.insert(QStringLiteral("text"), jsonString(m.text));
    o.insert(QStringLiteral("font"), fontToJson(m.font));
    o.insert(QStringLiteral("color"), jsonColor(m.color));
    o.insert(QStringLiteral("shadow"), frameShadowToJson(m.shadow));
    return o;
}

// Only the image's size is written, so this object cannot restore the picture; reading expects a
// file path instead.
QJsonObject imageMarkToJson(const ImageWatermark& m)
{
    QJsonObject o = baseToJson(m);
    o.insert(QStringLiteral("scale"), jsonNumber(m.scale));
    o.insert(QStringLiteral("image"), jsonImageSize(m.image));
    return o;
}

void baseFromJson(JsonObjectReader& r, WatermarkBase* m)
{
    r.read("enable", &m->enable);
    r.read("position", &m->position);
    r.read("unit", &m->unit);
    r.read("opacity", &m->opacity);
    r.read("xoffset", &m->xoffset);
    r.read("yoffset", &m->yoffset);
}

// Starts from the font's current values so missing keys keep them: a 12 point bold font read with
// only {"size": 18} becomes an 18 point bold font of the same family.
void fontFromJson(JsonObjectReader& r, JsonReadContext* context, QFont* font)
{
    QString family = font->family();
    double size = font->pointSizeF() > 0 ? font->pointSizeF() : double(font->pixelSize());
    bool bold = font->bold();
    bool italic = font->italic();
    const bool hasFamily = r.has("family");
    r.read("family", &family);
    r.read("size", &size);
    r.read("bold", &bold);
    r.read("italic", &italic);
    // After any failed read the font is left as it was.
    if (!context->ok())
        return;
    if (hasFamily && family.isEmpty())
        return context->fail(r.pathOf("family"), QStringLiteral("expected the name of a font family"));
    // Written as a negation so that NaN is rejected too; a size of 0 or 10000 fails.
    if (!(size > 0.0 && size < kMaxFontSize))
        return context->fail(r.pathOf("size"),
                             QStringLiteral("expected a size in points above 0 and below %1").arg(kMaxFontSize));
    // The family as given: the QFont(QString) constructor would read commas
    // and quotes in it as a list of families and print another name back.
    QFont built;
    built.setFamily(family);
    built.setPointSizeF(size);
    built.setBold(bold);
    built.setItalic(italic);
    *font = built;
}

} // namespace

// Each name appears once, so shared keys such as opacity and size take one place that serves the
// mark, the font and the shadow alike.
const QStringList& watermarkKeyOrder()
{
    // Shadow fields sort with the mark's: angle, radius, opacity, size, color.
    static const QStringList order{
        QStringLiteral("kind"),      QStringLiteral("format"), QStringLiteral("name"),     QStringLiteral("textMark"),
        QStringLiteral("imageMark"), QStringLiteral("enable"), QStringLiteral("position"), QStringLiteral("unit"),
        QStringLiteral("angle"),     QStringLiteral("radius"), QStringLiteral("opacity"),  QStringLiteral("xoffset"),
        QStringLiteral("yoffset"),   QStringLiteral("text"),   QStringLiteral("font"),     QStringLiteral("family"),
        QStringLiteral("size"),      QStringLiteral("bold"),   QStringLiteral("italic"),   QStringLiteral("color"),
        QStringLiteral("shadow"),    QStringLiteral("scale"),  QStringLiteral("image"),    QStringLiteral("width"),
        QStringLiteral("height")};
    return order;
}

QJsonObject watermarkToJson(const WatermarkWrapper& watermark)
{
    return {{QStringLiteral("kind"), watermark.className()},
            {QStringLiteral("format"), kWatermarkFormat},
            {QStringLiteral("name"), jsonString(watermark.name())},
            {QStringLiteral("textMark"), textMarkToJson(*watermark.textMark())},
            {QStringLiteral("imageMark"), imageMarkToJson(*watermark.imageMark())}};
}

bool watermarkFromJson(const QJsonObject& object, JsonReadContext* context, WatermarkWrapper* watermark,
                       const QString& path)
{
    JsonObjectReader r(object, path, context);
    r.ignore("kind");   // checked by the caller
    r.ignore("format"); // files are always written in the current format
    // Everything is read into copies, so a definition changes only as a whole.
    QString name = watermark->name();
    r.read("name", &name);
    TextWatermark text = *watermark->textMark();
    ImageWatermark image = *watermark->imageMark();
    // The same context is handed to the nested readers, so a failure inside either mark is seen by
    // the ok() check below.
    readNested(r, "textMark", context, [&](JsonObjectReader& m) {
        baseFromJson(m, &text);
        m.read("text", &text.text);
        readNested(m, "font", context, [&](JsonObjectReader& f) { fontFromJson(f, context, &text.font); });
        m.read("color", &text.color);
        readNested(m, "shadow", context, [&](JsonObjectReader& s) { frameShadowFromJson(s, &text.shadow); });
    });
    readNested(r, "imageMark", context, [&](JsonObjectReader& m) {
        baseFromJson(m, &image);
        m.read("scale", &image.scale);
        m.readImage("image", &image.image);
    });
    r.finish();
    // Any failure in the nested readers returns here before the definition is touched.
    if (!context->ok())
        return false;
    // The marks are assigned through their shared pointers, so every list holding this
    // definition's marks sees the new values.
    watermark->setName(name);
    *watermark->textMark() = text;
    *watermark->imageMark() = image;
    return true;
}

} // namespace qrv
