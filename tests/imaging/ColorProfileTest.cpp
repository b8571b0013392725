// Colour profiles match the pixels they travel with: a profile is embedded
// only on samples of its colour space, and CMYK sources become sRGB through
// their own CMYK profile.
#include "TestSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageInfo.h"
#include "imaging/Metadata.h"
#include "imaging/TiffCodec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

namespace {

using qrv::MetadataTarget;

QByteArray grayProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The CMYK profile of the Photoshop test card in the corpus (Coated FOGRA27),
// from its image resource 1039.
QByteArray cmykProfile()
{
    QFile file(qrvtest::corpusFile(QStringLiteral("formats/psd/kimageformats/cmyk8_testcard.psd")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray psd = file.readAll();
    auto be32 = [&](qsizetype at) { return at + 4 <= psd.size() ? qFromBigEndian<quint32>(psd.constData() + at) : 0u; };
    qsizetype pos = 26;
    pos += 4 + qsizetype(be32(pos)); // colour mode data
    const qsizetype end = pos + 4 + qsizetype(be32(pos));
    pos += 4;
    while (pos + 12 <= end && psd.mid(pos, 4) == "8BIM") {
        const int id = (uchar(psd.at(pos + 4)) << 8) | uchar(psd.at(pos + 5));
        const int nameLength = uchar(psd.at(pos + 6));
        pos += 6 + ((nameLength + 2) & ~1);
        const qsizetype size = qsizetype(be32(pos));
        if (id == 1039)
            return psd.mid(pos + 4, size);
        pos += 4 + ((size + 1) & ~1);
    }
    return {};
}

char spaceOf(const QByteArray& icc)
{
    return icc.size() > 20 ? icc.at(16) : '-';
} // 'R', 'G' or 'C'

QByteArray encode(MetadataTarget target, bool grey, bool alpha)
{
    QImage image(16, 8, grey ? QImage::Format_Grayscale8 : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(grey ? Qt::gray : Qt::darkRed);
    QByteArray bytes;
    if (target == MetadataTarget::Tiff) {
        qrv::TiffWriteOptions options;
        options.grayscale = grey;
        if (!qrv::encodeTiff(grey ? image.convertToFormat(QImage::Format_RGB32) : image, options, &bytes))
            return {};
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, target == MetadataTarget::Jpeg ? "jpeg" : "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

// Every profile kind on every kind of samples: embedded exactly when the two
// colour spaces agree; the rest of the write goes on either way.
TEST(ColorProfiles, EmbeddedOnlyOnSamplesOfTheirSpace)
{
    struct Profile {
        const char* name;
        QByteArray icc;
    };
    std::vector<Profile> profiles{{"sRGB", QColorSpace(QColorSpace::SRgb).iccProfile()}, {"grey", grayProfile()}};
    if (qrvtest::haveCorpus())
        profiles.push_back({"CMYK", cmykProfile()});
    struct Samples {
        const char* name;
        MetadataTarget target;
        bool grey, alpha;
        char space;
    };
    const Samples samples[] = {
        {"RGB JPEG", MetadataTarget::Jpeg, false, false, 'R'}, {"grey JPEG", MetadataTarget::Jpeg, true, false, 'G'},
        {"RGB PNG", MetadataTarget::Png, false, false, 'R'},   {"RGBA PNG", MetadataTarget::Png, false, true, 'R'},
        {"grey PNG", MetadataTarget::Png, true, false, 'G'},   {"RGB TIFF", MetadataTarget::Tiff, false, false, 'R'},
        {"RGBA TIFF", MetadataTarget::Tiff, false, true, 'R'}, {"grey TIFF", MetadataTarget::Tiff, true, false, 'G'},
    };
    for (const Profile& p : profiles) {
        ASSERT_FALSE(p.icc.isEmpty()) << p.name;
        for (const Samples& s : samples) {
            SCOPED_TRACE(std::string(p.name) + " profile on " + s.name);
            QByteArray bytes = encode(s.target, s.grey, s.alpha);
            ASSERT_FALSE(bytes.isEmpty());
            ASSERT_TRUE(qrv::embedMetadata(&bytes, s.target, nullptr, p.icc, {}));
            const auto back = qrv::readMetadataFromData(bytes);
            ASSERT_TRUE(back.has_value());
            if (spaceOf(p.icc) == s.space) {
                EXPECT_EQ(back->iccProfile, p.icc);
            } else {
                EXPECT_NE(spaceOf(back->iccProfile), spaceOf(p.icc));
            }
            QImage decoded;
            EXPECT_TRUE(decoded.loadFromData(bytes));
        }
    }
}

// ---------------------------------------------------------------------------
// CMYK JPEG sources
// ---------------------------------------------------------------------------

struct Ink {
    int c, m, y, k; // percent
};
// Four 16×16 patches side by side: paper white, full cyan, full magenta, full black.
const Ink kPatches[] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 100}};

// A CMYK JPEG as Photoshop writes them (Adobe marker, inverted samples), with
// `icc` in APP2 markers when given.
QByteArray cmykJpeg(const QByteArray& icc)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 64;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<JSAMPLE> row(64 * 4);
    for (int x = 0; x < 64; ++x) {
        const Ink& ink = kPatches[x / 16];
        const int values[4] = {ink.c, ink.m, ink.y, ink.k};
        for (int i = 0; i < 4; ++i)
            row[size_t(x) * 4 + size_t(i)] = JSAMPLE(255 - values[i] * 255 / 100);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QRgb patch(const QImage& image, int index)
{
    return image.pixel(index * 16 + 8, 8);
}

// A CMYK JPEG with a press profile: decoded to sRGB through the profile (press
// cyan is far from the RGB cyan the plain formula gives, a solid black ink is a
// dark grey, not RGB black), and written as RGB output with an RGB profile,
// not the CMYK one. Without a profile the plain formula stays.
TEST(ColorProfiles, CmykJpegBecomesSrgbThroughItsProfile)
{
    QRV_REQUIRE_CORPUS();
    const QByteArray press = cmykProfile();
    ASSERT_EQ(spaceOf(press), 'C');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString tagged = writeFile(dir, QStringLiteral("tagged.jpg"), cmykJpeg(press));
    ASSERT_FALSE(tagged.isEmpty());
    ASSERT_EQ(qrv::readMetadata(tagged)->iccProfile, press);
    auto info = qrv::IICreateImage(tagged, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sourceColorModel, QStringLiteral("CMYK"));
    const QImage& pixels = info->image;
    const QRgb white = patch(pixels, 0), cyan = patch(pixels, 1), magenta = patch(pixels, 2), black = patch(pixels, 3);
    for (int v : {qRed(white), qGreen(white), qBlue(white)})
        EXPECT_GE(v, 250);
    EXPECT_LT(qRed(cyan), 60);
    EXPECT_GT(qGreen(cyan), 120);
    EXPECT_LT(qGreen(cyan), 200);
    EXPECT_GT(qBlue(cyan), 200);
    EXPECT_GT(qRed(magenta), 190);
    EXPECT_LT(qGreen(magenta), 60);
    EXPECT_GT(qBlue(magenta), 100);
    EXPECT_LT(qBlue(magenta), 200);
    EXPECT_GT(qRed(black), 15);
    EXPECT_LT(qRed(black), 90);
    EXPECT_LT(std::abs(qRed(black) - qBlue(black)), 15);

    for (const char* type : {qrv::kUTTypeJPEG, qrv::kUTTypePNG, qrv::kUTTypeTIFF}) {
        SCOPED_TRACE(type);
        const QString out =
            dir.filePath(QStringLiteral("out.") + QString::fromLatin1(type).section(QLatin1Char('.'), 1));
        auto copy = qrv::IICreateImage(tagged, true);
        ASSERT_TRUE(copy);
        copy->quality = 1.0;
        ASSERT_TRUE(qrv::IISaveImage2(*copy, out, 64, 16, QLatin1String(type), true, std::nullopt));
        const auto written = qrv::readMetadata(out);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(spaceOf(written->iccProfile), 'R');
        const auto ours = qrv::decodeImageFile(out);
        ASSERT_TRUE(ours.has_value());
        EXPECT_LE(std::abs(qGreen(patch(ours->image, 1)) - qGreen(cyan)), 4);
        EXPECT_LE(std::abs(qBlue(patch(ours->image, 2)) - qBlue(magenta)), 4);
    }

    const QString untagged = writeFile(dir, QStringLiteral("untagged.jpg"), cmykJpeg(QByteArray()));
    auto plain = qrv::IICreateImage(untagged, true);
    ASSERT_TRUE(plain);
    const QRgb plainCyan = patch(plain->image, 1), plainBlack = patch(plain->image, 3);
    EXPECT_LE(qRed(plainCyan), 3);
    EXPECT_GE(qGreen(plainCyan), 252);
    EXPECT_LE(qRed(plainBlack), 3);
}

} // namespace

namespace {

// The same patches as a CMYK TIFF file (no ink is 0), with `icc` when given.
QString writeCmykTiff(const QTemporaryDir& dir, const QString& name, const QByteArray& icc)
{
    const QString path = dir.filePath(name);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_SEPARATED));
    TIFFSetField(tiff, TIFFTAG_INKSET, uint16_t(INKSET_CMYK));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
    if (!icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<uchar> row(64 * 4);
    for (int x = 0; x < 64; ++x) {
        const Ink& ink = kPatches[x / 16];
        const int values[4] = {ink.c, ink.m, ink.y, ink.k};
        for (int i = 0; i < 4; ++i)
            row[size_t(x) * 4 + size_t(i)] = uchar(values[i] * 255 / 100);
    }
    for (uint32_t y = 0; y < 16; ++y)
        TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
    return path;
}

// A CMYK TIFF with a press profile is converted through it too (not by the
// plain formula of Qt's plugin); without a profile the plain formula stays.
TEST(ColorProfiles, ProfiledCmykTiffBecomesSrgbThroughItsProfile)
{
    QRV_REQUIRE_CORPUS();
    const QByteArray press = cmykProfile();
    ASSERT_EQ(spaceOf(press), 'C');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QByteArray icc;
        bool throughProfile;
    };
    const Case cases[] = {{"tagged.tif", press, true}, {"untagged.tif", QByteArray(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeCmykTiff(dir, QLatin1String(c.name), c.icc);
        ASSERT_FALSE(path.isEmpty());
        auto info = qrv::IICreateImage(path, true);
        ASSERT_TRUE(info);
        const QRgb cyan = patch(info->image, 1), white = patch(info->image, 0);
        EXPECT_GE(qGreen(white), 250);
        if (c.throughProfile) {
            EXPECT_EQ(info->sourceColorModel, QStringLiteral("CMYK"));
            EXPECT_EQ(spaceOf(info->iccProfile), 'R');
            EXPECT_LT(qRed(cyan), 60);
            EXPECT_GT(qGreen(cyan), 120);
            EXPECT_LT(qGreen(cyan), 200);
            EXPECT_GT(qBlue(cyan), 200);
        } else {
            EXPECT_LE(qRed(cyan), 3);
            EXPECT_GE(qGreen(cyan), 252);
        }
    }
}

// The Photoshop CMYK test card (read through the Magick fallback) comes out
// through its own press profile: the CMYK model is reported, the record
// carries an sRGB profile in place of the press one, and the pixels are not
// the plain ink formula's (the PNG beside the card is that formula's
// rendering; a press profile moves colours well away from it).
TEST(ColorProfiles, CmykPhotoshopFileBecomesSrgb)
{
    QRV_REQUIRE_CORPUS();
    const QString psd = qrvtest::corpusFile(QStringLiteral("formats/psd/kimageformats/cmyk8_testcard.psd"));
    const QImage plain(qrvtest::corpusFile(QStringLiteral("formats/psd/kimageformats/cmyk8_testcard.png")));
    auto info = qrv::IICreateImage(psd, true);
    ASSERT_TRUE(info);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(info->image.size(), plain.size());
    EXPECT_EQ(info->sourceColorModel, QStringLiteral("CMYK"));
    EXPECT_EQ(spaceOf(info->iccProfile), 'R');
    const QImage ours = info->image.convertToFormat(QImage::Format_RGB32);
    const QImage ref = plain.convertToFormat(QImage::Format_RGB32);
    long long total = 0, samples = 0;
    for (int y = 0; y < ours.height(); y += 2)
        for (int x = 0; x < ours.width(); x += 2, ++samples) {
            const QRgb a = ours.pixel(x, y), b = ref.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_GT(double(total) / double(samples * 3), 6.0);
}

} // namespace
