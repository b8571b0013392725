// fuzz-definition-json: the JSON forms of frames, watermarks and presets on
// arbitrary text.
//
// The input is parsed as JSON and, when it is an object, applied to a fresh
// frame, watermark and preset in turn (image paths are refused, so no file is
// opened). A model that reads must turn into JSON that reads again into a
// model giving the same JSON, and must write a definition file that reads back.
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzSupport.h"
#include "frames/FrameSetJson.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionList.h"
#include "watermark/PresetJson.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkJson.h"

namespace {

qrv::JsonReadContext context()
{
    qrv::JsonReadContext c;
    c.readImages = false;
    return c;
}

// JSON → model → JSON → model → JSON: both JSON forms must be equal, and the
// model's file must read back.
template <typename Model, typename FromJson, typename ToJson>
void roundTrip(const QJsonObject& input, FromJson fromJson, ToJson toJson)
{
    Model model;
    qrv::JsonReadContext first = context();
    if (!fromJson(input, &first, &model))
        return;
    const QJsonObject json = toJson(model);
    Model again;
    qrv::JsonReadContext second = context();
    if (!fromJson(json, &second, &again))
        qrvfuzz::broken("the JSON of a model that was read does not read back");
    if (toJson(again) != json)
        qrvfuzz::broken("reading a model's JSON back gives other JSON");
    Model fromFile;
    if (!fromFile.fromData(model.toData()))
        qrvfuzz::broken("a model read from JSON writes a file that does not read back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    qrvfuzz::startApplication(); // fonts of the watermarks
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(qrvfuzz::bytesOf(data, size));
    if (!doc.isObject())
        return 0;
    const QJsonObject input = doc.object();

    roundTrip<qrv::PhotoFrame>(
        input,
        [](const QJsonObject& o, qrv::JsonReadContext* c, qrv::PhotoFrame* f) {
            return qrv::photoFrameFromJson(o, c, f);
        },
        [](const qrv::PhotoFrame& f) { return qrv::photoFrameToJson(f); });
    roundTrip<qrv::WatermarkWrapper>(
        input,
        [](const QJsonObject& o, qrv::JsonReadContext* c, qrv::WatermarkWrapper* w) {
            return qrv::watermarkFromJson(o, c, w);
        },
        [](const qrv::WatermarkWrapper& w) { return qrv::watermarkToJson(w); });

    QList<std::shared_ptr<qrv::Action>> actions;
    qrv::JsonReadContext first = context();
    if (!qrv::presetFromJson(input, &first, &actions))
        return 0;
    const QJsonObject json = qrv::presetToJson(actions);
    QList<std::shared_ptr<qrv::Action>> again;
    qrv::JsonReadContext second = context();
    if (!qrv::presetFromJson(json, &second, &again) || again.size() != actions.size())
        qrvfuzz::broken("the JSON of a preset that was read does not read back");
    if (qrv::presetToJson(again) != json)
        qrvfuzz::broken("reading a preset's JSON back gives other JSON");
    return 0;
}
