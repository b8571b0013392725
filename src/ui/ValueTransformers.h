// The four value transformers the windows format numbers with: integers from
// doubles, "50%" texts, dial angles (the dial's zero points up, the model's
// zero to the right) and "is anything in this list". Each has a name the
// views look it up by.
//
// A value that cannot be read as a number is a programming error: the
// transformer throws ValueTransformerError naming itself and the value.
#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace qrv::ui {

class ValueTransformerError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// "IntegerValueTransformer": (value + 0.5) truncated toward zero; back as a double.
QVariant integerForward(const QVariant& value);
QVariant integerReverse(const QVariant& value);

// "PercentValueTransformer": "%d%" of (value + 0.5) truncated toward zero;
// back from such a text ("50%", "50 %", "50") as a double.
QVariant percentForward(const QVariant& value);
QVariant percentReverse(const QVariant& value);

// "DialDegreeValueTransformer": (value + 0.5) truncated, plus 90; back:
// (value + 0.5) truncated minus 90, or plus 270 when that is negative.
QVariant dialDegreeForward(const QVariant& value);
QVariant dialDegreeReverse(const QVariant& value);

// "BooleanOfArrayValueTransformer": a list holding at least one element is
// true, an empty list and nothing are false, anything else is nothing.
QVariant booleanOfArrayForward(const QVariant& value);

// The transformer registered under `name`, forward or reverse; throws
// ValueTransformerError for an unknown name or a direction it lacks.
QVariant transformValue(const QString& name, const QVariant& value, bool reverse = false);

} // namespace qrv::ui
