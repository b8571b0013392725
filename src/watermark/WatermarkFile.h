// The watermark definition file (".wrk"). WatermarkWrapper::toData writes the
// current layout and fromData reads it and the older layout; the helpers here
// read one mark's block each, reporting whether it was well formed, so a file
// that fails halfway leaves the definition as it was. docs/file-formats.md
// describes every byte.
#pragma once

#include "watermark/StorageEncoding.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace qrv {

class TextWatermark;
class ImageWatermark;

// The 14 ASCII bytes the current layout starts with (no terminator), and the
// 12 the older layout starts with; the current magic extends the older one,
// so it is always tested first.
inline constexpr char kWatermarkMagic[] = "QRVWaterMark20";
inline constexpr int kWatermarkMagicSize = 14;
inline constexpr char kLegacyWatermarkMagic[] = "QRVWaterMark";
inline constexpr int kLegacyWatermarkMagicSize = 12;
// The format number written after the magic.
inline constexpr int16_t kWatermarkFormat = 20;
// The older files whose base blocks hold doubles (other older versions hold floats).
inline constexpr int16_t kLegacyDoubleVersion = 10;

// Fill a mark from its block in the current layout. An empty block changes
// nothing; a field stored empty keeps its value. False (and the mark
// untouched) when the block runs out of bytes.
bool readTextMarkBlock(const QByteArray& block, TextWatermark* mark);
bool readImageMarkBlock(const QByteArray& block, ImageWatermark* mark);

// Fill a mark from its block in the older layout written by `version`. False
// (and the mark untouched) when the block runs out of bytes or declares a
// negative length.
bool readLegacyTextMarkBlock(const QByteArray& block, int16_t version, TextWatermark* mark);
bool readLegacyImageMarkBlock(const QByteArray& block, int16_t version, ImageWatermark* mark);

} // namespace qrv
