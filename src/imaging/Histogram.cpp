/*
 * Counts 256-bin histograms from a QImage and prepares them for drawing. setCGImage chooses a
 * palette-grey, grey or RGB counting path, while setCmykSamples counts four ink bytes. Both end in
 * fill, which replaces the bins and works out each channel's drawing scale with scaleOf. Accessors
 * return a shared all-zero array for channels that do not exist. histogramLayers and
 * histogramPolygon turn a filled histogram into coloured curves and their polygons.
 */
#include "imaging/Histogram.h"

#include <algorithm>
#include <numeric>

namespace qrv {

namespace {

// A function-local static lives for the whole program, so channelData can return a reference to it
// without risk of it dangling.
const Histogram::Bins& zeroBins()
{
    static const Histogram::Bins zero{};
    return zero;
}

} // namespace

// m_scales is rebuilt in the same order as m_data, so index n of both refers to the same channel.
void Histogram::fill(std::int32_t format, std::vector<Bins> data)
{
    m_format = format;
    m_data = std::move(data);
    m_scales.clear();
    for (const Bins& bins : m_data)
        m_scales.push_back(scaleOf(bins));
}

void Histogram::setCGImage(const QImage& image)
{
    if (image.isNull()) {
        fill(FormatNone, {});
        return;
    }
    // Grey as the decoder reports it: grey formats, and palette or bitmap images whose colours are all grey.
    const QImage::Format f = image.format();
    // Palette and bitmap formats are the only ones whose colour table is examined.
    const bool palette = f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const QList<QRgb> colours = palette ? image.colorTable() : QList<QRgb>();
    const bool greyPalette =
        palette && std::all_of(colours.cbegin(), colours.cend(), [](QRgb c) { return qIsGray(c); });
    const bool grey = f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16 || greyPalette;
    if (greyPalette) {
        // The palette's own grey levels, whatever the alpha of its entries.
        const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
        const QList<QRgb> table = indexed.colorTable();
        std::vector<Bins> data(1, Bins{});
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar* line = indexed.constScanLine(y);
            for (int x = 0; x < indexed.width(); ++x)
                if (line[x] < table.size())
                    ++data[0][qRed(table[line[x]])];
        }
        fill(FormatGrayscale, std::move(data));
        return;
    }
    if (grey) {
        // Grayscale16 is reduced to 8 bits here, so every grey image counts into the same 256
        // bins.
        const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        std::vector<Bins> data(1, Bins{});
        for (int y = 0; y < g.height(); ++y) {
            const uchar* line = g.constScanLine(y);
            for (int x = 0; x < g.width(); ++x)
                ++data[0][line[x]];
        }
        fill(FormatGrayscale, std::move(data));
        return;
    }
    // Straight (not premultiplied) samples: alpha must not change the colour counted.
    const QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                               : image.convertToFormat(QImage::Format_RGB32);
    std::vector<Bins> data(3, Bins{});
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            ++data[0][qRed(line[x])];
            ++data[1][qGreen(line[x])];
            ++data[2][qBlue(line[x])];
        }
    }
    fill(FormatRgb, std::move(data));
}

void Histogram::setCmykSamples(const QImage& image)
{
    // Any other format is refused and leaves no channels, because the bytes would not be ink
    // values.
    if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
        fill(FormatNone, {});
        return;
    }
    std::vector<Bins> data(4, Bins{});
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c)
                ++data[size_t(c)][line[x * 4 + c]];
    }
    fill(FormatCmyk, std::move(data));
}

const Histogram::Bins& Histogram::channelData(int channel) const
{
    return channel >= 0 && size_t(channel) < m_data.size() ? m_data[size_t(channel)] : zeroBins();
}

std::uint64_t Histogram::channelScale(int channel) const
{
    return channel >= 0 && size_t(channel) < m_scales.size() ? m_scales[size_t(channel)] : 0;
}

std::uint64_t Histogram::maxValue() const
{
    // This scale is shared by the RGB layers.
    return m_scales.empty() ? 0 : *std::max_element(m_scales.begin(), m_scales.end());
}

std::uint64_t Histogram::scaleOf(const Bins& bins)
{
    const auto [minIt, maxIt] = std::minmax_element(bins.begin(), bins.end());
    const std::uint64_t total = std::accumulate(bins.begin(), bins.end(), std::uint64_t(0));
    const std::uint64_t average = total / kBins;
    const std::uint64_t range = *maxIt - *minIt;
    // Example: a total of 25600 gives an average of 100. A range up to 1500 is used as is, but a
    // 5000-count spike gives a scale of 500.
    return range <= 15 * average ? range : 5 * average;
}

QString histogramFormatName(std::int32_t format)
{
    switch (format) {
    case Histogram::FormatGrayscale:
        return QStringLiteral("Gray");
    case Histogram::FormatRgb:
        return QStringLiteral("RGB");
    case Histogram::FormatCmyk:
        return QStringLiteral("CMYK");
    default:
        return QStringLiteral("None");
    }
}

QVector<HistogramLayer> histogramLayers(const Histogram& histogram)
{
    switch (histogram.format()) {
    case Histogram::FormatGrayscale:
        return {{1, QColor(Qt::gray), 0, histogram.grayscaleMaxValue()}};
    case Histogram::FormatRgb: {
        // All three RGB curves use one scale so their heights can be compared.
        const std::uint64_t shared = histogram.maxValue();
        return {{2, QColor(Qt::red), 0, shared}, {3, QColor(Qt::green), 1, shared}, {4, QColor(Qt::blue), 2, shared}};
    }
    case Histogram::FormatCmyk:
        return {{5, QColor(Qt::cyan), 0, histogram.cyanMaxValue()},
                {6, QColor(Qt::magenta), 1, histogram.magentaMaxValue()},
                {7, QColor(Qt::yellow), 2, histogram.yellowMaxValue()},
                {8, QColor(Qt::black), 3, histogram.blackMaxValue()}};
    default:
        return {};
    }
}

QPolygonF histogramPolygon(const Histogram::Bins& bins, std::uint64_t scale, double width, double height)
{
    QPolygonF polygon;
    polygon.reserve(Histogram::kBins + 2);
    polygon << QPointF(0, 0);
    for (int i = 0; i < Histogram::kBins; ++i) {
        // Each bin's count is mapped so that a count equal to scale sits at 70 % of the height.
        const double y = scale == 0 ? 0.0 : double(bins[size_t(i)]) * 0.7 * height / double(scale);
        // The last bin sits at 255/256 of the width, and the closing point brings the curve back
        // to the bottom at the full width.
        polygon << QPointF(double(i) * width / Histogram::kBins, y);
    }
    polygon << QPointF(width, 0);
    return polygon;
}

} // namespace qrv
