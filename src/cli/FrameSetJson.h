// Photo frames as JSON, for `qrv-convert definition`: every field of the
// frame set file under the model's own names. README.md ("Definition files
// as JSON") shows the form.
#pragma once

#include <QJsonObject>
#include <QStringList>

#include "cli/DefinitionJson.h"

namespace qrv {
class PhotoFrame;
}

namespace qrvcli {

// The frame as a JSON object; images appear as {"width", "height"}.
QJsonObject photoFrameToJson(const qrv::PhotoFrame& frame);

// Applies a JSON object to `frame`: fields that are present replace the
// frame's values, missing ones keep them; images are given as file paths.
// False with context->error set when a field cannot be used.
bool photoFrameFromJson(const QJsonObject& object, JsonReadContext* context, qrv::PhotoFrame* frame);

// The order in which the fields of a frame are printed.
const QStringList& photoFrameKeyOrder();

} // namespace qrvcli
