// The JSON form of presets (".acp", an ordered list of actions), which
// `qrv-convert definition` shows and reads: each action is its definition's own JSON object with its
// "enabled" flag and "className" in front. README.md ("Definition files as
// JSON") shows the form.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <memory>

#include "convert/Action.h"
#include "watermark/DefinitionJson.h"

namespace qrv {

// {"kind": "Preset", "format", "actions": [...]}, the actions in order.
QJsonObject presetToJson(const QList<std::shared_ptr<Action>>& actions);

// The actions a JSON preset lists, in order, each read by the reader of its
// class (frames and watermarks). False with context->error set when an
// action or one of its fields cannot be used, or when there is none.
bool presetFromJson(const QJsonObject& object, JsonReadContext* context, QList<std::shared_ptr<Action>>* actions);

// The order in which the fields of a preset (and of the definitions it
// holds) are printed.
const QStringList& presetKeyOrder();

} // namespace qrv
