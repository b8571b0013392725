// The options of `qrv-convert convert`, described once: the parser, the
// --help text and the README's option table are all made from this list. An
// option that sets stored settings names them, and its default is read from
// those settings' descriptions, so the help never disagrees with what an
// untouched preferences file holds.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace qrvcli {

struct ConvertOption {
    QStringList names;                         // short name first when there is one
    QString valueName;                         // empty for a flag
    QString text;                              // what it does; `backticks` mark literal text
    QStringList settings;                      // properties of qrv::settingDescriptions() the option sets
    std::function<QString()> defaultText = {}; // the stored default, in the option's own terms
};

const QList<ConvertOption>& convertOptions();

// The options for QCommandLineParser, with plain-text descriptions.
QList<QCommandLineOption> parserOptions();

// The Markdown table of the README ("| option | meaning |").
QString optionsMarkdownTable();

} // namespace qrvcli
