#include "imaging/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qrv {

namespace {

// Four samples (R, G, B, A) that the compiler keeps in one SIMD register.
using Vec4 = float __attribute__((vector_size(16)));

constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

double lanczosExact(double x)
{
    x = std::abs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double px = kPi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The kernel sampled finely enough that linear interpolation between the
// samples is exact to about 1e-7: computing two sines per tap for every
// picture showed up in profiles.
constexpr int kKernelSamples = 4096; // per unit of distance

double lanczos(double x)
{
    static const std::vector<double> table = [] {
        std::vector<double> t(size_t(kLobes * kKernelSamples) + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = lanczosExact(double(i) / kKernelSamples);
        return t;
    }();
    const double u = std::abs(x) * kKernelSamples;
    if (u >= kLobes * kKernelSamples)
        return 0.0;
    const size_t i = size_t(u);
    const double f = u - double(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// The sRGB transfer curve, extended symmetrically to values outside 0..1
// (floating-point pictures may hold them).
double srgbToLinear(double v)
{
    const double a = std::abs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return v < 0 ? -l : l;
}

float linearToSrgb(float v)
{
    const float a = std::abs(v);
    const float e = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return v < 0 ? -e : e;
}

const float* linearFrom8()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = float(srgbToLinear(i / 255.0));
        return t;
    }();
    return table.data();
}

const float* linearFrom16()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (int i = 0; i < 65536; ++i)
            t[size_t(i)] = float(srgbToLinear(i / 65535.0));
        return t;
    }();
    return table.data();
}

// The sRGB curve for deep samples: a table over 0..1 read with linear
// interpolation, exact to about 1e-6 (a fifteenth of a 16-bit step), so that
// 16-bit and float canvases do not pay for a power function per sample.
// Values outside 0..1 (float pictures) take the exact curve.
constexpr int kCurveSteps = 16384;

float encodeDeep(float v)
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kCurveSteps + 2);
        for (int i = 0; i <= kCurveSteps; ++i)
            t[size_t(i)] = linearToSrgb(float(double(i) / kCurveSteps));
        t[kCurveSteps + 1] = t[kCurveSteps];
        return t;
    }();
    if (!(v >= 0.0f && v <= 1.0f))
        return linearToSrgb(v);
    if (v <= 0.0031308f) // the straight part near black, exact
        return v * 12.92f;
    const float u = v * kCurveSteps;
    const int i = int(u);
    const float f = u - float(i);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * f;
}

// Linear 0..1 in steps of 1/kEncodeSteps to 8-bit sRGB. The steps are fine
// enough that every 8-bit value survives the trip to linear and back.
constexpr int kEncodeSteps = 16383;

const uint8_t* srgb8FromLinear()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(kEncodeSteps + 1);
        for (int i = 0; i <= kEncodeSteps; ++i)
            t[size_t(i)] = uint8_t(std::lround(std::clamp(linearToSrgb(float(i) / kEncodeSteps), 0.0f, 1.0f) * 255.0f));
        return t;
    }();
    return table.data();
}

// Filter taps of one axis: for every output pixel, the first source pixel,
// the number of taps and their weights (normalised to sum to one), plus how
// much of the output pixel the placement covers.
struct AxisFilter {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` entries per output pixel
    std::vector<float> coverage;
    int stride = 0;
    int lowest = 0; // source pixels [lowest, highest) are read
    int highest = 0;
    int maxCount = 0;
};

// `sourceLength` source pixels are placed on [pos, pos + length) of the output
// axis; output pixels [outFirst, outFirst + outCount) are wanted.
AxisFilter makeAxisFilter(int sourceLength, double pos, double length, int outFirst, int outCount)
{
    AxisFilter f;
    const double scale = length / sourceLength;
    // Shrinking widens the kernel so that it cuts off at the output's Nyquist
    // frequency; enlarging interpolates with the kernel at its own width.
    // A kernel wider than the whole picture averages all of it either way; the
    // limit keeps the tap count bounded when a picture is drawn far below a
    // pixel's size.
    const double filterScale = std::max(std::min(scale, 1.0), kLobes / (sourceLength + kLobes));
    const double support = kLobes / filterScale;
    // Taps are summed four at a time; the weights past a pixel's last tap are zero.
    f.stride = (int(std::ceil(2.0 * support)) + 2 + 3) / 4 * 4;
    f.first.resize(size_t(outCount));
    f.count.resize(size_t(outCount));
    f.coverage.resize(size_t(outCount));
    f.weights.assign(size_t(outCount) * size_t(f.stride), 0.0f);
    f.lowest = sourceLength;
    f.highest = 0;
    std::vector<double> w(size_t(f.stride));
    for (int i = 0; i < outCount; ++i) {
        const double d0 = outFirst + i;
        const double c0 = std::max(d0, pos);
        const double c1 = std::min(d0 + 1.0, pos + length);
        const double covered = std::max(0.0, c1 - c0);
        // Sample at the middle of the covered part, so a partly covered
        // edge pixel shows the picture's edge, not what lies beyond it.
        const double centre = covered > 0 ? (c0 + c1) / 2 : d0 + 0.5;
        const double s = (centre - pos) / scale - 0.5; // in source pixel centres
        int lo = int(std::floor(s - support)) + 1;
        int hi = int(std::ceil(s + support)) - 1;
        if (hi < lo)
            hi = lo;
        // Beyond the edges the picture continues with its edge pixels: their
        // taps fold onto the first and last pixel.
        const int first = std::clamp(lo, 0, sourceLength - 1);
        const int last = std::clamp(hi, 0, sourceLength - 1);
        const int n = last - first + 1;
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double k = lanczos((j - s) * filterScale);
            w[size_t(std::clamp(j, 0, sourceLength - 1) - first)] += k;
            sum += k;
        }
        if (std::abs(sum) < 1e-9) { // cannot happen with Lanczos taps; nearest pixel then
            std::fill(w.begin(), w.end(), 0.0);
            w[size_t(std::clamp(int(std::lround(s)), first, last) - first)] = sum = 1.0;
        }
        float* out = f.weights.data() + size_t(i) * size_t(f.stride);
        for (int k = 0; k < n; ++k)
            out[k] = float(w[size_t(k)] / sum);
        f.first[size_t(i)] = first;
        f.count[size_t(i)] = n;
        f.coverage[size_t(i)] = float(covered);
        f.lowest = std::min(f.lowest, first);
        f.highest = std::max(f.highest, first + n);
        f.maxCount = std::max(f.maxCount, n);
    }
    return f;
}

// ---- reading source rows into linear, premultiplied RGBA ----

enum class SourceKind { Rgb32, Argb32, Argb32Premultiplied, Gray8, Rgba64, RgbaFloat };

// Brings `image` into one of the layouts the row readers know, copying only
// when it is in another.
QImage readableSource(const QImage& image, SourceKind* kind)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        *kind = SourceKind::Rgb32;
        return image;
    case QImage::Format_ARGB32:
        *kind = SourceKind::Argb32;
        return image;
    case QImage::Format_ARGB32_Premultiplied:
        *kind = SourceKind::Argb32Premultiplied;
        return image;
    case QImage::Format_Grayscale8:
        *kind = SourceKind::Gray8;
        return image;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        *kind = SourceKind::Rgba64;
        return image;
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4:
        *kind = SourceKind::RgbaFloat;
        return image;
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX16FPx4:
        *kind = SourceKind::RgbaFloat;
        return image.convertToFormat(QImage::Format_RGBA32FPx4);
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        *kind = SourceKind::Rgba64;
        return image.convertToFormat(QImage::Format_RGBA64);
    default:
        if (image.hasAlphaChannel()) {
            *kind = SourceKind::Argb32;
            return image.convertToFormat(QImage::Format_ARGB32);
        }
        *kind = SourceKind::Rgb32;
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

void readRow(const QImage& image, SourceKind kind, int y, int x0, int x1, Vec4* out)
{
    const uchar* line = image.constScanLine(y);
    const float* lin8 = linearFrom8();
    switch (kind) {
    case SourceKind::Rgb32: {
        const QRgb* p = reinterpret_cast<const QRgb*>(line);
        for (int x = x0; x < x1; ++x) {
            const QRgb c = p[x];
            *out++ = Vec4{lin8[qRed(c)], lin8[qGreen(c)], lin8[qBlue(c)], 1.0f};
        }
        break;
    }
    case SourceKind::Gray8:
        for (int x = x0; x < x1; ++x) {
            const float v = lin8[line[x]];
            *out++ = Vec4{v, v, v, 1.0f};
        }
        break;
    case SourceKind::Argb32: {
        const QRgb* p = reinterpret_cast<const QRgb*>(line);
        for (int x = x0; x < x1; ++x) {
            const QRgb c = p[x];
            const float a = qAlpha(c) * (1.0f / 255.0f);
            *out++ = Vec4{lin8[qRed(c)] * a, lin8[qGreen(c)] * a, lin8[qBlue(c)] * a, a};
        }
        break;
    }
    case SourceKind::Argb32Premultiplied: {
        const QRgb* p = reinterpret_cast<const QRgb*>(line);
        for (int x = x0; x < x1; ++x) {
            const QRgb c = p[x];
            const int alpha = qAlpha(c);
            if (alpha == 255) {
                *out++ = Vec4{lin8[qRed(c)], lin8[qGreen(c)], lin8[qBlue(c)], 1.0f};
            } else if (alpha == 0) {
                *out++ = Vec4{0, 0, 0, 0};
            } else {
                const QRgb u = qUnpremultiply(c);
                const float a = alpha * (1.0f / 255.0f);
                *out++ = Vec4{lin8[qRed(u)] * a, lin8[qGreen(u)] * a, lin8[qBlue(u)] * a, a};
            }
        }
        break;
    }
    case SourceKind::Rgba64: {
        const float* lin16 = linearFrom16();
        const QRgba64* p = reinterpret_cast<const QRgba64*>(line);
        for (int x = x0; x < x1; ++x) {
            const QRgba64 c = p[x];
            const float a = c.alpha() * (1.0f / 65535.0f);
            *out++ = Vec4{lin16[c.red()] * a, lin16[c.green()] * a, lin16[c.blue()] * a, a};
        }
        break;
    }
    case SourceKind::RgbaFloat: {
        const float* p = reinterpret_cast<const float*>(line);
        for (int x = x0; x < x1; ++x) {
            const float* c = p + 4 * x;
            const float a = std::clamp(c[3], 0.0f, 1.0f);
            *out++ =
                Vec4{float(srgbToLinear(c[0])) * a, float(srgbToLinear(c[1])) * a, float(srgbToLinear(c[2])) * a, a};
        }
        break;
    }
    }
}

// ---- writing filtered rows: back to sRGB, premultiplied, with coverage ----

void writeRow8(const Vec4* acc, const float* coverX, float coverY, int n, uchar* line)
{
    const uint8_t* enc = srgb8FromLinear();
    QRgb* out = reinterpret_cast<QRgb*>(line);
    for (int x = 0; x < n; ++x) {
        const Vec4 p = acc[x];
        const float a = std::min(p[3], 1.0f);
        const float cover = coverX[x] * coverY;
        const int alpha = int(a * cover * 255.0f + 0.5f);
        if (a <= 0.0f || alpha <= 0) {
            out[x] = 0;
            continue;
        }
        const float scale = float(kEncodeSteps) / a;
        const auto code = [&](float v) { return enc[int(std::clamp(v * scale, 0.0f, float(kEncodeSteps)) + 0.5f)]; };
        const QRgb c = qRgba(code(p[0]), code(p[1]), code(p[2]), std::min(alpha, 255));
        out[x] = alpha >= 255 ? c : qPremultiply(c);
    }
}

void writeRow16(const Vec4* acc, const float* coverX, float coverY, int n, uchar* line)
{
    QRgba64* out = reinterpret_cast<QRgba64*>(line);
    for (int x = 0; x < n; ++x) {
        const Vec4 p = acc[x];
        const float a = std::min(p[3], 1.0f);
        const int alpha = int(a * coverX[x] * coverY * 65535.0f + 0.5f);
        if (a <= 0.0f || alpha <= 0) {
            out[x] = QRgba64::fromRgba64(0);
            continue;
        }
        const auto code = [&](float v) { return quint16(std::clamp(encodeDeep(v / a), 0.0f, 1.0f) * 65535.0f + 0.5f); };
        out[x] =
            QRgba64::fromRgba64(code(p[0]), code(p[1]), code(p[2]), quint16(std::min(alpha, 65535))).premultiplied();
    }
}

void writeRowFloat(const Vec4* acc, const float* coverX, float coverY, int n, uchar* line, bool unbounded)
{
    float* out = reinterpret_cast<float*>(line);
    for (int x = 0; x < n; ++x, out += 4) {
        const Vec4 p = acc[x];
        const float a = std::min(p[3], 1.0f);
        if (a <= 0.0f) {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            continue;
        }
        const float alpha = a * coverX[x] * coverY;
        const auto code = [&](float v) {
            const float e = encodeDeep(v / a);
            return (unbounded ? std::max(e, 0.0f) : std::clamp(e, 0.0f, 1.0f)) * alpha;
        };
        out[0] = code(p[0]);
        out[1] = code(p[1]);
        out[2] = code(p[2]);
        out[3] = alpha;
    }
}

} // namespace

int canvasBitsOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return 32;
    default:
        return 8;
    }
}

QImage::Format resampledFormat(int bits)
{
    switch (bits) {
    case 16:
        return QImage::Format_RGBA64_Premultiplied;
    case 32:
        return QImage::Format_RGBA32FPx4_Premultiplied;
    default:
        return QImage::Format_ARGB32_Premultiplied;
    }
}

ResampledPatch resampleIntoPlacement(const QImage& image, const QRectF& placement, const QRect& bounds, int bits,
                                     bool mirrorX, bool mirrorY)
{
    ResampledPatch patch;
    if (image.isNull() || !(placement.width() > 0) || !(placement.height() > 0) || !std::isfinite(placement.x()) ||
        !std::isfinite(placement.y()) || !std::isfinite(placement.width()) || !std::isfinite(placement.height()))
        return patch;
    // The device pixels the placement touches, within the bounds.
    const QRectF reach = placement.intersected(QRectF(bounds));
    if (reach.isEmpty())
        return patch;
    const QRect area = reach.toAlignedRect().intersected(bounds);
    if (area.isEmpty())
        return patch;

    SourceKind kind = SourceKind::Rgb32;
    const QImage source = readableSource(mirrorX || mirrorY ? image.mirrored(mirrorX, mirrorY) : image, &kind);
    if (source.isNull())
        return patch;
    QImage result(area.size(), resampledFormat(bits));
    if (result.isNull())
        return patch;

    const AxisFilter fx = makeAxisFilter(source.width(), placement.x(), placement.width(), area.x(), area.width());
    const AxisFilter fy = makeAxisFilter(source.height(), placement.y(), placement.height(), area.y(), area.height());
    const int outW = area.width();

    // Rows filtered across are kept in a ring just deep enough for the taps
    // of one output row, so memory stays small for any size.
    const int ringSize = std::max(1, fy.maxCount);
    std::vector<Vec4> ring(size_t(ringSize) * size_t(outW));
    std::vector<int> ringRow(size_t(ringSize), -1);
    // Padded with zeros for the four-tap steps that run past the last pixel.
    std::vector<Vec4> sourceRow(size_t(fx.highest - fx.lowest + 4), Vec4{0, 0, 0, 0});
    std::vector<Vec4> acc(static_cast<size_t>(outW));

    const auto filterAcross = [&](int sy, Vec4* dst) {
        readRow(source, kind, sy, fx.lowest, fx.highest, sourceRow.data());
        for (int x = 0; x < outW; ++x) {
            const Vec4* p = sourceRow.data() + (fx.first[size_t(x)] - fx.lowest);
            const float* w = fx.weights.data() + size_t(x) * size_t(fx.stride);
            const int n = fx.count[size_t(x)];
            // Four sums in flight instead of one chain of dependent additions.
            Vec4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
            for (int k = 0; k < n; k += 4) {
                s0 += p[k] * w[k];
                s1 += p[k + 1] * w[k + 1];
                s2 += p[k + 2] * w[k + 2];
                s3 += p[k + 3] * w[k + 3];
            }
            const Vec4 sum = (s0 + s1) + (s2 + s3);
            dst[x] = sum;
        }
    };

    const bool unbounded = kind == SourceKind::RgbaFloat;
    for (int y = 0; y < area.height(); ++y) {
        const int first = fy.first[size_t(y)];
        const int n = fy.count[size_t(y)];
        const float* w = fy.weights.data() + size_t(y) * size_t(fy.stride);
        std::fill(acc.begin(), acc.end(), Vec4{0, 0, 0, 0});
        const auto rowOf = [&](int sy) {
            const size_t slot = size_t(sy % ringSize);
            Vec4* row = ring.data() + slot * size_t(outW);
            if (ringRow[slot] != sy) {
                filterAcross(sy, row);
                ringRow[slot] = sy;
            }
            return row;
        };
        int k = 0;
        for (; k + 1 < n; k += 2) {
            const Vec4* r0 = rowOf(first + k);
            const Vec4* r1 = rowOf(first + k + 1);
            const float w0 = w[k], w1 = w[k + 1];
            for (int x = 0; x < outW; ++x)
                acc[size_t(x)] += r0[x] * w0 + r1[x] * w1;
        }
        if (k < n) {
            const Vec4* r0 = rowOf(first + k);
            const float w0 = w[k];
            for (int x = 0; x < outW; ++x)
                acc[size_t(x)] += r0[x] * w0;
        }
        uchar* line = result.scanLine(y);
        const float coverY = fy.coverage[size_t(y)];
        if (bits == 16)
            writeRow16(acc.data(), fx.coverage.data(), coverY, outW, line);
        else if (bits == 32)
            writeRowFloat(acc.data(), fx.coverage.data(), coverY, outW, line, unbounded);
        else
            writeRow8(acc.data(), fx.coverage.data(), coverY, outW, line);
    }
    patch.image = std::move(result);
    patch.topLeft = area.topLeft();
    return patch;
}

QImage resampledImage(const QImage& source, const QSize& size, int bits)
{
    if (size.isEmpty())
        return {};
    return resampleIntoPlacement(source, QRectF(0, 0, size.width(), size.height()), QRect(QPoint(0, 0), size), bits)
        .image;
}

} // namespace qrv
