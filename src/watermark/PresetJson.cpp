/*
 * Converts an action list to and from the JSON form of a preset: an object with kind "Preset", the
 * preset file format and an "actions" array. Each entry is the definition's own JSON with its kind
 * and format removed and "enabled" and "className" added. Reading takes those two back out, makes
 * an action of that class, and hands the rest to the frame or watermark reader under a path such
 * as "actions[2]". presetKeyOrder gives the key order used to print the preset and the definitions
 * inside it.
 */
#include "watermark/PresetJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "frames/FrameSetJson.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkJson.h"

namespace qrv {

namespace {

const QString kEnabledKey = QStringLiteral("enabled");
const QString kClassNameKey = QStringLiteral("className");
const QString kKindKey = QStringLiteral("kind");

// The definition's own JSON: its kind is the entry's className and its
// format that of the preset, so neither is repeated.
QJsonObject definitionToJson(const Action& action)
{
    QJsonObject o;
    // An action of any other class gives an empty object, so its entry holds only enabled and
    // className.
    if (const auto* frame = dynamic_cast<const PhotoFrame*>(&action))
        o = photoFrameToJson(*frame);
    else if (const auto* watermark = dynamic_cast<const WatermarkWrapper*>(&action))
        o = watermarkToJson(*watermark);
    o.remove(kKindKey);
    o.remove(QStringLiteral("format"));
    return o;
}

} // namespace

// Keys missing from this list follow the listed ones in alphabetical order.
const QStringList& presetKeyOrder()
{
    // One order serves frames, watermarks and the preset around them: every
    // object's keys keep the order of their own kind.
    static const QStringList order{
        QStringLiteral("kind"),          QStringLiteral("format"),      QStringLiteral("actions"),
        QStringLiteral("enabled"),       QStringLiteral("className"),   QStringLiteral("uuid"),
        QStringLiteral("name"),          QStringLiteral("description"), QStringLiteral("version"),
        QStringLiteral("creation"),      QStringLiteral("authorName"),  QStringLiteral("authorEmail"),
        QStringLiteral("authorWebsite"), QStringLiteral("thumbnail"),   QStringLiteral("subFrames"),
        QStringLiteral("textMark"),      QStringLiteral("imageMark"),   QStringLiteral("isExpand"),
        QStringLiteral("left"),          QStringLiteral("top"),         QStringLiteral("right"),
        QStringLiteral("bottom"),        QStringLiteral("fill"),        QStringLiteral("enable"),
        QStringLiteral("visible"),       QStringLiteral("type"),        QStringLiteral("position"),
        QStringLiteral("unit"),          QStringLiteral("margin"),      QStringLiteral("strokeWidth"),
        QStringLiteral("strokeOpacity"), QStringLiteral("strokeColor"), QStringLiteral("angle"),
        QStringLiteral("radius"),        QStringLiteral("opacity"),     QStringLiteral("xoffset"),
        QStringLiteral("yoffset"),       QStringLiteral("text"),        QStringLiteral("font"),
        QStringLiteral("family"),        QStringLiteral("size"),        QStringLiteral("bold"),
        QStringLiteral("italic"),        QStringLiteral("color"),       QStringLiteral("texture"),
        QStringLiteral("shadow"),        QStringLiteral("scale"),       QStringLiteral("image"),
        QStringLiteral("width"),         QStringLiteral("height")};
    return order;
}

QJsonObject presetToJson(const QList<std::shared_ptr<Action>>& actions)
{
    QJsonArray list;
    for (const std::shared_ptr<Action>& action : actions) {
        // Null entries are skipped, so the array can hold fewer entries than the list.
        if (!action)
            continue;
        QJsonObject o = definitionToJson(*action);
        o.insert(kEnabledKey, action->enabled());
        o.insert(kClassNameKey, action->className());
        list.append(o);
    }
    return {{kKindKey, QStringLiteral("Preset")},
            {QStringLiteral("format"), kPresetFileFormat},
            {QStringLiteral("actions"), list}};
}

bool presetFromJson(const QJsonObject& object, JsonReadContext* context, QList<std::shared_ptr<Action>>* actions)
{
    // The reader gets an empty path, so top-level errors name "actions" bare.
    JsonObjectReader r(object, QString(), context);
    r.ignore("kind");   // checked by the caller
    r.ignore("format"); // files are always written in the current format
    const std::optional<QJsonArray> entries = r.array("actions");
    // finish() runs before the ok() check, so an unknown top-level field fails the preset even
    // when "actions" is usable.
    r.finish();
    if (!context->ok())
        return false;
    // A missing array and an empty one both fail here; a present field that is not an array has
    // already failed above.
    if (!entries || entries->isEmpty()) {
        context->fail(QStringLiteral("actions"), QStringLiteral("a preset needs at least one action"));
        return false;
    }

    QList<std::shared_ptr<Action>> list;
    // The loop ends at the first error: at each break, and through the ok() test when a definition
    // reader fails.
    for (qsizetype i = 0; i < entries->size() && context->ok(); ++i) {
        const QString path = QStringLiteral("actions[%1]").arg(i);
        if (!entries->at(i).isObject()) {
            context->fail(path, QStringLiteral("expected an object"));
            break;
        }
        QJsonObject entry = entries->at(i).toObject();
        // Taking these two keys out of the entry keeps them from reaching the definition reader,
        // which never asks for them.
        const QJsonValue className = entry.take(kClassNameKey);
        const QJsonValue enabled = entry.take(kEnabledKey);
        if (!className.isString()) {
            context->fail(path + QStringLiteral(".className"),
                          QStringLiteral("expected the action's class: PhotoFrame or WatermarkWrapper"));
            break;
        }
        const std::shared_ptr<Action> action = makeAction(className.toString());
        if (!action) {
            context->fail(
                path + QStringLiteral(".className"),
                QStringLiteral("unknown class \"%1\" (known: PhotoFrame, WatermarkWrapper)").arg(className.toString()));
            break;
        }
        if (!enabled.isUndefined() && !enabled.isBool()) {
            context->fail(path + QStringLiteral(".enabled"), QStringLiteral("expected true or false"));
            break;
        }
        // A missing "enabled" counts as true.
        action->setEnabled(enabled.toBool(true));
        // The kind may be repeated inside an action, but must then agree.
        const QJsonValue kind = entry.value(kKindKey);
        // The values are compared as JSON, so the kind must be exactly the className string, for
        // example "PhotoFrame".
        if (!kind.isUndefined() && kind != className) {
            context->fail(path + QStringLiteral(".kind"),
                          QStringLiteral("does not match the className \"%1\"").arg(className.toString()));
            break;
        }
        if (auto* frame = dynamic_cast<PhotoFrame*>(action.get()))
            photoFrameFromJson(entry, context, frame, path);
        else if (auto* watermark = dynamic_cast<WatermarkWrapper*>(action.get()))
            watermarkFromJson(entry, context, watermark, path);
        // The action is appended even when its definition failed to read; the ok() check after the
        // loop then discards the whole list.
        list.append(action);
    }
    // On failure the caller's list is left as it was; it is replaced only when every entry read.
    if (!context->ok())
        return false;
    *actions = std::move(list);
    return true;
}

} // namespace qrv
