/*
 * Implements the named transformers as forward and reverse functions over QVariant, with
 * transformValue choosing one by name. The numeric ones read input through readNumber, round
 * through roundedHalfUp, and throw ValueTransformerError naming the transformer and the value when
 * the input is no finite number.
 */
#include "ui/ValueTransformers.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace qrv::ui {

namespace {

QString describe(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    const QString text = value.toString();
    // A value giving empty text that cannot become a string is named by its type instead.
    return text.isEmpty() && !value.canConvert<QString>() ? QString::fromLatin1(value.typeName()) : text;
}

// Numbers, booleans and texts that read wholly as a number.
bool readNumber(const QVariant& value, double* out)
{
    if (!value.isValid())
        return false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    // A bool reads as 1 or 0.
    case QMetaType::Bool:
        *out = value.toDouble();
        // Infinity and NaN are refused like unreadable input.
        return std::isfinite(*out);
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        *out = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    default:
        return false;
    }
}

double forwardNumber(const char* transformer, const QVariant& value)
{
    double v = 0;
    if (!readNumber(value, &v))
        throw ValueTransformerError(QStringLiteral("%1: Value (%2) does not respond to -doubleValue")
                                        .arg(QLatin1String(transformer), describe(value))
                                        .toStdString());
    return v;
}

double reverseNumber(const char* transformer, const QVariant& value)
{
    double v = 0;
    if (!readNumber(value, &v))
        throw ValueTransformerError(QStringLiteral("%1: Value (%2) does not respond to -intValue")
                                        .arg(QLatin1String(transformer), describe(value))
                                        .toStdString());
    return v;
}

// (value + 0.5) truncated toward zero, kept within the range of an int.
int roundedHalfUp(double v)
{
    // Halves round up only above zero: 2.5 gives 3, -2.7 gives -2, -2.5 gives -2.
    const double t = std::trunc(v + 0.5);
    // Limits are checked on the double, since casting a value outside the int range is undefined.
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return int(t);
}

} // namespace

QVariant integerForward(const QVariant& value)
{
    return roundedHalfUp(forwardNumber("IntegerValueTransformer", value));
}

QVariant integerReverse(const QVariant& value)
{
    // The reverse only truncates: 3.9 gives 3.0.
    return double(std::trunc(reverseNumber("IntegerValueTransformer", value)));
}

QVariant percentForward(const QVariant& value)
{
    // 49.6 becomes "50%".
    return QStringLiteral("%1%").arg(roundedHalfUp(forwardNumber("PercentValueTransformer", value)));
}

QVariant percentReverse(const QVariant& value)
{
    // The text the forward direction writes, as a user may also type it.
    if (value.typeId() == QMetaType::QString) {
        // "50 %" becomes "50 " after the chop and is trimmed again before reading.
        QString text = value.toString().trimmed();
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        double v = 0;
        if (readNumber(text.trimmed(), &v))
            return v;
    }
    // A text that did not read fails here as well and throws.
    return reverseNumber("PercentValueTransformer", value);
}

QVariant dialDegreeForward(const QVariant& value)
{
    // Model 0 shows as dial 90, and model 270 as dial 360.
    return roundedHalfUp(forwardNumber("DialDegreeValueTransformer", value)) + 90;
}

QVariant dialDegreeReverse(const QVariant& value)
{
    const int t = roundedHalfUp(reverseNumber("DialDegreeValueTransformer", value));
    const int r = t - 90;
    // Undoes the forward shift, wrapping below 90: dial 180 gives 90, dial 45 gives -45 plus 360,
    // that is 315.
    return r < 0 ? t + 270 : r;
}

QVariant booleanOfArrayForward(const QVariant& value)
{
    if (!value.isValid())
        return false;
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
        return value.toList().size() > 0 || value.toStringList().size() > 0;
    default:
        break;
    }
    // Index sets and other sequences.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString &&
        value.typeId() != QMetaType::QByteArray)
        return !value.value<QVariantList>().isEmpty();
    // An invalid QVariant marks a value that is no sequence, unlike false for no value at all.
    return QVariant();
}

QVariant transformValue(const QString& name, const QVariant& value, bool reverse)
{
    if (name == QLatin1String("IntegerValueTransformer"))
        return reverse ? integerReverse(value) : integerForward(value);
    if (name == QLatin1String("PercentValueTransformer"))
        return reverse ? percentReverse(value) : percentForward(value);
    if (name == QLatin1String("DialDegreeValueTransformer"))
        return reverse ? dialDegreeReverse(value) : dialDegreeForward(value);
    // This transformer has no reverse, so a reverse request falls through to the error.
    if (name == QLatin1String("BooleanOfArrayValueTransformer") && !reverse)
        return booleanOfArrayForward(value);
    throw ValueTransformerError(QStringLiteral("No value transformer %1%2")
                                    .arg(name, reverse ? QStringLiteral(" (reverse)") : QString())
                                    .toStdString());
}

} // namespace qrv::ui
