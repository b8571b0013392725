// PrintPaper: one paper of the PDF export — its size in portrait and its four
// margins, all in inches — with the dictionary form it is stored in (the
// built-in list, the user's papers and the current paper). Measures are kept
// as 32-bit floats in that form, so they survive a store-and-read only to
// single precision; papers are the same paper when their `uid`s are equal.
#pragma once

#include <QString>
#include <QVariantMap>

namespace qrv {

struct PrintPaper {
    // A new paper: a fresh upper-case GUID, "Unknown", 0 × 0 with margins
    // of a quarter inch.
    PrintPaper();

    // Reads the dictionary form; missing measures are 0, a missing uid or
    // name stays empty.
    static PrintPaper fromDictionary(const QVariantMap& dictionary);
    // The dictionary form: a paper without a uid gets a fresh one, one
    // without a name the empty string; measures rounded to 32-bit floats.
    QVariantMap dictionary() const;

    // Equality is identity: the uid and nothing else.
    bool operator==(const PrintPaper& other) const { return uid == other.uid; }
    bool operator!=(const PrintPaper& other) const { return !(*this == other); }

    QString uid;
    QString name;
    double width = 0;  // portrait width, inches
    double height = 0; // portrait height, inches
    double left = 0.25;
    double top = 0.25;
    double bottom = 0.25;
    double right = 0.25;
};

} // namespace qrv
