// The encoding service of the pipeline: turns a finished canvas into the
// bytes of one output format, adds the source's metadata where the format can
// carry it, and writes the file so that it appears whole or not at all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "imaging/TiffCodec.h"

namespace qrv {

class MetadataPacket;

struct EncodeRequest {
    QString type;                         // one of the kUTType* identifiers
    double quality = 0.75;                // 0..1, JPEG only
    std::optional<TiffWriteOptions> tiff; // TIFF only
    bool grayscale = false;               // the source was grey: write grey where the format allows
};

bool encodeCanvas(const QImage& canvas, const EncodeRequest& request, QByteArray* out);

// Whether a format keeps EXIF, IPTC, XMP and an ICC profile.
bool typeCarriesMetadata(const QString& type);

struct MetadataToWrite {
    const MetadataPacket* packet = nullptr; // EXIF, IPTC, XMP of the source; none to write only the profile
    QByteArray iccProfile;
    bool resetOrientation = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
};
// Adds metadata to encoded bytes; on failure the bytes stay as they were and
// false is returned (the image itself is still good).
bool addMetadata(QByteArray* encoded, const QString& type, const MetadataToWrite& metadata);

} // namespace qrv
