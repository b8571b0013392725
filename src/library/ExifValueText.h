// How the metadata outline writes a property value: the fixed tables that turn
// EXIF codes into words, and the rules for lists, numbers and exposure times.
// The tables are immutable and built on first use, so any thread may read them.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace qrv {

// The code table of a row label ("Flash", "Metering Mode", "Color Space", ...),
// or none for a label whose value is shown as a number.
std::optional<QMap<qint64, QString>> exifValuesForKey(const QString& label);

// The text of the "value" column for a row:
// - a list: its elements separated by commas inside parentheses, no spaces: (2,2,1);
// - a number on a row with a code table: the table's words for the code; a code
//   the table lacks reads "Unknown (N)" on "Flash", the plain number on "Color
//   Space" and "Contrast", and "Unknown" elsewhere (a non-integral number is no code);
// - a number on "Exposure Time": a fraction, 0.008 → "1 / 125";
// - any other number: its shortest decimal text (0, 2.8, 0.004686035614);
// - anything else: its text as it is.
QString metaInfoValueText(const QString& label, const QVariant& value);

} // namespace qrv
