/*
 * Builds the information panel's data for one file. PhotoInfoExtractor supplies the property
 * record; tables of key and label pick rows from its top level and from its Exif, ExifAux and TIFF
 * sub-dictionaries into three groups, and empty groups are then dropped. The histogram is counted
 * from a thumbnail: a CMYK JPEG is decoded through the JPEG codec and sampled down from its ink
 * channels, and any other file goes through PhotoInfoExtractor's thumbnail. infoForImageAtPath
 * reads the property record first and skips the outline and the histogram when that fails.
 */
#include "library/NSImageInfo.h"

#include "imaging/ImageInfo.h"
#include "imaging/JpegCodec.h"
#include "watermark/PhotoInfoExtractor.h"

#include <QFile>

#include <cstring>

namespace qrv {

namespace {

// One table entry: the property-record key to look up and the label shown in the outline's first
// column.
struct Row {
    const char* key;
    const char* label;
};

// Top-level keys of the property record; the table order is the row order in the "General" group.
constexpr Row kGeneralRows[] = {
    {kPropertyColorModel, "Color Model"}, {kPropertyDepth, "Depth"},
    {kPropertyDPIWidth, "DPI Width"},     {kPropertyDPIHeight, "DPI Height"},
    {kPropertyPixelWidth, "Pixel Width"}, {kPropertyPixelHeight, "Pixel Height"},
};

constexpr Row kExifRows[] = {
    {"ColorSpace", "Color Space"},
    {"Contrast", "Contrast"},
    {"DateTimeDigitized", "Date Time Digitized"},
    {"DateTimeOriginal", "Date Time Original"},
    {"DigitalZoomRatio", "Digital Zoom Ratio"},
    {"ExifVersion", "Exif Version"},
    {"ExposureBiasValue", "Exposure Bias Value"},
    {"ExposureMode", "Exposure Mode"},
    {"ExposureProgram", "Exposure Program"},
    {"ExposureTime", "Exposure Time"},
    {"FileSource", "File Source"},
    {"Flash", "Flash"},
    {"FlashPixVersion", "FlashPix Version"},
    {"FNumber", "F-Number"},
    {"FocalLength", "Focal Length"},
    {"FocalLenIn35mmFilm", "Focal Length in 35mm Film"},
    {"GainControl", "Gain Control"},
    {"ISOSpeedRatings", "ISO Speed Ratings"},
    {"LightSource", "Light Source"},
    {"MaxApertureValue", "Max Aperture Value"},
    {"MeteringMode", "Metering Mode"},
    {"PixelXDimension", "Pixel X Dimension"},
    {"PixelYDimension", "Pixel Y Dimension"},
    {"Saturation", "Saturation"},
    {"SceneCaptureType", "Scene Capture Type"},
    {"SensingMethod", "Sensing Method"},
    {"Sharpness", "Sharpness"},
    {"WhiteBalance", "White Balance"},
};

// Added after kExifRows into the same "Exif" group, so these rows come last there.
constexpr Row kExifAuxRows[] = {
    {"ImageNumber", "Image Number"},
    {"LensInfo", "Lens Info"},
    {"LensModel", "Lens Model"},
};

constexpr Row kTiffRows[] = {
    {"Make", "Make"},
    {"Model", "Model"},
    {"Software", "Software"},
};

// Rows are added in table order; a key missing from `dictionary` adds nothing, because
// metaInfoObjectWithDictionary returns none and addChild ignores it.
template <size_t N> void addRows(MetaInfoObject& group, const QVariantMap& dictionary, const Row (&rows)[N])
{
    for (const Row& row : rows)
        group.addChild(
            MetaInfoObject::metaInfoObjectWithDictionary(dictionary, QLatin1String(row.key), QLatin1String(row.label)));
}

MetaInfoObject newGroup(const char* title)
{
    // A group carries an empty string as its value and is made a group before any row is added, so
    // isGroup() also holds while it is empty.
    MetaInfoObject group(QLatin1String(title), QString(QLatin1String("")));
    group.makeGroup();
    return group;
}

// The stored-orientation size a thumbnail of at most maxSize pixels has.
QSize thumbnailSize(QSize full, int maxSize)
{
    if (full.width() <= maxSize && full.height() <= maxSize)
        return full;
    // For example, 4000 x 3000 with maxSize 500 gives 500 x 375; expandedTo keeps each side at
    // least 1, so a 10000 x 1 strip gives 500 x 1 instead of 500 x 0.
    return full.scaled(maxSize, maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The ink samples of a CMYK JPEG, sampled down (nearest sample) to the size of
// the thumbnail; a null image for any other file.
QImage cmykThumbnail(const QString& path, int maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    JpegHeader header;
    // Only a JPEG header with four components counts as CMYK here. The whole file is read first
    // because the header reader and the decoder both take a byte buffer.
    if (!readJpegHeader(data, size_t(bytes.size()), &header) || header.components != 4)
        return {};
    const QSize target = thumbnailSize(header.size, maxSize);
    QImage decoded;
    // The decoder is given the target size but may return a larger image. On failure `decoded` is
    // returned as it stands. A decode that is already at the target size needs no sampling.
    if (!decodeJpegCmyk(data, size_t(bytes.size()), target, &decoded) || decoded.size() == target)
        return decoded;
    QImage sampled(target, decoded.format());
    if (sampled.isNull())
        return {};
    for (int y = 0; y < target.height(); ++y) {
        // Nearest-sample rows: with a decoded height of 1000 and a target height of 375, row 100
        // reads source row 100 * 1000 / 375 = 266. qint64 keeps the product from overflowing int.
        const uchar* from = decoded.constScanLine(int(qint64(y) * decoded.height() / target.height()));
        uchar* to = sampled.scanLine(y);
        // Four bytes per pixel, one per ink; the source column is chosen the same way and
        // multiplied by 4 to give a byte offset.
        for (int x = 0; x < target.width(); ++x)
            std::memcpy(to + x * 4, from + qint64(x) * decoded.width() / target.width() * 4, 4);
    }
    return sampled;
}

} // namespace

std::vector<MetaInfoObject> NSImageInfo::extractExif(const std::optional<QVariantMap>& properties)
{
    if (!properties)
        return {};
    std::vector<MetaInfoObject> groups;

    MetaInfoObject general = newGroup("General");
    addRows(general, *properties, kGeneralRows);
    groups.push_back(general);

    MetaInfoObject exif = newGroup("Exif");
    addRows(exif, properties->value(QLatin1String(kPropertyExifDictionary)).toMap(), kExifRows);
    addRows(exif, properties->value(QLatin1String(kPropertyExifAuxDictionary)).toMap(), kExifAuxRows);
    groups.push_back(exif);

    MetaInfoObject tiff = newGroup("Tiff");
    addRows(tiff, properties->value(QLatin1String(kPropertyTIFFDictionary)).toMap(), kTiffRows);
    groups.push_back(tiff);

    // The loop walks backwards so that an erase does not shift indices still to be visited; with
    // Exif and Tiff both empty, index 2 and then index 1 go, leaving only General.
    for (auto it = groups.size(); it-- > 0;)
        if (groups[it].children().empty())
            groups.erase(groups.begin() + std::ptrdiff_t(it));
    return groups;
}

std::optional<Histogram> histogramForImageAtPath(const QString& path, int maxSize)
{
    Histogram histogram;
    // The CMYK path is tried first; a null result, from a file that is not a CMYK JPEG or cannot
    // be read, falls through to the generic thumbnail.
    if (const QImage cmyk = cmykThumbnail(path, maxSize); !cmyk.isNull()) {
        histogram.setCmykSamples(cmyk);
        return histogram;
    }
    const QImage thumbnail = PhotoInfoExtractor::thumbnailAtPath(path, maxSize);
    if (thumbnail.isNull())
        return std::nullopt;
    histogram.setCGImage(thumbnail);
    return histogram;
}

NSImageInfo NSImageInfo::infoForImageAtPath(const QString& path)
{
    NSImageInfo info;
    const std::optional<QVariantMap> properties = PhotoInfoExtractor::infoAtPath(path);
    info.readable = properties.has_value();
    if (!info.readable)
        return info;
    // 500 pixels is the longest side of the thumbnail the histogram is counted from.
    info.histogram = histogramForImageAtPath(path, 500);
    info.exifEntries = extractExif(properties);
    return info;
}

} // namespace qrv
