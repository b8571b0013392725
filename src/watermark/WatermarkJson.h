// The JSON form of watermark definitions (`qrv-convert definition` shows
// and reads it): the name and both marks under the model's own names. README.md ("Definition files as
// JSON") shows the form.
#pragma once

#include <QJsonObject>
#include <QStringList>

#include "watermark/DefinitionJson.h"

namespace qrv {

class WatermarkWrapper;

// The definition as a JSON object: {"kind", "format", "name", "textMark",
// "imageMark"}; the font is {"family", "size", "bold", "italic"} and the
// image mark's picture appears as {"width", "height"}.
QJsonObject watermarkToJson(const WatermarkWrapper& watermark);

// Applies a JSON object to `watermark`: fields that are present replace its
// values, missing ones keep them; the image is given as a file path and the
// font is built from its family, size and traits. False with context->error
// set when a field cannot be used. `path` is where the object sits in the
// document, for messages.
bool watermarkFromJson(const QJsonObject& object, JsonReadContext* context, WatermarkWrapper* watermark,
                       const QString& path = QString());

// The order in which the fields of a watermark are printed.
const QStringList& watermarkKeyOrder();

} // namespace qrv
