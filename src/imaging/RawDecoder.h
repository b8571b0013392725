// Camera raw decoding through LibRaw: demosaic with the camera's white
// balance into an 8-bit sRGB image. Orientation is left to the caller, which
// reads it from the file's metadata like for every other format.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace qrv {

// Decodes `path`. `request`, when given, is asked with the full size and
// answers the smallest size needed; when that is no larger than half the
// sensor size the file is decoded at half size (four times less work).
// `fullSize` receives the size of a full decode. Fails cleanly on files
// LibRaw cannot read; `error` (when given) then receives LibRaw's words.
bool decodeRaw(const QString& path, const std::function<QSize(QSize)>& request, QImage* out, QSize* fullSize,
               QString* error = nullptr);

// True for the file-name extensions of camera raw formats.
bool isRawExtension(const QString& suffix);

} // namespace qrv
