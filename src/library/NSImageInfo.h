// Everything the information panel shows for one file: the metadata outline
// (groups "General", "Exif", "Tiff" of rows) built from the file's property
// record, and the colour histogram of a thumbnail of at most 500 pixels.
//
// Rows show the values the file holds: "Color Space" and "Contrast" come from
// the file's own EXIF tags (a row is left out when the tag is absent), and the
// TIFF software row is labelled "Software". A group without rows is left out.
//
// Built on any thread; it reads only the immutable code tables.
#pragma once

#include "imaging/Histogram.h"
#include "library/MetaInfoObject.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace qrv {

class NSImageInfo {
public:
    // Reads the file's property record and thumbnail. A file that cannot be
    // read as an image gives no entries, no histogram and readable == false.
    static NSImageInfo infoForImageAtPath(const QString& path);

    // The outline of a property record (top level plus "{Exif}", "{ExifAux}"
    // and "{TIFF}"); empty for none.
    static std::vector<MetaInfoObject> extractExif(const std::optional<QVariantMap>& properties);

    std::vector<MetaInfoObject> exifEntries;
    std::optional<Histogram> histogram;
    bool readable = false;
};

// The histogram of a file's thumbnail of at most maxSize pixels on its longer
// side: CMYK JPEG files are counted from their own ink samples, every other
// image from its decoded grey or RGB samples. None when the file cannot be decoded.
std::optional<Histogram> histogramForImageAtPath(const QString& path, int maxSize);

} // namespace qrv
