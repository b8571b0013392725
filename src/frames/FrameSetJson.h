// The JSON form of photo frames (`qrv-convert definition` shows and reads
// it): every field of the frame set file under the model's own names. README.md ("Definition files
// as JSON") shows the form.
#pragma once

#include <QJsonObject>
#include <QStringList>

#include "watermark/DefinitionJson.h"

namespace qrv {

class PhotoFrame;
struct FrameShadow;

// The frame as a JSON object; images appear as {"width", "height"}.
QJsonObject photoFrameToJson(const PhotoFrame& frame);

// Applies a JSON object to `frame`: fields that are present replace the
// frame's values, missing ones keep them; images are given as file paths.
// False with context->error set when a field cannot be used. `path` is where
// the object sits in the document ("actions[0]" in a preset), for messages.
bool photoFrameFromJson(const QJsonObject& object, JsonReadContext* context, PhotoFrame* frame,
                        const QString& path = QString());

// A shadow (of a frame layer or of a watermark's text):
// {"angle", "radius", "opacity", "size", "color"}.
QJsonObject frameShadowToJson(const FrameShadow& shadow);
void frameShadowFromJson(JsonObjectReader& reader, FrameShadow* shadow);

// The order in which the fields of a frame are printed.
const QStringList& photoFrameKeyOrder();

} // namespace qrv
