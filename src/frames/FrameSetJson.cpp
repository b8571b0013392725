/*
 * Converts photo frames to and from JSON objects, one object per layer with nested objects for
 * each side, the fill and the shadow. Writing builds the objects directly; reading goes through a
 * JsonObjectReader per object, all sharing one JsonReadContext that gathers failures, with
 * readNested opening each sub-object under its own key. Images are written only as their size,
 * while reading takes them by file path, so a written object does not read back unchanged.
 */
#include "frames/FrameSetJson.h"

#include "frames/FrameSetFile.h"
#include "frames/PhotoFrame.h"

namespace qrv {

namespace {

// Keys here must match edgeFromJson and appear in photoFrameKeyOrder.
QJsonObject edgeToJson(const FrameEdge& e)
{
    return {{QStringLiteral("visible"), e.visible},
            {QStringLiteral("unit"), e.unit},
            {QStringLiteral("margin"), jsonNumber(e.margin)},
            {QStringLiteral("strokeWidth"), jsonNumber(e.strokeWidth)},
            {QStringLiteral("strokeOpacity"), jsonNumber(e.strokeOpacity)},
            {QStringLiteral("strokeColor"), jsonColor(e.strokeColor)}};
}

QJsonObject fillToJson(const FrameFill& f)
{
    // The texture is written as its size only; fillFromJson reads it from a path and also records
    // that path in textureFile.
    return {{QStringLiteral("type"), f.type},
            {QStringLiteral("opacity"), jsonNumber(f.opacity)},
            {QStringLiteral("color"), jsonColor(f.color)},
            {QStringLiteral("texture"), jsonImageSize(f.texture)}};
}

QJsonObject layerToJson(const SingleFrame& l)
{
    return {{QStringLiteral("isExpand"), l.isExpand},
            {QStringLiteral("left"), edgeToJson(l.left)},
            {QStringLiteral("top"), edgeToJson(l.top)},
            {QStringLiteral("right"), edgeToJson(l.right)},
            {QStringLiteral("bottom"), edgeToJson(l.bottom)},
            {QStringLiteral("fill"), fillToJson(l.fill)},
            {QStringLiteral("shadow"), frameShadowToJson(l.shadow)}};
}

// Each read replaces a field only when its key is present, so a partial object keeps the layer's
// other values.
void edgeFromJson(JsonObjectReader& r, FrameEdge* e)
{
    r.read("visible", &e->visible);
    r.read("unit", &e->unit);
    r.read("margin", &e->margin);
    r.read("strokeWidth", &e->strokeWidth);
    r.read("strokeOpacity", &e->strokeOpacity);
    r.read("strokeColor", &e->strokeColor);
}

void fillFromJson(JsonObjectReader& r, FrameFill* f)
{
    r.read("type", &f->type);
    r.read("opacity", &f->opacity);
    r.read("color", &f->color);
    r.readImage("texture", &f->texture, &f->textureFile);
}

void layerFromJson(JsonObjectReader& r, JsonReadContext* context, SingleFrame* l)
{
    // Each sub-object is read with the shared context, so its failures are reported under its own
    // key and count toward the result of photoFrameFromJson.
    r.read("isExpand", &l->isExpand);
    readNested(r, "left", context, [&](JsonObjectReader& e) { edgeFromJson(e, &l->left); });
    readNested(r, "top", context, [&](JsonObjectReader& e) { edgeFromJson(e, &l->top); });
    readNested(r, "right", context, [&](JsonObjectReader& e) { edgeFromJson(e, &l->right); });
    readNested(r, "bottom", context, [&](JsonObjectReader& e) { edgeFromJson(e, &l->bottom); });
    readNested(r, "fill", context, [&](JsonObjectReader& f) { fillFromJson(f, &l->fill); });
    readNested(r, "shadow", context, [&](JsonObjectReader& s) { frameShadowFromJson(s, &l->shadow); });
}

} // namespace

QJsonObject frameShadowToJson(const FrameShadow& s)
{
    return {{QStringLiteral("angle"), jsonNumber(s.angle)},
            {QStringLiteral("radius"), jsonNumber(s.radius)},
            {QStringLiteral("opacity"), jsonNumber(s.opacity)},
            {QStringLiteral("size"), jsonNumber(s.size)},
            {QStringLiteral("color"), jsonColor(s.color)}};
}

void frameShadowFromJson(JsonObjectReader& r, FrameShadow* s)
{
    r.read("angle", &s->angle);
    r.read("radius", &s->radius);
    r.read("opacity", &s->opacity);
    r.read("size", &s->size);
    r.read("color", &s->color);
}

const QStringList& photoFrameKeyOrder()
{
    // One flat list serves every nesting level, so keys used by several objects, such as opacity
    // and color, appear once.
    static const QStringList order{
        QStringLiteral("kind"),          QStringLiteral("format"),      QStringLiteral("uuid"),
        QStringLiteral("name"),          QStringLiteral("description"), QStringLiteral("version"),
        QStringLiteral("creation"),      QStringLiteral("authorName"),  QStringLiteral("authorEmail"),
        QStringLiteral("authorWebsite"), QStringLiteral("thumbnail"),   QStringLiteral("subFrames"),
        QStringLiteral("isExpand"),      QStringLiteral("left"),        QStringLiteral("top"),
        QStringLiteral("right"),         QStringLiteral("bottom"),      QStringLiteral("fill"),
        QStringLiteral("shadow"),        QStringLiteral("visible"),     QStringLiteral("unit"),
        QStringLiteral("margin"),        QStringLiteral("strokeWidth"), QStringLiteral("strokeOpacity"),
        QStringLiteral("strokeColor"),   QStringLiteral("type"),        QStringLiteral("angle"),
        QStringLiteral("radius"),        QStringLiteral("opacity"),     QStringLiteral("size"),
        QStringLiteral("color"),         QStringLiteral("texture"),     QStringLiteral("width"),
        QStringLiteral("height")};
    return order;
}

QJsonObject photoFrameToJson(const PhotoFrame& frame)
{
    QJsonArray layers;
    for (const SingleFrame& l : frame.subFrames)
        layers.append(layerToJson(l));
    // format is always the current kFrameSetFormat, whatever the frame was loaded from, and layers
    // keep their order in subFrames.
    return {{QStringLiteral("kind"), frame.className()},
            {QStringLiteral("format"), kFrameSetFormat},
            {QStringLiteral("uuid"), jsonString(frame.uuid)},
            {QStringLiteral("name"), jsonString(frame.name())},
            {QStringLiteral("description"), jsonString(frame.description)},
            {QStringLiteral("version"), jsonNumber(frame.version)},
            {QStringLiteral("creation"), jsonDate(frame.creation)},
            {QStringLiteral("authorName"), jsonString(frame.authorName)},
            {QStringLiteral("authorEmail"), jsonString(frame.authorEmail)},
            {QStringLiteral("authorWebsite"), jsonString(frame.authorWebsite)},
            {QStringLiteral("thumbnail"), jsonImageSize(frame.thumbnail)},
            {QStringLiteral("subFrames"), layers}};
}

bool photoFrameFromJson(const QJsonObject& object, JsonReadContext* context, PhotoFrame* frame, const QString& path)
{
    JsonObjectReader r(object, path, context);
    r.ignore("kind");   // checked by the caller
    r.ignore("format"); // files are always written in the current format
    // Read into a local seeded with the current uuid, so a missing key leaves it unchanged.
    QString uuid = frame->uuid;
    r.read("uuid", &uuid);
    if (!uuid.isNull())
        frame->uuid = uuid; // null keeps the new frame's own identifier
    // The name is read into a local seeded from name() and always passed back through setName,
    // even when the key is absent.
    QString name = frame->name();
    r.read("name", &name);
    frame->setName(name);
    r.read("description", &frame->description);
    r.read("version", &frame->version);
    r.read("creation", &frame->creation);
    r.read("authorName", &frame->authorName);
    r.read("authorEmail", &frame->authorEmail);
    r.read("authorWebsite", &frame->authorWebsite);
    r.readImage("thumbnail", &frame->thumbnail);
    // When subFrames is present its list replaces every existing layer, each built fresh from
    // newSingleFrame rather than merged into the old one; when absent the frame's layers stay.
    if (const auto layers = r.array("subFrames")) {
        QList<SingleFrame> list;
        for (qsizetype i = 0; i < layers->size(); ++i) {
            // layerPath adds the index, as in "[2]", to the array's path so messages name the
            // failing element.
            const QString layerPath = r.pathOf("subFrames") + QStringLiteral("[%1]").arg(i);
            if (!layers->at(i).isObject()) {
                context->fail(layerPath, QStringLiteral("expected an object"));
                // The loop stops at the first element that is not an object; the layers read
                // before it still replace the frame's list below, and the result comes from the
                // context.
                break;
            }
            SingleFrame layer = SingleFrame::newSingleFrame();
            JsonObjectReader lr(layers->at(i).toObject(), layerPath, context);
            layerFromJson(lr, context, &layer);
            lr.finish();
            list.append(layer);
        }
        frame->subFrames = list;
    }
    r.finish();
    // The result reflects the whole shared context, so a failure recorded in it before this call
    // also gives false.
    return context->ok();
}

} // namespace qrv
