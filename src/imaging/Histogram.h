// The colour histogram of the information panel: 256 bins per channel counted
// from a small version of an image, the per-channel height drawn at 70 % of the
// view, and the geometry of the filled curve each channel is drawn as.
//
// Grey images count their grey sample (alpha is never counted), RGB images their
// red, green and blue samples. CMYK images are counted from their decoded CMYK
// samples as ink amounts (0 = no ink, 255 = full ink), before any conversion to
// RGB: the JPEG decoder hands them over untouched for this (decodeJpegCmyk).
//
// A Histogram is a plain value: filled on one thread, read on any other.
#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <vector>

namespace qrv {

class Histogram {
public:
    static constexpr int kBins = 256;
    using Bins = std::array<std::uint64_t, kBins>;
    enum Format : std::int32_t { FormatNone = 0, FormatGrayscale = 1, FormatRgb = 2, FormatCmyk = 3 };

    // Counts a grey or colour image: one channel for grey formats
    // (Grayscale8/16, and palette or bitmap images whose colours are all grey),
    // three for every other format (converted to 8-bit RGB).
    // A null image leaves no channels.
    void setCGImage(const QImage& image);
    // Counts ink samples into four channels: a Format_RGBA8888 image whose four
    // bytes per pixel are cyan, magenta, yellow and black (what decodeJpegCmyk gives).
    void setCmykSamples(const QImage& samples);

    std::int32_t channels() const { return std::int32_t(m_data.size()); }
    std::int32_t format() const { return m_format; }

    // The 256 bins of a channel (0-based); all zero for a channel the image lacks.
    const Bins& channelData(int channel) const;
    // The count drawn at 70 % of the view height; 0 for a channel the image lacks.
    std::uint64_t channelScale(int channel) const;

    const Bins& grayscaleData() const { return channelData(0); }
    const Bins& redData() const { return channelData(0); }
    const Bins& greenData() const { return channelData(1); }
    const Bins& blueData() const { return channelData(2); }
    const Bins& cyanData() const { return channelData(0); }
    const Bins& magentaData() const { return channelData(1); }
    const Bins& yellowData() const { return channelData(2); }
    const Bins& blackData() const { return channelData(3); }
    std::uint64_t grayscaleMaxValue() const { return channelScale(0); }
    std::uint64_t redMaxValue() const { return channelScale(0); }
    std::uint64_t greenMaxValue() const { return channelScale(1); }
    std::uint64_t blueMaxValue() const { return channelScale(2); }
    std::uint64_t cyanMaxValue() const { return channelScale(0); }
    std::uint64_t magentaMaxValue() const { return channelScale(1); }
    std::uint64_t yellowMaxValue() const { return channelScale(2); }
    std::uint64_t blackMaxValue() const { return channelScale(3); }
    // The largest scale over all channels; 0 when there are none.
    std::uint64_t maxValue() const;

    // The scale rule: max − min of the bins when that is at most 15 × their
    // average (total / 256, integer division), else 5 × the average, so that a
    // single dominant bin does not flatten the rest of the curve.
    static std::uint64_t scaleOf(const Bins& bins);

private:
    void fill(std::int32_t format, std::vector<Bins> data);

    std::int32_t m_format = FormatNone;
    std::vector<Bins> m_data;
    std::vector<std::uint64_t> m_scales;
};

// The name of a histogram format: "Gray", "RGB", "CMYK"; "None" otherwise.
QString histogramFormatName(std::int32_t format);

// One filled curve of the histogram view.
struct HistogramLayer {
    int type = 0; // 1 grey, 2 red, 3 green, 4 blue, 5 cyan, 6 magenta, 7 yellow, 8 black
    QColor color;
    int channel = 0;
    std::uint64_t scale = 0; // the count drawn at 70 % of the height
};

// The curves of a histogram, bottom first: grey → 1; RGB → red, green, blue,
// all three on the shared scale maxValue() so they compare; CMYK → cyan,
// magenta, yellow, black on their own scales; any other format → none.
QVector<HistogramLayer> histogramLayers(const Histogram& histogram);

// The closed polygon of one curve in a view of width × height, origin at the
// lower-left corner: (0, 0), then (i × width / 256, bins[i] × 0.7 × height /
// scale) for every bin, then (width, 0) — 258 points. A scale of 0 (every bin
// equal) gives a flat line on the bottom edge.
QPolygonF histogramPolygon(const Histogram::Bins& bins, std::uint64_t scale, double width, double height);

} // namespace qrv
