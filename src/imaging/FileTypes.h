// Which files the program treats as images: the extensions it offers to
// open, and the checks the library uses when files and folders are added.
#pragma once

#include <QString>
#include <QStringList>

namespace qrv {

// The extensions offered in the open panel, in the order shown there.
const QStringList& supportedTypes();

// Every file type some decoder of the program reads, as extensions in lower
// and in upper case (the check is case-sensitive, like the platform list it
// mirrors).
const QStringList& imageUnfilteredFileTypes();

// The extension of `path`, or its whole last component when it has none.
QString fileTypeKey(const QString& path);

// True when the key of `path` names a decodable type, or is "iTunesArtwork"
// (the extension-less PNG of application bundles).
bool SupportFileAtPath(const QString& path);
// True for supported files whose key is "iTunesArtwork" or "png" in any case.
bool IsPNGFileAtPath(const QString& path);

} // namespace qrv
