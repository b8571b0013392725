/*
 * Exercises ImageDocument, which turns a list of image files into a PDF with one page per file, by
 * saving into a temporary folder and reading the result back through PdfReadBack's qpdf objects.
 * The tests check the page boxes and how each image is embedded: JPEG bytes copied as they are,
 * CMYK inverted through /Decode, ICC profiles kept, alpha split into a soft mask. They also check
 * the information dictionary, AES-256 protection, and how the output file is written or left
 * alone. Other checks cover the order of page events and the structure checker. Tests that need a
 * sample corpus, a PDF renderer or exiftool are guarded by the QRV_REQUIRE macros. Rendered pages
 * are compared with the decoded or upright image at sampled fractions of the page placement.
 */
#include "pdf/ImageDocument.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PdfReadBack.h"
#include "TestSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageInfo.h"
#include "imaging/Metadata.h"
#include "pdf/PrintPaper.h"

using qrv::ImageDocument;
using qrv::PdfSettings;
using qrvtest::PdfReadBack;

namespace {

// A4 is given in inches; at 72 points an inch, 8.27 × 72 = 595.44 and 11.69 × 72 = 841.68, the box
// sizes the tests below expect.
PdfSettings a4Settings()
{
    PdfSettings s;
    s.paper.name = QStringLiteral("A4");
    s.paper.width = double(8.27f);
    s.paper.height = double(11.69f);
    return s;
}

// Four quadrants: red, green (top), blue, yellow (bottom).
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Because w / 2 and h / 2 round down, an odd size gives the right and lower halves the
            // extra column or row: for w = 17 the right half starts at column 8.
            const bool right = x >= w / 2;
            const bool lower = y >= h / 2;
            image.setPixel(x, y,
                           !lower ? (right ? qRgb(0, 200, 0) : qRgb(220, 0, 0))
                                  : (right ? qRgb(240, 220, 0) : qRgb(0, 0, 220)));
        }
    }
    return image;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString name(QPDFObjectHandle h)
{
    // Anything that is not a name, a missing key included, gives an empty string, so comparing it
    // with a wanted name simply fails.
    return h.isName() ? QString::fromStdString(h.getName()) : QString();
}

bool near(QRgb a, QRgb b, int tolerance)
{
    // Alpha is ignored; each colour channel may differ by up to `tolerance`, inclusive.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class ImageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // EXPECT rather than ASSERT, so a failed save is reported and the test goes on; a null format
    // lets QImage pick the format from the suffix, and the quality matters only to lossy formats.
    QString save(const QImage& image, const QString& name, const char* format = nullptr, int quality = 90)
    {
        const QString p = path(name);
        EXPECT_TRUE(image.save(p, format, quality)) << name.toStdString();
        return p;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageDocumentTest, OnePagePerFileInOrderWithEveryBoxThePaper)
{
    // Three files of different sizes and formats, yet every page must get the whole A4 sheet as
    // all five boxes.
    const QString a = save(quadrants(300, 200), QStringLiteral("a.jpg"));
    const QString b = save(quadrants(40, 60), QStringLiteral("b.png"));
    const QString c = save(quadrants(64, 64), QStringLiteral("c.jpg"));
    ImageDocument document({a, b, c}, path(QStringLiteral("out.pdf")), a4Settings());
    ASSERT_TRUE(document.save()) << document.errorString().toStdString();
    EXPECT_TRUE(document.emptyPages().isEmpty());

    PdfReadBack pdf(path(QStringLiteral("out.pdf")));
    ASSERT_EQ(pdf.pages.size(), 3u);
    const int widths[] = {300, 40, 64};
    for (int i = 0; i < 3; ++i) {
        for (const char* key : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
            const QRectF box = pdf.box(i, key);
            EXPECT_EQ(box.topLeft(), QPointF(0, 0)) << key;
            EXPECT_FLOAT_EQ(float(box.width()), 595.44f) << key;
            EXPECT_FLOAT_EQ(float(box.height()), 841.68f) << key;
        }
        // The image width on each page identifies its file, so this also checks that pages follow
        // the file order.
        EXPECT_EQ(pdf.image(i).getDict().getKey("/Width").getIntValue(), widths[i]) << "page " << i;
        // Each page draws its picture as the XObject named /Im0.
        EXPECT_TRUE(pdf.content(i).contains("/Im0 Do")) << "page " << i;
    }
    EXPECT_EQ(pdf.info("/Creator"), QStringLiteral("QRV Image Converter"));
    EXPECT_EQ(pdf.info("/Producer"), QStringLiteral("QRV Image Converter"));
}

TEST_F(ImageDocumentTest, JpegFilesAreEmbeddedByteForByte)
{
    // A grey JPEG, which must map to /DeviceGray rather than RGB.
    QImage grey = quadrants(120, 80).convertToFormat(QImage::Format_Grayscale8);
    struct Case {
        QString file;
        const char* space;
    } cases[] = {
        {save(quadrants(120, 80), QStringLiteral("rgb.jpg")), "/DeviceRGB"},
        {save(grey, QStringLiteral("grey.jpg")), "/DeviceGray"},
    };
    for (const Case& c : cases) {
        const QString out = c.file + QStringLiteral(".pdf");
        ImageDocument document({c.file}, out, a4Settings());
        ASSERT_TRUE(document.save());
        PdfReadBack pdf(out);
        QPDFObjectHandle image = pdf.image(0);
        ASSERT_TRUE(image.isStream());
        EXPECT_EQ(name(image.getDict().getKey("/Filter")), QStringLiteral("/DCTDecode"));
        EXPECT_EQ(name(image.getDict().getKey("/ColorSpace")), QLatin1String(c.space));
        // Neither RGB nor grey JPEGs may carry a /Decode array; only the CMYK case below has one.
        EXPECT_FALSE(image.getDict().hasKey("/Decode"));
        // The raw, undecoded stream equals the file byte for byte, so the JPEG was copied, not
        // decoded and encoded again.
        EXPECT_EQ(PdfReadBack::bytes(image.getRawStreamData()), fileBytes(c.file)) << c.file.toStdString();
    }
}

TEST_F(ImageDocumentTest, AdobeCmykJpegKeepsItsInkOrderThroughTheDecodeArray)
{
    QRV_REQUIRE_CORPUS();
    const QString cmyk = qrvtest::corpusFile(QStringLiteral("formats/jpeg/pil_sample_cmyk.jpg"));
    const QString out = path(QStringLiteral("cmyk.pdf"));
    PdfSettings settings = a4Settings();
    settings.autoRotate = false;
    ImageDocument document({cmyk}, out, settings);
    ASSERT_TRUE(document.save());
    PdfReadBack pdf(out);
    QPDFObjectHandle dict = pdf.image(0).getDict();
    EXPECT_EQ(name(dict.getKey("/ColorSpace")), QStringLiteral("/DeviceCMYK"));
    // The Decode array maps each of the four inks from 1 down to 0, inverting the samples, while
    // the stream stays the file's own bytes.
    EXPECT_EQ(QString::fromStdString(dict.getKey("/Decode").unparse()), QStringLiteral("[ 1 0 1 0 1 0 1 0 ]"));
    EXPECT_EQ(PdfReadBack::bytes(pdf.image(0).getRawStreamData()), fileBytes(cmyk));

    // Rendered, the inks give the colours our own decoder gives.
    QRV_REQUIRE_PDF_RENDERER();
    const std::optional<qrv::DecodedImage> decoded = qrv::decodeImageFile(cmyk);
    ASSERT_TRUE(decoded);
    const QImage page = qrvtest::renderPage(out, 1, 36);
    ASSERT_FALSE(page.isNull());
    // The coordinates below treat the placement's destination as points with y counted up from the
    // page's bottom edge.
    const qrv::ImagePlacement placement = document.pages()[0].placement(decoded->fullSize);
    const QRectF d = placement.destination;
    int matched = 0;
    for (const QPointF f : {QPointF(0.3, 0.3), QPointF(0.5, 0.5), QPointF(0.7, 0.6), QPointF(0.4, 0.8)}) {
        const QPoint inImage(int(f.x() * decoded->image.width()), int(f.y() * decoded->image.height()));
        // At 36 dpi one point is half a pixel. The page counts y upward, rendered rows count
        // downward, so the row is the distance from the page top, 841.68 − d.bottom(), plus the
        // fraction of the height, all halved: with d.bottom() = 800, height 400 and f.y() = 0.5
        // this gives (41.68 + 200) / 2 ≈ 120.
        const double px = (d.x() + f.x() * d.width()) / 2; // 36 dpi: half a pixel a point
        const double py = (841.68 - d.bottom() + f.y() * d.height()) / 2;
        const QRgb want = decoded->image.pixel(inImage);
        const QRgb got = page.pixel(int(px), int(py));
        matched += near(want, got, 40);
    }
    // Three of the four samples must match, leaving room for one point where the two renderings
    // differ.
    EXPECT_GE(matched, 3);
}

TEST_F(ImageDocumentTest, EmbeddedIccProfilesBecomeIccBasedSpaces)
{
    QImage p3 = quadrants(32, 32);
    // Tagging the image as Display P3 makes the saved PNG carry an ICC profile.
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QString png = save(p3, QStringLiteral("p3.png"));
    std::vector<QString> files{png};
    QByteArray jpegProfile;
    QString bigIcc;
    // The JPEG with a large profile is added only when the corpus exists; its profile, read by
    // readMetadata, is what the PDF must hold byte for byte.
    if (qrvtest::haveCorpus()) {
        bigIcc = qrvtest::corpusFile(QStringLiteral("formats/jpeg/icc_profile_big.jpg"));
        files.push_back(bigIcc);
        jpegProfile = qrv::readMetadata(bigIcc)->iccProfile;
    }
    for (const QString& file : files) {
        const QString out = file + QStringLiteral(".pdf");
        ImageDocument document({file}, out, a4Settings());
        ASSERT_TRUE(document.save());
        PdfReadBack pdf(out);
        QPDFObjectHandle space = pdf.image(0).getDict().getKey("/ColorSpace");
        ASSERT_TRUE(space.isArray()) << file.toStdString();
        EXPECT_EQ(name(space.getArrayItem(0)), QStringLiteral("/ICCBased"));
        QPDFObjectHandle profile = space.getArrayItem(1);
        // /N 3: both profiles describe three-component colour.
        EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
        const QByteArray icc = PdfReadBack::bytes(profile.getStreamData());
        // Bytes 36 to 39 of an ICC header hold the signature "acsp", so this checks that the
        // stream is a profile at all.
        EXPECT_EQ(icc.mid(36, 4), QByteArray("acsp"));
        if (file == bigIcc)
            EXPECT_EQ(icc, jpegProfile);
        else
            EXPECT_TRUE(QColorSpace::fromIccProfile(icc).isValid());
    }
}

TEST_F(ImageDocumentTest, AlphaBecomesASoftMaskOfStraightSamples)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgba(60 * x, 100 * y, 200, 60 * x + 20 * y + 5));
    }
    const QString png = save(image, QStringLiteral("alpha.png"));
    const QString out = path(QStringLiteral("alpha.pdf"));
    ImageDocument document({png}, out, a4Settings());
    ASSERT_TRUE(document.save());
    PdfReadBack pdf(out);
    QPDFObjectHandle picture = pdf.image(0);
    EXPECT_EQ(name(picture.getDict().getKey("/Filter")), QStringLiteral("/FlateDecode"));
    EXPECT_EQ(name(picture.getDict().getKey("/ColorSpace")), QStringLiteral("/DeviceRGB"));
    EXPECT_EQ(picture.getDict().getKey("/BitsPerComponent").getIntValue(), 8);
    QPDFObjectHandle mask = picture.getDict().getKey("/SMask");
    ASSERT_TRUE(mask.isStream());
    EXPECT_EQ(name(mask.getDict().getKey("/ColorSpace")), QStringLiteral("/DeviceGray"));
    const QByteArray rgb = PdfReadBack::bytes(picture.getStreamData());
    const QByteArray alpha = PdfReadBack::bytes(mask.getStreamData());
    // 4 × 3 pixels, once Flate is undone: 36 bytes of RGB and 12 of alpha.
    ASSERT_EQ(rgb.size(), 4 * 3 * 3);
    ASSERT_EQ(alpha.size(), 4 * 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int i = y * 4 + x;
            EXPECT_EQ(uchar(alpha[i]), 60 * x + 20 * y + 5);
            // Straight samples: colour is the value set, not multiplied by alpha; at x = 3, y = 2
            // the mask holds 225 and the colour is 180, 200, 200.
            EXPECT_EQ(uchar(rgb[3 * i]), 60 * x);
            EXPECT_EQ(uchar(rgb[3 * i + 1]), 100 * y);
            EXPECT_EQ(uchar(rgb[3 * i + 2]), 200);
        }
    }
    // An opaque image has no mask.
    const QString opaque = save(quadrants(8, 8), QStringLiteral("opaque.png"));
    ImageDocument plain({opaque}, path(QStringLiteral("opaque.pdf")), a4Settings());
    ASSERT_TRUE(plain.save());
    // With no alpha channel there must be no /SMask key at all.
    EXPECT_FALSE(PdfReadBack(path(QStringLiteral("opaque.pdf"))).image(0).getDict().hasKey("/SMask"));
}

TEST_F(ImageDocumentTest, InformationDictionaryWritesTextOutsideAsciiAsUtf16)
{
    const QString jpg = save(quadrants(20, 20), QStringLiteral("a.jpg"));
    PdfSettings settings = a4Settings();
    // A title outside ASCII, to force UTF-16; the other fields stay ASCII.
    settings.title = QStringLiteral("Été à Kyōto — 写真");
    settings.author = QStringLiteral("Ann Example");
    settings.subject = QStringLiteral("Holiday");
    settings.keywords = QStringLiteral("summer, travel");
    const QString out = path(QStringLiteral("info.pdf"));
    ImageDocument document({jpg}, out, settings);
    ASSERT_TRUE(document.save());
    PdfReadBack pdf(out);
    EXPECT_EQ(pdf.info("/Title"), settings.title);
    EXPECT_EQ(pdf.info("/Author"), settings.author);
    EXPECT_EQ(pdf.info("/Subject"), settings.subject);
    EXPECT_EQ(pdf.info("/Keywords"), settings.keywords);
    const std::string title = pdf.pdf.getTrailer().getKey("/Info").getKey("/Title").getStringValue();
    // The raw title starts with the UTF-16 marker bytes, while the ASCII author stays a plain byte
    // string.
    EXPECT_EQ(title.substr(0, 2), std::string("\xFE\xFF"));
    EXPECT_EQ(pdf.pdf.getTrailer().getKey("/Info").getKey("/Author").getStringValue(), "Ann Example");
}

TEST_F(ImageDocumentTest, PasswordProtectsWithAes256)
{
    const QString jpg = save(quadrants(20, 20), QStringLiteral("a.jpg"));
    PdfSettings settings = a4Settings();
    settings.encrypted = true;
    settings.password = QStringLiteral("sésame 42");
    const QString out = path(QStringLiteral("locked.pdf"));
    ImageDocument document({jpg}, out, settings);
    ASSERT_TRUE(document.save()) << document.errorString().toStdString();

    // Opening without a password, or with a wrong one, must throw.
    EXPECT_THROW(PdfReadBack{out}, std::exception);
    EXPECT_THROW(PdfReadBack(out, "wrong"), std::exception);
    PdfReadBack pdf(out, settings.password.toUtf8());
    int R = 0;
    int P = 0;
    ASSERT_TRUE(pdf.pdf.isEncrypted(R, P));
    // Revision 6 is the security handler revision for AES-256.
    EXPECT_EQ(R, 6);
    EXPECT_TRUE(pdf.pdf.ownerPasswordMatched()); // user and owner password are the same
    // Once decrypted, the JPEG stream is still exactly the file's bytes.
    EXPECT_EQ(PdfReadBack::bytes(pdf.image(0).getRawStreamData()), fileBytes(jpg));
}

TEST_F(ImageDocumentTest, BlankPasswordWithEncryptionIsRefused)
{
    const QString jpg = save(quadrants(20, 20), QStringLiteral("a.jpg"));
    // Empty and whitespace-only passwords both count as blank and must be refused.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        PdfSettings settings = a4Settings();
        settings.encrypted = true;
        settings.password = blank;
        const QString out = path(QStringLiteral("open.pdf"));
        ImageDocument document({jpg}, out, settings);
        EXPECT_FALSE(document.save());
        EXPECT_FALSE(document.errorString().isEmpty());
        // Refused before anything appears at the output path.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(ImageDocumentTest, WritesExactlyAtAPathWithSpacesAndNonAsciiLeavingNothingElse)
{
    const QString jpg = save(quadrants(20, 20), QStringLiteral("a.jpg"));
    QDir(dir.path()).mkdir(QStringLiteral("out folder"));
    const QString out = path(QStringLiteral("out folder/Fotos für Oma 写真.pdf"));
    ImageDocument document({jpg}, out, a4Settings());
    ASSERT_TRUE(document.save()) << document.errorString().toStdString();
    // Only the named file remains in the folder, so no temporary or partial file is left beside
    // it.
    EXPECT_EQ(QDir(path(QStringLiteral("out folder"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Fotos für Oma 写真.pdf")});
    EXPECT_EQ(PdfReadBack(out).pages.size(), 1u);
    // A new document gets the permissions of any new file, not those of a
    // private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    // The expected mode is what any new file gets: 0666 without the umask bits, for example 0644
    // under umask 022. The umask is read by setting it to 0 and restoring it at once.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ImageDocumentTest, FailedExportKeepsTheExistingFileAndLeavesNoPartialOne)
{
    const QString a = save(quadrants(200, 100), QStringLiteral("a.png"));
    const QString b = save(quadrants(100, 200), QStringLiteral("b.png"));
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const QString out = path(QStringLiteral("out/album.pdf"));
    {
        QFile existing(out);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the album of last year");
    }
    // Stopped after the first page has been written into the new file.
    ImageDocument document({a, b}, out, a4Settings());
    bool firstWritten = false;
    // The page callback notes the first page written into the new file.
    document.setPageCallback([&](const ImageDocument::PageEvent& e) {
        if (e.kind == ImageDocument::PageEvent::Written)
            firstWritten = true;
    });
    // The cancel check turns true only after that first page, so the save stops midway through
    // writing.
    document.setCancelCheck([&] { return firstWritten; });
    EXPECT_FALSE(document.save());
    EXPECT_TRUE(firstWritten);
    // The old file keeps its bytes, and the folder holds nothing but it.
    EXPECT_EQ(fileBytes(out), QByteArray("the album of last year"));
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("album.pdf")});

    // A folder that does not exist: nothing written, the reason given.
    ImageDocument nowhere({a}, path(QStringLiteral("missing/album.pdf")), a4Settings());
    EXPECT_FALSE(nowhere.save());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

TEST_F(ImageDocumentTest, UndecodableFileKeepsItsEmptyPageAndIsReported)
{
    const QString a = save(quadrants(30, 20), QStringLiteral("a.jpg"));
    const QString broken = path(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n this is not an image");
    }
    const QString c = save(quadrants(20, 30), QStringLiteral("c.png"));
    const QString out = path(QStringLiteral("out.pdf"));
    ImageDocument document({a, broken, c}, out, a4Settings());
    // The save still succeeds; the undecodable file is listed among the empty pages with its
    // index, path and a reason.
    ASSERT_TRUE(document.save());
    ASSERT_EQ(document.emptyPages().size(), 1);
    EXPECT_EQ(document.emptyPages()[0].index, 1);
    EXPECT_EQ(document.emptyPages()[0].path, broken);
    EXPECT_FALSE(document.emptyPages()[0].reason.isEmpty());

    PdfReadBack pdf(out);
    ASSERT_EQ(pdf.pages.size(), 3u);
    EXPECT_TRUE(pdf.image(0).isStream());
    // The second page keeps its paper-sized box but has no image and draws nothing.
    EXPECT_TRUE(pdf.image(1).isNull());
    EXPECT_FALSE(pdf.content(1).contains("Do"));
    EXPECT_FLOAT_EQ(float(pdf.box(1, "/MediaBox").width()), 595.44f);
    EXPECT_EQ(pdf.image(2).getDict().getKey("/Width").getIntValue(), 20);
}

TEST_F(ImageDocumentTest, PagesAreProducedWhileWritingOneAtATime)
{
    QStringList files;
    // Five PNGs, 16 to 20 pixels wide, then a JPEG inserted at index 2, which shifts the later
    // PNGs: six files in all.
    for (int i = 0; i < 5; ++i)
        files << save(quadrants(16 + i, 16), QStringLiteral("p%1.png").arg(i));
    files.insert(2, save(quadrants(16, 16), QStringLiteral("j.jpg")));
    ImageDocument document(files, path(QStringLiteral("out.pdf")), a4Settings());
    QList<ImageDocument::PageEvent> events;
    document.setPageCallback([&](const ImageDocument::PageEvent& e) { events << e; });
    ASSERT_TRUE(document.save());
    // Every file is looked at first; then each page's data is made exactly
    // once, in page order, while the file is written.
    ASSERT_EQ(events.size(), 2 * files.size());
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(events[i].kind, ImageDocument::PageEvent::Read);
        EXPECT_EQ(events[i].index, i);
        // Written events begin only after every Read event, at index files.size().
        const ImageDocument::PageEvent& written = events[files.size() + i];
        EXPECT_EQ(written.kind, ImageDocument::PageEvent::Written);
        EXPECT_EQ(written.index, i);
        EXPECT_EQ(written.path, files[i]);
        EXPECT_FALSE(written.empty);
    }
    qrvtest::expectValidPdf(path(QStringLiteral("out.pdf")));
}

// The whole-file check every read-back runs finds damage that opening alone
// forgives: a cross-reference table pointing elsewhere, a stream cut short.
TEST_F(ImageDocumentTest, TheStructureCheckCatchesADamagedFile)
{
    const QString out = path(QStringLiteral("good.pdf"));
    ImageDocument document({save(quadrants(20, 20), QStringLiteral("a.png"))}, out, a4Settings());
    ASSERT_TRUE(document.save());
    EXPECT_EQ(qrvtest::pdfCheckProblems(out), QString());
    const QByteArray good = fileBytes(out);

    // Two damaged copies: one whose startxref offset is replaced by 17, and one with 5 bytes cut
    // just after "stream\n" (7 characters), so that stream is shorter than what was written.
    const qsizetype xref = good.lastIndexOf("startxref\n");
    ASSERT_GT(xref, 0);
    const qsizetype stream = good.indexOf("stream\n");
    ASSERT_GT(stream, 0);
    QByteArray badOffset = good;
    badOffset.replace(xref, good.size() - xref, "startxref\n17\n%%EOF\n");
    QByteArray cutStream = good;
    cutStream.remove(stream + 7, 5);
    for (const QByteArray& damaged : {badOffset, cutStream}) {
        const QString bad = path(QStringLiteral("bad.pdf"));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        // Each damaged copy must give a non-empty description of problems, where the good file
        // gave an empty one.
        EXPECT_NE(qrvtest::pdfCheckProblems(bad), QString());
    }
}

TEST_F(ImageDocumentTest, EmptyLibraryWritesADocumentWithoutPages)
{
    const QString out = path(QStringLiteral("empty.pdf"));
    // An empty list of files still saves, giving a document with zero pages.
    ImageDocument document({}, out, a4Settings());
    ASSERT_TRUE(document.save()) << document.errorString().toStdString();
    EXPECT_EQ(PdfReadBack(out).pages.size(), 0u);
}

// A phone photo stored on its side with orientation 6 stands upright on the
// page, its JPEG bytes untouched.
TEST_F(ImageDocumentTest, PhonePhotoStandsUpright)
{
    QRV_REQUIRE_PDF_RENDERER();
    const QImage stored = quadrants(300, 200);
    const QString jpg = save(stored, QStringLiteral("phone.jpg"));
    QByteArray output;
    // exiftool writes orientation 6 into the file's metadata; -n takes the number as given.
    ASSERT_EQ(qrvtest::runProgram(
                  QStringLiteral("exiftool"),
                  {QStringLiteral("-n"), QStringLiteral("-Orientation=6"), QStringLiteral("-overwrite_original"), jpg},
                  &output),
              0)
        << output.toStdString();
    const QImage upright = qrv::orientedImage(stored, 6); // 200 × 300
    ASSERT_EQ(upright.size(), QSize(200, 300));

    for (const bool fit : {true, false}) {
        PdfSettings settings = a4Settings();
        // scaleMode 1 is used for fit and 0 for fill; in both modes the JPEG bytes must stay
        // untouched.
        settings.scaleMode = fit ? 1 : 0;
        const QString out = path(fit ? QStringLiteral("fit.pdf") : QStringLiteral("fill.pdf"));
        ImageDocument document({jpg}, out, settings);
        ASSERT_TRUE(document.save());
        EXPECT_EQ(PdfReadBack::bytes(PdfReadBack(out).image(0).getRawStreamData()), fileBytes(jpg));

        const qrv::ImagePlacement placement = document.pages()[0].placement(upright.size());
        EXPECT_FALSE(placement.rotated); // upright it is portrait, like the page
        const QImage page = qrvtest::renderPage(out, 1, 36);
        ASSERT_FALSE(page.isNull());
        const QRectF d = placement.destination;
        const QRectF s = placement.source;
        for (const QPointF f : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            // The point at fraction f of the destination (top-down) shows the
            // upright image's pixel at the same fraction of the source.
            const QPoint pixel(int(s.x() + f.x() * s.width()),
                               int(upright.height() - s.y() - s.height()) + int(f.y() * s.height()));
            const double px = (d.x() + f.x() * d.width()) / 2;
            const double py = (841.68 - d.bottom() + f.y() * d.height()) / 2;
            // The tolerance of 48 absorbs JPEG loss and resampling in the renderer.
            EXPECT_TRUE(near(page.pixel(int(px), int(py)), upright.pixel(pixel), 48))
                << (fit ? "fit" : "fill") << " at " << f.x() << "," << f.y();
        }
    }
}
