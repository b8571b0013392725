// JPEG decoding and encoding straight on libjpeg-turbo. Decoding can shrink
// by M/8 inside the DCT when the caller needs fewer pixels than the file
// holds, which is most of the work saved when making small copies of photos.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace qrv {

struct JpegHeader {
    QSize size;
    int components = 0;
};

// Reads the header only. False when the bytes are not a JPEG stream; `error`
// (when given) then receives libjpeg's words for it.
bool readJpegHeader(const uchar* data, size_t size, JpegHeader* header, QString* error = nullptr);

// Decodes the stream. With a valid `minSize`, decodes at the smallest M/8
// scale whose result is at least that large in both dimensions. Grey files
// give Format_Grayscale8, colour and CMYK files Format_RGB32; CMYK samples are
// converted to sRGB through the file's own CMYK profile when it has one
// (CmykConversion.h). Fails cleanly on corrupt data and on images beyond the
// pixel limit; `error` (when given) then receives the reason in words for the
// user.
bool decodeJpeg(const uchar* data, size_t size, QSize minSize, QImage* out, QString* error = nullptr);
// Decodes a CMYK (or YCCK) stream without any colour conversion, into a
// Format_RGBA8888 image used as a container: its four bytes per pixel are the
// file's cyan, magenta, yellow and black ink amounts (0 = no ink; Adobe's
// inverted samples are turned back). Fails for streams of any other colour space.
bool decodeJpegCmyk(const uchar* data, size_t size, QSize minSize, QImage* out, QString* error = nullptr);

// Encodes RGB32/ARGB32 (alpha dropped) or Grayscale8 at quality 0..100.
bool encodeJpeg(const QImage& image, int quality, QByteArray* out);

} // namespace qrv
