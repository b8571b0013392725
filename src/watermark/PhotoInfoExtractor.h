// Reads what the program needs to know about a photo without converting it:
// its property record (pixel size and the EXIF, auxiliary EXIF, TIFF and GPS
// values), its size, and a small decoded thumbnail.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qrv {

class PhotoInfoExtractor {
public:
    // None when the file is not an image the program can read.
    static std::optional<QVariantMap> infoAtPath(const QString& path);
    // (0, 0) when there is no record.
    static QSizeF sizeAtPath(const QString& path);
    // An image no larger than maxSize on its longer side; null when unreadable.
    static QImage thumbnailAtPath(const QString& path, int maxSize);
};

} // namespace qrv
