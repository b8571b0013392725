// The small preview image a camera or editor embeds in a file's EXIF block
// (IFD1), for browsers that need a thumbnail faster than a decode.
#pragma once

#include <QImage>
#include <QString>

namespace qrv {

// The embedded thumbnail of `path`, turned upright with the file's EXIF
// orientation; a null image when the file has none or it cannot be read.
QImage readExifThumbnail(const QString& path);

} // namespace qrv
