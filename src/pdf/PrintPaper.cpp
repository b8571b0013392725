/*
 * Converts a paper to and from the dictionary form it is stored in, rounding each measure to
 * single precision in both directions. A value written and read back therefore compares equal to
 * the rounded value that was written.
 */
#include "pdf/PrintPaper.h"

#include "convert/StringHelpers.h"

namespace qrv {

namespace {

// The stored form keeps single precision: what comes back is the nearest
// 32-bit float of what was written.
double singlePrecision(double value)
{
    // 0.1 becomes 0.100000001490116..., while 8.5 and 0.25 are exact in a float and come back
    // unchanged.
    return double(float(value));
}

double measure(const QVariantMap& dictionary, const char* key)
{
    // A missing key or a non-numeric value reads as 0.
    return singlePrecision(dictionary.value(QLatin1String(key)).toDouble());
}

} // namespace

PrintPaper::PrintPaper() : uid(guid()), name(QStringLiteral("Unknown")) {}

PrintPaper PrintPaper::fromDictionary(const QVariantMap& dictionary)
{
    PrintPaper paper;
    // uid and name overwrite the constructor's fresh uid and "Unknown", so a dictionary without
    // them gives empty strings instead.
    paper.uid = dictionary.value(QStringLiteral("uid")).toString();
    paper.name = dictionary.value(QStringLiteral("name")).toString();
    paper.width = measure(dictionary, "width");
    paper.height = measure(dictionary, "height");
    paper.left = measure(dictionary, "left");
    paper.top = measure(dictionary, "top");
    paper.right = measure(dictionary, "right");
    paper.bottom = measure(dictionary, "bottom");
    return paper;
}

QVariantMap PrintPaper::dictionary() const
{
    QVariantMap d;
    // Each call on a paper without a uid makes a different uid, since the paper itself is not
    // updated.
    d.insert(QStringLiteral("uid"), uid.isEmpty() ? guid() : uid);
    // A null name is stored as an empty, non-null string.
    d.insert(QStringLiteral("name"), name.isNull() ? QString(QLatin1String("")) : name);
    d.insert(QStringLiteral("width"), singlePrecision(width));
    d.insert(QStringLiteral("height"), singlePrecision(height));
    d.insert(QStringLiteral("left"), singlePrecision(left));
    d.insert(QStringLiteral("top"), singlePrecision(top));
    d.insert(QStringLiteral("right"), singlePrecision(right));
    d.insert(QStringLiteral("bottom"), singlePrecision(bottom));
    return d;
}

} // namespace qrv
