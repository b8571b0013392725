// PNG files in the iPhone-optimised "CgBI" variant (an extra first chunk, raw
// deflate data, blue-green-red-alpha pixels with premultiplied alpha) read
// by no ordinary decoder. This unit recognises them, decodes them in memory
// and rewrites them as standard PNG files, keeping a verified backup copy.
//
// Every reader here is bounds-checked and refuses what it cannot convert
// exactly: image data that does not inflate to the size the header gives,
// damaged chunks, and anything but 8-bit four-channel pictures. A refused
// file is never written. All functions are reentrant.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace qrv {

// What the repair of one file did.
struct PngRepairResult {
    enum class Status {
        Repaired,        // rewritten as a standard PNG; backupPath holds the original bytes
        AlreadyStandard, // a PNG without the CgBI chunk: left untouched
        Refused,         // nothing was written over the file; reason says why
    };
    Status status = Status::Refused;
    QString backupPath;
    QString reason;
};

class PNGNormalizer {
public:
    // True for at least 20 bytes starting with the PNG signature whose first
    // chunk is not "CgBI".
    static bool isGoodPNGData(const QByteArray& data);
    static bool isGoodPNGFile(const QString& path);
    // True when the bytes (at least the first 16) start a CgBI PNG.
    static bool isCgbiHeader(const QByteArray& head);

    // The standard PNG for CgBI data; the data unchanged for a PNG without
    // the CgBI chunk; std::nullopt (with the reason in `error`) for data that
    // is not a PNG or cannot be converted exactly.
    static std::optional<QByteArray> dataFromPNGData(const QByteArray& data, QString* error = nullptr);
    static std::optional<QByteArray> dataWithContentsOfPNGFile(const QString& path, QString* error = nullptr);

    // The picture of CgBI data: RGBA8888 with straight (un-premultiplied)
    // alpha. A null image (with the reason in `error`) when refused.
    static QImage decodeCgbi(const QByteArray& data, QString* error = nullptr);

    // Rewrites a CgBI file in place as a standard PNG. The file is replaced
    // (atomically, keeping its permissions) only once a backup holding its
    // original bytes exists beside it: "name.png.bak", or the first of
    // "name.png.bak.1", ".bak.2", … that is free or already holds those
    // bytes. An earlier backup holding other bytes is never replaced.
    static PngRepairResult repairFile(const QString& path);
    // The same, as a success flag. A repair without a backup is never made:
    // `backup` false refuses.
    static bool fixPNGFileAtPath(const QString& path, QString* error, bool backup);
};

} // namespace qrv
