// Presets (".acp", an ordered list of actions) as JSON, for `qrv-convert
// definition`: each action is its definition's own JSON object with its
// "enabled" flag and "className" in front. README.md ("Definition files as
// JSON") shows the form.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <memory>

#include "cli/DefinitionJson.h"
#include "convert/Action.h"

namespace qrvcli {

// The bytes a preset file starts with (no terminator) and the format number
// savePresentsTo writes after them.
inline constexpr char kPresetFileMagic[] = "~acp!!!";
inline constexpr int kPresetFileMagicSize = 7;
inline constexpr int32_t kPresetFileFormat = 10;

// {"kind": "Preset", "format", "actions": [...]}, the actions in order.
QJsonObject presetToJson(const QList<std::shared_ptr<qrv::Action>>& actions);

// The actions a JSON preset lists, in order, each read by the reader of its
// class (frames and watermarks). False with context->error set when an
// action or one of its fields cannot be used, or when there is none.
bool presetFromJson(const QJsonObject& object, JsonReadContext* context, QList<std::shared_ptr<qrv::Action>>* actions);

// The order in which the fields of a preset (and of the definitions it
// holds) are printed.
const QStringList& presetKeyOrder();

} // namespace qrvcli
