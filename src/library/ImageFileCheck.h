// Which files the library takes as images. The name gives the file's type
// (through the desktop's MIME database, in any letter case); the type must be
// one some decoder of the program reads; and the decoder, opened on the file,
// must find an image in it (its header is read, no pixels are decoded).
//
// Threading: callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace qrv {

// True when `path` names a readable image file of a type the program decodes.
bool isImageFile(const QString& path);

// True when the name alone says the file is of a type the program decodes
// (the first half of isImageFile).
bool hasDecodableType(const QString& path);

// The MIME types of every extension some decoder reads, sorted.
QStringList decodableMimeTypes();

// A PNG by its name: the extension "png" in any letter case, or
// "iTunesArtwork" (the extension-less PNG of application bundles).
bool isPNGFileName(const QString& path);

} // namespace qrv
