/*
 * Turns metadata property values into display text. metaInfoValueText sends non-numbers to
 * plainText, looks numbers up in the per-label code tables from codeTables, and formats every
 * other number through numberText, or through fractionValue for exposure times. exifValuesForKey
 * is the only lookup into the tables.
 */
#include "library/ExifValueText.h"

#include "watermark/TagSubstitution.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QVariantList>

#include <cmath>

namespace qrv {

namespace {

using CodeTable = QMap<qint64, QString>;

// Keyed by the exact row label, case-sensitive. It is built on first call, and C++ runs a
// function-local static's initialiser only once, even when threads call in together.
const QHash<QString, CodeTable>& codeTables()
{
    static const QHash<QString, CodeTable> tables = {
        {QStringLiteral("Exposure Mode"), {{0, "Auto"}, {1, "Manual"}, {2, "Auto Bracket"}}},
        {QStringLiteral("Gain Control"),
         {{0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}}},
        {QStringLiteral("Metering Mode"),
         {{0, "Unknown"},
          {1, "Average"},
          {2, "Center-weighted average"},
          {3, "Spot"},
          {4, "Multi-spot"},
          {5, "Multi-segment"},
          {6, "Partial"},
          {255, "Unknown"}}},
        {QStringLiteral("Flash"),
         {{0, "No Flash"}, {1, "Flash on"}, {10, "Flash off"}, {11, "Flash auto"}, {16, "Auto"}}},
        {QStringLiteral("Sensing Method"),
         {{1, "Not defined"},
          {2, "One-chip colour area"},
          {3, "Two-chip colour area"},
          {4, "Three-chip colour area"},
          {5, "Colour sequential area"},
          {7, "Trilinear"},
          {8, "Colour sequential linear"}}},
        {QStringLiteral("Saturation"), {{0, "Normal"}, {1, "Low"}, {2, "High"}}},
        {QStringLiteral("Sharpness"), {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
        {QStringLiteral("White Balance"), {{0, "Auto"}, {1, "Manual"}}},
        {QStringLiteral("Scene Capture Type"), {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night"}}},
        // The file's own colour space and contrast, shown in words.
        {QStringLiteral("Color Space"), {{1, "sRGB"}, {65535, "Uncalibrated"}}},
        {QStringLiteral("Contrast"), {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
    };
    return tables;
}

// Only these integer and floating types count as numbers; a bool, a string or a list goes to
// plainText instead.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString numberText(const QVariant& value)
{
    // Floats take the shortest text that reads back to the same value, so 0.1 stays "0.1" rather
    // than a long expansion.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Unsigned types are read as unsigned, so a value above the qint64 maximum is not printed as
    // negative.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return QString::number(value.toULongLong());
    return QString::number(value.toLongLong());
}

QString plainText(const QVariant& value)
{
    // Elements are written recursively, so a nested list gives nested parentheses: [[1,2],3]
    // becomes "((1,2),3)". Spaces and line breaks are then stripped from the whole text, including
    // inside string elements, so "a b" in a list becomes "ab".
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts << plainText(element);
        QString text = QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        text.remove(QLatin1Char(' '));
        text.remove(QLatin1Char('\n'));
        text.remove(QLatin1Char('\r'));
        return text;
    }
    if (isNumber(value))
        return numberText(value);
    return value.toString();
}

} // namespace

std::optional<QMap<qint64, QString>> exifValuesForKey(const QString& label)
{
    const auto& tables = codeTables();
    const auto it = tables.constFind(label);
    if (it == tables.constEnd())
        return std::nullopt;
    return it.value();
}

QString metaInfoValueText(const QString& label, const QVariant& value)
{
    if (!isNumber(value))
        return plainText(value);
    if (const auto table = exifValuesForKey(label)) {
        const double number = value.toDouble();
        // A code must be a finite whole number inside qint64's range before the cast; the 9e18
        // bound sits below its maximum of about 9.22e18. So 3.0 looks up 3, while 2.5 or NaN skips
        // the table.
        const bool integral = std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18;
        if (integral)
            if (const auto it = table->constFind(qint64(number)); it != table->constEnd())
                return it.value();
        // Flash keeps an unmatched code visible: 24 gives "Unknown (24)". A non-finite value
        // prints 0, and a fractional one prints truncated.
        if (label == QLatin1String("Flash"))
            return QStringLiteral("Unknown (%1)").arg(std::isfinite(number) ? qint64(number) : 0);
        // These two labels show the raw number instead, so a Color Space of 2 reads "2".
        if (label == QLatin1String("Color Space") || label == QLatin1String("Contrast"))
            return numberText(value);
        return QStringLiteral("Unknown");
    }
    if (label == QLatin1String("Exposure Time"))
        return fractionValue(value.toDouble());
    return numberText(value);
}

} // namespace qrv
