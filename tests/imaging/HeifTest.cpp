// HEIF, HEIC and AVIF sources: phone photos convert upright with their camera
// tags and their displayed size, the container's rotation and mirror boxes are
// applied once, and malformed containers fail with a reason.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "TestSupport.h"
#include "convert/FileConversion.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImageWrapper.h"
#include "imaging/Metadata.h"

using namespace qrv;

// The HEVC encoder that writes the deep fixtures keeps one allocation of its
// 10-bit library for the life of the process; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {

using qrvtest::boxParams;

// exiftool's record of every file of corpus/heif, by path relative to that folder.
QMap<QString, QJsonObject> heifReference()
{
    QMap<QString, QJsonObject> map;
    QFile file(qrvtest::corpusFile(QStringLiteral("heif/exiftool.json")));
    if (!file.open(QIODevice::ReadOnly))
        return map;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = v.toObject();
        QString name = o.value(QStringLiteral("SourceFile")).toString();
        if (name.startsWith(QLatin1String("./")))
            name = name.mid(2);
        map.insert(name, o);
    }
    return map;
}

QSize sizeOfText(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[ x]")), Qt::SkipEmptyParts);
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// Mean absolute difference over RGB (0..255) of two same-sized images, seen
// at 80 pixels across (coding noise averages out, the layout stays), leaving
// out the middle third each way.
double differenceAroundTheMiddle(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    const QSize small = a.size().scaled(80, 80, Qt::KeepAspectRatio);
    const QImage x =
        a.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y =
        b.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect middle(small.width() / 3, small.height() / 3, small.width() / 3, small.height() / 3);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < small.height(); ++j) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < small.width(); ++i) {
            if (middle.contains(i, j))
                continue;
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i])) +
                   std::abs(qBlue(p[i]) - qBlue(q[i]));
            ++count;
        }
    }
    return sum / (3.0 * count);
}

// Writes a w × h HEIC with 10-bit samples: the left half `left`, the right
// half `right` (0..1023 each). False when libheif here has no HEVC encoder.
bool writeTenBitHeif(const QString& path, int w, int h, const std::array<uint16_t, 3>& left,
                     const std::array<uint16_t, 3>& right)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return false;
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 10);
    int stride = 0;
    uint8_t* data = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = (x < w / 2 ? left : right)[size_t(c)];
                uint8_t* p = data + qsizetype(stride) * y + (x * 3 + c) * 2;
                p[0] = uint8_t(v & 0xff);
                p[1] = uint8_t(v >> 8);
            }
    const bool ok = heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
                    heif_context_write_to_file(ctx, QFile::encodeName(path).constData()).code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return ok;
}

class Heif : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString out(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    ImageWrapper wrapper;
};

} // namespace

TEST_F(Heif, EveryCorpusFileConvertsUprightWithItsCameraTags)
{
    QRV_REQUIRE_CORPUS();
    const QMap<QString, QJsonObject> reference = heifReference();
    ASSERT_GE(reference.size(), 27) << "corpus/heif/exiftool.json missing or short";
    // Camera tags: exiftool's name in the source record, its name in the
    // record of our JPEG output.
    static const struct {
        const char* source;
        const char* output;
    } kTags[] = {
        {"EXIF:Make", "IFD0:Make"},
        {"EXIF:Model", "IFD0:Model"},
        {"EXIF:DateTimeOriginal", "ExifIFD:DateTimeOriginal"},
        {"EXIF:FNumber", "ExifIFD:FNumber"},
        {"EXIF:ISO", "ExifIFD:ISO"},
        {"EXIF:ExposureTime", "ExifIFD:ExposureTime"},
        {"EXIF:FocalLength", "ExifIFD:FocalLength"},
        {"EXIF:LensModel", "ExifIFD:LensModel"},
        {"EXIF:GPSLatitude", "GPS:GPSLatitude"},
    };
    int withCameraTags = 0;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        const QString src = qrvtest::corpusFile(QStringLiteral("heif/") + it.key());
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject& ref = it.value();
        // exiftool reports the stored extent; the container's quarter turns swap it.
        QSize upright = sizeOfText(ref.value(QStringLiteral("Composite:ImageSize")).toString());
        ASSERT_TRUE(upright.isValid());
        const int rotation = ref.value(QStringLiteral("QuickTime:Rotation")).toInt();
        if (rotation == 90 || rotation == 270)
            upright.transpose();

        // Inspection reads the displayed size from the container alone.
        const std::optional<ImageProbe> probe = probeImageFile(src);
        ASSERT_TRUE(probe.has_value());
        EXPECT_EQ(probe->size, upright);

        const QString dst = out(QFileInfo(src).completeBaseName() + QStringLiteral(".jpg"));
        QString reason;
        ASSERT_EQ(convertImageFile(wrapper, boxParams(400, 400), src, dst, &reason), ConversionOutcome::Converted)
            << reason.toStdString();
        const ImageInfo& info = *wrapper.imgInfo();
        EXPECT_EQ(info.imageSize, upright);
        EXPECT_EQ(info.orientation, 1); // the container turned it; EXIF is not applied again
        const QSize written = QImageReader(dst).size();
        // Upright: the longer side where the container puts it; the shorter
        // one is rounded by the resize.
        const QSize fitted = upright.scaled(400, 400, Qt::KeepAspectRatio);
        EXPECT_LE(std::abs(written.width() - fitted.width()), 1) << written.width() << "x" << written.height();
        EXPECT_LE(std::abs(written.height() - fitted.height()), 1) << written.width() << "x" << written.height();

        const QJsonObject tags = qrvtest::exiftool(dst);
        ASSERT_FALSE(tags.isEmpty());
        if (tags.contains(QStringLiteral("IFD0:Orientation")))
            EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
        if (tags.contains(QStringLiteral("XMP-tiff:Orientation")))
            EXPECT_EQ(tags.value(QStringLiteral("XMP-tiff:Orientation")).toInt(), 1);
        if (ref.contains(QStringLiteral("EXIF:ExifImageWidth"))) {
            EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), written.width());
            EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), written.height());
        }
        bool camera = false;
        for (const auto& tag : kTags) {
            const QJsonValue want = ref.value(QLatin1String(tag.source));
            if (want.isUndefined())
                continue;
            camera = true;
            const QJsonValue got = tags.value(QLatin1String(tag.output));
            if (want.isDouble())
                EXPECT_NEAR(got.toDouble(-1), want.toDouble(), 1e-6 * std::max(1.0, std::abs(want.toDouble())))
                    << tag.output;
            else
                EXPECT_EQ(got.toVariant().toString(), want.toVariant().toString()) << tag.output;
        }
        withCameraTags += camera;
    }
    // The phones and the Canon of the corpus.
    EXPECT_GE(withCameraTags, 9);
}

TEST_F(Heif, TheEightRotationAndMirrorBoxesComeOutAlike)
{
    QRV_REQUIRE_CORPUS();
    const auto convert = [&](const QString& name) {
        const QString dst = out(name + QStringLiteral(".png"));
        EXPECT_EQ(convertImageFile(wrapper, boxParams(320, 320),
                                   qrvtest::corpusFile(QStringLiteral("heif/pillow/%1.avif").arg(name)), dst),
                  ConversionOutcome::Converted);
        return QImage(dst);
    };
    const QImage reference = convert(QStringLiteral("rot0mir0"));
    ASSERT_EQ(reference.size(), QSize(320, 214));
    // The label in the middle names each file's boxes; around it the words at
    // the edges ("top", "left", "right", "bottom") and the scene must sit where
    // they do in the reference. A picture turned or mirrored wrongly is far off.
    for (const QImage& wrong :
         {reference.mirrored(true, false), reference.mirrored(false, true), reference.mirrored(true, true)})
        ASSERT_GT(differenceAroundTheMiddle(wrong, reference), 20.0);
    for (const char* name : {"rot0mir1", "rot1mir0", "rot2mir0", "rot2mir1", "rot3mir0", "rot3mir1"}) {
        SCOPED_TRACE(name);
        const QImage image = convert(QLatin1String(name));
        ASSERT_EQ(image.size(), reference.size());
        EXPECT_LT(differenceAroundTheMiddle(image, reference), 5.0);
    }
}

TEST_F(Heif, MalformedContainersFailWithAReason)
{
    QRV_REQUIRE_CORPUS();
    QDirIterator it(qrvtest::corpusFile(QStringLiteral("bad/heif-metadata-extractor")), {QStringLiteral("*.heif")},
                    QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        QString error;
        EXPECT_FALSE(decodeImageFile(path, {}, &error).has_value());
        EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode: ")) && error.size() > 15) << error.toStdString();
        EXPECT_FALSE(wrapper.load(path, true));
        EXPECT_FALSE(probeImageFile(path).has_value());
        // Whatever the metadata items hold, reading them returns.
        (void)readMetadata(path);
    }
    EXPECT_EQ(files, 4);
}

TEST_F(Heif, AlphaAndProfilesComeWithThePicture)
{
    QRV_REQUIRE_CORPUS();
    const struct {
        const char* file;
        bool alpha;
        bool profile;
    } cases[] = {
        {"pillow/transparency.avif", true, false},
        {"pillow/icc_profile.avif", false, true},
        {"pillow/icc_profile_none.avif", false, false},
        {"ianare/IMG_5195.HEIC", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(wrapper.load(qrvtest::corpusFile(QStringLiteral("heif/") + QLatin1String(c.file)), true));
        const ImageInfo& info = *wrapper.imgInfo();
        EXPECT_EQ(info.image.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(info.properties->value(QLatin1String(kPropertyHasAlpha)).toBool(), c.alpha);
        EXPECT_EQ(!info.iccProfile.isEmpty(), c.profile);
    }
    // Transparent corners stay transparent.
    ASSERT_TRUE(wrapper.load(qrvtest::corpusFile(QStringLiteral("heif/pillow/transparency.avif")), true));
    const QImage& image = wrapper.imgInfo()->image;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            clear += qAlpha(image.pixel(x, y)) == 0;
    EXPECT_GT(clear, 0);
}

TEST_F(Heif, TenBitSamplesArriveAsSixteenBit)
{
    const QString path = out(QStringLiteral("deep.heic"));
    if (!writeTenBitHeif(path, 64, 32, {1023, 512, 0}, {0, 256, 1023}))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const std::optional<ImageProbe> probe = probeImageFile(path);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->size, QSize(64, 32));
    EXPECT_EQ(probe->bitsPerSample, 16);

    QString error;
    const std::optional<DecodedImage> decoded = decodeImageFile(path, {}, &error);
    ASSERT_TRUE(decoded.has_value()) << error.toStdString();
    EXPECT_EQ(decoded->bitsPerSample, 16);
    ASSERT_EQ(decoded->image.size(), QSize(64, 32));
    EXPECT_EQ(decoded->image.format(), QImage::Format_RGBX64);
    // 10-bit values stretched to 16 bits: 1023 → 65535, 512 → 32800, 256 → 16400.
    const struct {
        QPoint at;
        int r, g, b;
    } probes[] = {{{16, 16}, 65535, 32800, 0}, {{48, 16}, 0, 16400, 65535}};
    for (const auto& p : probes) {
        const QRgba64 c = decoded->image.pixelColor(p.at).rgba64();
        EXPECT_NEAR(c.red(), p.r, 1200) << p.at.x();
        EXPECT_NEAR(c.green(), p.g, 1200) << p.at.x();
        EXPECT_NEAR(c.blue(), p.b, 1200) << p.at.x();
        EXPECT_EQ(c.alpha(), 65535);
    }
}

TEST_F(Heif, SmallRequestsUseTheStoredThumbnailTurnedLikeThePicture)
{
    QRV_REQUIRE_CORPUS();
    // Both carry a thumbnail; the greyhounds' picture is turned by the container.
    const struct {
        const char* file;
        QSize full;
    } cases[] = {
        {"metadata-extractor/IMG_1034.heic", QSize(4032, 3024)},
        {"oiio/greyhounds-looking-for-a-table.heic", QSize(3024, 4032)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = qrvtest::corpusFile(QStringLiteral("heif/") + QLatin1String(c.file));
        QSize asked;
        const auto small = [&asked](QSize full) {
            asked = full;
            return full.scaled(160, 160, Qt::KeepAspectRatio);
        };
        const std::optional<DecodedImage> thumb = decodeImageFile(path, small);
        ASSERT_TRUE(thumb.has_value());
        EXPECT_EQ(asked, c.full);
        EXPECT_EQ(thumb->fullSize, c.full);
        const QSize got = thumb->image.size();
        EXPECT_GE(std::min(got.width(), got.height()), 120);
        EXPECT_LT(got.width(), c.full.width() / 4) << "the full picture was decoded";
        EXPECT_EQ(got.width() < got.height(), c.full.width() < c.full.height());

        // The same view as the full picture brought to the same size.
        const std::optional<DecodedImage> full = decodeImageFile(path);
        ASSERT_TRUE(full.has_value());
        const QImage reduced = full->image.scaled(got, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(differenceAroundTheMiddle(thumb->image, reduced), 12.0);
        EXPECT_GT(differenceAroundTheMiddle(thumb->image.mirrored(true, true), reduced), 20.0);
    }
}

TEST_F(Heif, AClaimedSizeOverThePixelLimitIsRefusedBeforeDecoding)
{
    const QString path = out(QStringLiteral("claims.heic"));
    // Square: the encoder's coded size is then the picture's, with one extent.
    if (!writeTenBitHeif(path, 64, 64, {0, 0, 0}, {0, 0, 0}))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The image's extent property: "ispe", version and flags, width, height.
    const qsizetype at = bytes.indexOf("ispe");
    ASSERT_GT(at, 0);
    ASSERT_EQ(bytes.indexOf("ispe", at + 1), -1);
    qToBigEndian(quint32(30000), bytes.data() + at + 8);
    qToBigEndian(quint32(30000), bytes.data() + at + 12);
    file.seek(0);
    file.write(bytes);
    file.close();

    const std::optional<ImageProbe> probe = probeImageFile(path);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->size, QSize(30000, 30000));
    QString error;
    EXPECT_FALSE(decodeImageFile(path, {}, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("over the pixel limit: 30000 \u00d7 30000"));
    EXPECT_FALSE(wrapper.load(path, true));
}
