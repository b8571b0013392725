// Tags in watermark text ("<Date>", "<ISO>", "<Model>", ...) and their
// substitution from a photo's metadata, or from fixed sample values when no
// photo is given (the editor's preview).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qrv {

struct TagDefinition {
    QString tag;   // "<ISO>"
    QString label; // "ISO", the editor's menu title
    QString sub;   // the property group ("{Exif}"), empty for the top level
    QString key;   // the property name in that group
    QVariant sample;
};

// The ten metadata tags, built once.
const QList<TagDefinition>& exifTranslate();

// The pattern with every tag replaced; `path` empty (or blank) uses samples.
QString InfoContentStringForFile(const QString& path, const QString& pattern);

// An exposure time in seconds as a fraction: 0.008 → "1 / 125", 1 → "1''".
// Finishes at once for any number (0, negative, NaN, infinity, huge).
QString fractionValue(double seconds);

} // namespace qrv
