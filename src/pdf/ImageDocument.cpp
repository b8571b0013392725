/*
 * Writes a PDF with one page per image file through qpdf, in two passes. save() first runs
 * Writer::describe() on every file to fix each page's SourcePlan. It then builds the page tree,
 * whose image, mask and content streams get their data on demand from Writer as qpdf's
 * StreamDataProvider; Writer::streams maps each stream to its page and part. While QPDFWriter
 * writes into the QSaveFile through DevicePipeline, Writer::prepare() holds one page's data at a
 * time, reports pages as written and notes files that fail late. Cancellation and write errors
 * travel as exceptions back to save().
 */
#include "pdf/ImageDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

// qpdf's headers without their old smart-pointer shims.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "convert/StringHelpers.h"
#include "imaging/IccProfile.h"
#include "imaging/ImageInfo.h"
#include "imaging/Metadata.h"
#include "pdf/JpegStructure.h"

namespace qrv {

namespace {

constexpr char kCreator[] = "QRV Image Converter";

// What one file puts on its page, learnt before writing.
struct SourcePlan {
    // Kind::None pages are written blank, with no image and no contents.
    enum class Kind {
        None,   // nothing could be read: the page stays empty
        Jpeg,   // the file's bytes, as they are
        Pixels, // decoded samples, Flate-compressed
    };
    Kind kind = Kind::None;
    QSize stored;        // pixel size as stored
    int orientation = 1; // EXIF orientation applied by the page transform
    // This is also the channel count of the Flate samples and picks the device space through
    // deviceSpace().
    int components = 3;  // 1, 3 or 4 (JPEG CMYK)
    // Set for inverted JPEG CMYK data; save() then adds a Decode array.
    bool inverted = false;
    bool alpha = false;
    // -1 means no usable profile, so a device space is used.
    int profile = -1; // index into the document's ICC profiles
    QString reason;   // Kind::None: why
};

// The stream of a page that a provider call is for.
enum class Part { Content, Image, Mask };

// Thrown through qpdf's writer to stop it.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
// Carries the device's error text when the save file refuses bytes.
struct OutputError : std::exception {
    explicit OutputError(QString reason) : reason(std::move(reason)) {}
    const char* what() const noexcept override { return "output error"; }
    QString reason;
};

// qpdf's output into the save file.
class DevicePipeline final : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& device) : Pipeline("save file", nullptr), m_device(device) {}
    void write(unsigned char const* data, size_t length) override
    {
        // QIODevice::write may take fewer bytes than offered, so the loop continues from where it
        // stopped; a return of 0 or -1 is an error.
        while (length > 0) {
            const qint64 n = m_device.write(reinterpret_cast<const char*>(data), qint64(length));
            if (n <= 0)
                throw OutputError(m_device.errorString());
            data += n;
            length -= size_t(n);
        }
    }
    // Nothing is flushed here; QSaveFile::commit() in save() finishes the file.
    void finish() override {}

private:
    QIODevice& m_device;
};

// The number of channels an ICC profile's samples have; 0 for other spaces.
int profileComponents(const QByteArray& icc)
{
    if (!metadata::isPlausibleIcc(icc))
        return 0;
    switch (metadata::iccColorSpace(icc)) {
    case metadata::IccColorSpace::Gray:
        return 1;
    case metadata::IccColorSpace::Rgb:
        return 3;
    case metadata::IccColorSpace::Cmyk:
        return 4;
    default:
        return 0;
    }
}

const char* deviceSpace(int components)
{
    // Any other count falls back to RGB.
    return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

// Document text: plain when ASCII, otherwise UTF-16BE behind its byte-order mark.
QPDFObjectHandle textString(const QString& text)
{
    bool ascii = true;
    // A single non-ASCII character switches the whole string to UTF-16BE.
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return QPDFObjectHandle::newString(text.toStdString());
    std::string bytes = "\xFE\xFF";
    for (const QChar c : text) {
        // Each QChar is one UTF-16 code unit, so characters outside the basic plane arrive already
        // split into surrogates and are written as they are.
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return QPDFObjectHandle::newString(bytes);
}

QByteArray number(double value)
{
    // Four decimals, then trailing zeros and a bare point are removed. For example, 1.50000 gives
    // 1.5 and 2.0 gives 2, while -0.00001 rounds to -0.0000, trims to -0 and is written as 0.
    QByteArray text = QByteArray::number(value, 'f', 4);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text == "-0" ? QByteArray("0") : text;
}

QPDFObjectHandle box(const QRectF& r)
{
    auto array = QPDFObjectHandle::newArray();
    for (const double v : {r.left(), r.top(), r.right(), r.bottom()}) // y up: top() is the lower edge
        array.appendItem(QPDFObjectHandle::newReal(v, 6));
    return array;
}

} // namespace

struct ImageDocument::Writer final : QPDFObjectHandle::StreamDataProvider {
    explicit Writer(ImageDocument& document) : document(document) {}

    ImageDocument& document;
    // One plan per page, indexed like document.m_pages.
    QList<SourcePlan> plans;
    QList<QByteArray> profiles;
    // Identical profile bytes share one index, so each profile becomes a single stream in the PDF.
    QHash<QByteArray, int> profileIndex;
    std::map<int, std::pair<int, Part>> streams; // object number → (page, part)
    int reported = -1;                           // pages reported as written

    // The one page whose data is in memory.
    struct Prepared {
        int index = -1;
        bool ok = false;
        QByteArray jpeg;
        QImage pixels; // Grayscale8, RGB888 or RGBA8888 (straight alpha)
    } prepared;

    int addProfile(const QByteArray& icc)
    {
        if (const auto it = profileIndex.constFind(icc); it != profileIndex.constEnd())
            return *it;
        profiles << icc;
        profileIndex.insert(icc, int(profiles.size() - 1));
        return int(profiles.size() - 1);
    }

    SourcePlan describe(const QString& path)
    {
        SourcePlan plan;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            plan.reason = QStringLiteral("cannot read: ") + file.errorString();
            return plan;
        }
        char magic[2] = {0, 0};
        // Files that start with the JPEG start-of-image bytes are parsed as JPEG; a structure that
        // is not embeddable falls through to decoding below.
        if (file.peek(magic, 2) == 2 && uchar(magic[0]) == 0xFF && uchar(magic[1]) == 0xD8) {
            const std::optional<JpegStructure> jpeg = readJpegStructure(file);
            if (jpeg && jpeg->embeddable()) {
                plan.kind = SourcePlan::Kind::Jpeg;
                plan.stored = jpeg->size;
                plan.components = jpeg->components;
                plan.inverted = jpeg->invertedCmyk();
                // A profile is kept only when its channel count matches the data; otherwise the
                // device space for the components is used.
                if (profileComponents(jpeg->iccProfile) == jpeg->components)
                    plan.profile = addProfile(jpeg->iccProfile);
                if (const std::optional<SourceMetadata> meta = readMetadata(path))
                    plan.orientation = orientationOf(*meta);
                return plan;
            }
            // Codings PDF readers cannot show go through our decoder.
        }
        file.close();

        // Decoded once here, as small as the decoder allows, to learn the
        // samples' shape; the pixels come while writing.
        QString error;
        // The smallest possible request keeps this look cheap. plan.stored is taken from
        // imageSize, and prepare() later forces the full decode to exactly that size.
        const auto small = [](QSize) { return QSize(1, 1); };
        std::unique_ptr<ImageInfo> info = IICreateImage(path, false, small, &error);
        if (!info || info->imageSize.isEmpty()) {
            plan.reason = error.isEmpty() ? QStringLiteral("cannot decode") : error;
            return plan;
        }
        plan.kind = SourcePlan::Kind::Pixels;
        plan.stored = info->imageSize;
        const int o = IIGetImageOrientation(*info);
        // Values outside 1 to 8 are treated as upright.
        plan.orientation = o >= 1 && o <= 8 ? o : 1;
        // One channel only when the source model is Gray and every decoded pixel is gray;
        // otherwise three.
        plan.components = info->sourceColorModel == QLatin1String("Gray") && info->image.allGray() ? 1 : 3;
        plan.alpha = info->image.hasAlphaChannel();
        if (profileComponents(info->iccProfile) == plan.components)
            plan.profile = addProfile(info->iccProfile);
        return plan;
    }

    void report(const PageEvent& event)
    {
        if (document.m_callback)
            document.m_callback(event);
    }

    void noteEmpty(int index, const QString& reason)
    {
        // Empty pages keep their page index, and save() sorts the list by index at the end.
        document.m_emptyPages.append({index, document.m_pages[index].path, reason});
    }

    // Reports every page up to `index` as written, in order.
    void reportWrittenUpTo(int index)
    {
        while (reported < index) {
            ++reported;
            PageEvent event;
            event.kind = PageEvent::Written;
            event.index = reported;
            event.path = document.m_pages[reported].path;
            // No break: the event takes its empty flag and reason from the last matching entry.
            for (const EmptyPage& e : std::as_const(document.m_emptyPages)) {
                if (e.index == reported) {
                    event.empty = true;
                    event.reason = e.reason;
                }
            }
            report(event);
        }
    }

    // Loads the data of page `index`, dropping the previous page's first.
    void prepare(int index)
    {
        // The streams of one page (image, mask, content) reuse the loaded data as long as they are
        // asked for one after another.
        if (prepared.index == index)
            return;
        // Cancellation is checked only when a new page is loaded; the exception unwinds through
        // QPDFWriter to save().
        if (document.m_cancelled && document.m_cancelled())
            throw Cancelled();
        // Resetting first frees the previous page's bytes or pixels before the next page is read.
        prepared = Prepared();
        prepared.index = index;
        const SourcePlan& plan = plans[index];
        const QString& path = document.m_pages[index].path;
        QString problem;
        if (plan.kind == SourcePlan::Kind::Jpeg) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                prepared.jpeg = file.readAll();
                // The file must still be the one described.
                if (file.error() != QFileDevice::NoError)
                    problem = QStringLiteral("cannot read: ") + file.errorString();
                else if (QBuffer buffer(&prepared.jpeg); buffer.open(QIODevice::ReadOnly)) {
                    const std::optional<JpegStructure> jpeg = readJpegStructure(buffer);
                    // The bytes are parsed again and must match the size and components already
                    // promised in the page dictionary; otherwise the page is left empty.
                    if (!jpeg || jpeg->size != plan.stored || jpeg->components != plan.components)
                        problem = QStringLiteral("the file changed while the document was written");
                }
            } else {
                problem = QStringLiteral("cannot read: ") + file.errorString();
            }
            if (!problem.isEmpty())
                prepared.jpeg.clear();
        } else if (plan.kind == SourcePlan::Kind::Pixels) {
            QString error;
            std::unique_ptr<ImageInfo> info = IICreateImage(path, false, {}, &error);
            if (!info || info->image.isNull()) {
                problem = error.isEmpty() ? QStringLiteral("cannot decode") : error;
            } else {
                QImage image = std::move(info->image);
                info.reset();
                // With alpha the pixels become straight RGBA8888, whose fourth byte feeds the
                // mask. Otherwise one-channel plans become Grayscale8 and the rest RGB888, whose
                // packed rows writeSamples() copies directly.
                const QImage::Format format = plan.alpha             ? QImage::Format_RGBA8888
                                              : plan.components == 1 ? QImage::Format_Grayscale8
                                                                     : QImage::Format_RGB888;
                image.convertTo(format);
                // Decoders agree with their own first look; should one not,
                // the samples still fill the promised frame.
                if (image.size() != plan.stored)
                    image = image.scaled(plan.stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                if (image.isNull())
                    problem = QStringLiteral("out of memory");
                prepared.pixels = std::move(image);
            }
        }
        // A late failure still leaves the page's streams in the file: the content stream is empty,
        // Flate samples are zeros and JPEG data is empty.
        prepared.ok = plan.kind != SourcePlan::Kind::None && problem.isEmpty();
        if (plan.kind != SourcePlan::Kind::None && !problem.isEmpty())
            noteEmpty(index, problem);
        // Reporting up to this index also covers earlier pages whose streams were never asked for,
        // such as blank ones.
        reportWrittenUpTo(index);
    }

    QByteArray contentFor(int index) const
    {
        const ImagePage& page = document.m_pages[index];
        const SourcePlan& plan = plans[index];
        // The placement is computed for the displayed size that orientedSize() gives for the
        // stored size and orientation.
        const ImagePlacement placement = page.placement(orientedSize(plan.stored, plan.orientation));
        if (!placement.drawn)
            return {};
        // QTransform products apply the left operand first: the orientation turns the unit image,
        // then the placement scales and moves it on the page.
        const QTransform m = orientationTransform(plan.orientation) * placement.imageTransform;
        QByteArray ops = "q\n";
        // A clipped placement adds a rectangle clip so that nothing outside the destination is
        // drawn. The q and Q operators keep the clip and the matrix local to this image.
        if (placement.clipped) {
            const QRectF& d = placement.destination;
            ops +=
                number(d.x()) + ' ' + number(d.y()) + ' ' + number(d.width()) + ' ' + number(d.height()) + " re W n\n";
        }
        ops += number(m.m11()) + ' ' + number(m.m12()) + ' ' + number(m.m21()) + ' ' + number(m.m22()) + ' ' +
               number(m.dx()) + ' ' + number(m.dy()) + " cm\n/Im0 Do\nQ\n";
        return ops;
    }

    void writeSamples(const SourcePlan& plan, Part part, Pipeline* out)
    {
        Pl_Flate flate("samples", out, Pl_Flate::a_deflate);
        const int w = plan.stored.width();
        const int h = plan.stored.height();
        const int channels = part == Part::Mask ? 1 : plan.components;
        // One row buffer is reused. While prepared.ok is false it stays zero, so a failed page
        // still yields w*h*channels bytes, as its dictionary states.
        std::string row(size_t(w) * size_t(channels), '\0');
        const QImage& image = prepared.pixels;
        for (int y = 0; y < h; ++y) {
            if (prepared.ok) {
                const uchar* line = image.constScanLine(y);
                if (part == Part::Mask) {
                    // The mask takes byte 3 of each RGBA8888 pixel, the straight alpha.
                    for (int x = 0; x < w; ++x)
                        row[size_t(x)] = char(line[4 * x + 3]);
                } else if (image.format() == QImage::Format_RGBA8888) {
                    for (int x = 0; x < w; ++x) {
                        for (int c = 0; c < channels; ++c)
                            row[size_t(x * channels + c)] = char(line[4 * x + c]);
                    }
                } else {
                    // Grayscale8 and RGB888 rows already hold packed samples; copying row.size()
                    // bytes leaves out any scanline padding.
                    std::memcpy(row.data(), line, row.size());
                }
            }
            flate.write(reinterpret_cast<const unsigned char*>(row.data()), row.size());
        }
        flate.finish();
    }

    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override
    {
        const auto it = streams.find(og.getObj());
        // A stream that is not in the map gets empty data.
        if (it == streams.end()) {
            pipeline->finish();
            return;
        }
        const auto [index, part] = it->second;
        prepare(index);
        const SourcePlan& plan = plans[index];
        if (part == Part::Content) {
            const QByteArray ops = prepared.ok ? contentFor(index) : QByteArray();
            pipeline->write(reinterpret_cast<const unsigned char*>(ops.constData()), size_t(ops.size()));
            pipeline->finish();
        } else if (plan.kind == SourcePlan::Kind::Jpeg) {
            pipeline->write(reinterpret_cast<const unsigned char*>(prepared.jpeg.constData()),
                            size_t(prepared.jpeg.size()));
            pipeline->finish();
        } else {
            writeSamples(plan, part, pipeline); // finishes the pipeline
        }
    }
};

ImageDocument::ImageDocument(const QStringList& paths, const QString& outputPath, const PdfSettings& settings)
    : m_outputPath(outputPath), m_settings(settings)
{
    // Each page takes its layout from the settings here; the files are read only by save().
    for (const QString& path : paths)
        m_pages.append(ImagePage::withSettings(path, settings));
}

ImageDocument::~ImageDocument() = default;

bool ImageDocument::save()
{
    m_error.clear();
    m_emptyPages.clear();
    if (m_settings.encrypted && IsEmpty(m_settings.password)) {
        m_error = QStringLiteral("encryption needs a password that is not blank");
        return false;
    }
    if (!(m_settings.paper.width > 0 && m_settings.paper.height > 0)) {
        m_error = QStringLiteral("the paper \"%1\" has no size").arg(m_settings.paper.name);
        return false;
    }

    // Opened first: a target that cannot be written is known before any
    // file is read.
    QSaveFile file(m_outputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_outputPath, file.errorString());
        return false;
    }
    // Shared because qpdf holds stream providers as shared pointers; the same Writer serves every
    // stream.
    auto writer = std::make_shared<Writer>(*this);
    for (int i = 0; i < m_pages.size(); ++i) {
        // Cancelling while files are read discards the save file and leaves any existing target
        // untouched.
        if (m_cancelled && m_cancelled()) {
            file.cancelWriting();
            m_error = QStringLiteral("cancelled");
            return false;
        }
        SourcePlan plan = writer->describe(m_pages[i].path);
        PageEvent event;
        event.kind = PageEvent::Read;
        event.index = i;
        event.path = m_pages[i].path;
        event.empty = plan.kind == SourcePlan::Kind::None;
        event.reason = plan.reason;
        if (event.empty)
            writer->noteEmpty(i, plan.reason);
        writer->plans.append(std::move(plan));
        writer->report(event);
    }

    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFPageDocumentHelper pageHelper(pdf);
        const auto name = [](const char* n) { return QPDFObjectHandle::newName(n); };
        const auto integer = [](long long v) { return QPDFObjectHandle::newInteger(v); };

        QList<QPDFObjectHandle> profileStreams;
        // Each distinct profile becomes one compressed stream, with its channel count and a device
        // fallback, shared by every image that uses it.
        for (qsizetype p = 0; p < writer->profiles.size(); ++p) {
            const QByteArray& icc = writer->profiles[p];
            Pl_Buffer buffer("icc");
            Pl_Flate flate("icc", &buffer, Pl_Flate::a_deflate);
            flate.write(reinterpret_cast<const unsigned char*>(icc.constData()), size_t(icc.size()));
            flate.finish();
            auto stream = pdf.newStream();
            const std::shared_ptr<Buffer> compressed = buffer.getBufferSharedPointer();
            stream.replaceStreamData(
                std::string(reinterpret_cast<const char*>(compressed->getBuffer()), compressed->getSize()),
                name("/FlateDecode"), QPDFObjectHandle::newNull());
            const int n = profileComponents(icc);
            stream.getDict().replaceKey("/N", integer(n));
            stream.getDict().replaceKey("/Alternate", name(deviceSpace(n)));
            profileStreams << stream;
        }

        for (int i = 0; i < m_pages.size(); ++i) {
            const ImagePage& page = m_pages[i];
            const SourcePlan& plan = writer->plans[i];
            auto dict = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Type", name("/Page"));
            const QRectF bounds = page.boundsForBox();
            // Every box is set to the same page bounds.
            for (const char* key : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"})
                dict.replaceKey(key, box(bounds));
            auto resources = QPDFObjectHandle::newDictionary();
            // A Kind::None page gets empty resources and no contents, so it stays blank.
            if (plan.kind != SourcePlan::Kind::None) {
                auto image = pdf.newStream();
                auto d = image.getDict();
                d.replaceKey("/Type", name("/XObject"));
                d.replaceKey("/Subtype", name("/Image"));
                d.replaceKey("/Width", integer(plan.stored.width()));
                d.replaceKey("/Height", integer(plan.stored.height()));
                d.replaceKey("/BitsPerComponent", integer(8));
                if (plan.profile >= 0) {
                    auto space = QPDFObjectHandle::newArray();
                    space.appendItem(name("/ICCBased"));
                    space.appendItem(profileStreams[plan.profile]);
                    d.replaceKey("/ColorSpace", space);
                } else {
                    d.replaceKey("/ColorSpace", name(deviceSpace(plan.components)));
                }
                // The Decode array maps each of the four channels from 1 to 0, undoing the
                // inversion of the stored samples.
                if (plan.inverted)
                    d.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
                const char* filter = plan.kind == SourcePlan::Kind::Jpeg ? "/DCTDecode" : "/FlateDecode";
                // The filter names the encoding the provider delivers: JPEG bytes untouched, or
                // the Flate output of writeSamples().
                image.replaceStreamData(writer, name(filter), QPDFObjectHandle::newNull());
                // The object number ties the stream back to its page and part when qpdf asks for
                // its data.
                writer->streams[image.getObjectID()] = {i, Part::Image};
                if (plan.alpha) {
                    auto mask = pdf.newStream();
                    auto m = mask.getDict();
                    m.replaceKey("/Type", name("/XObject"));
                    m.replaceKey("/Subtype", name("/Image"));
                    m.replaceKey("/Width", integer(plan.stored.width()));
                    m.replaceKey("/Height", integer(plan.stored.height()));
                    m.replaceKey("/BitsPerComponent", integer(8));
                    m.replaceKey("/ColorSpace", name("/DeviceGray"));
                    mask.replaceStreamData(writer, name("/FlateDecode"), QPDFObjectHandle::newNull());
                    writer->streams[mask.getObjectID()] = {i, Part::Mask};
                    // The soft mask gives per-pixel alpha from one-channel samples.
                    d.replaceKey("/SMask", mask);
                }
                auto xobjects = QPDFObjectHandle::newDictionary();
                xobjects.replaceKey("/Im0", image);
                resources.replaceKey("/XObject", xobjects);

                auto content = pdf.newStream();
                // No filter is set: the operators from contentFor() are written as plain text.
                content.replaceStreamData(writer, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
                writer->streams[content.getObjectID()] = {i, Part::Content};
                dict.replaceKey("/Contents", content);
            }
            dict.replaceKey("/Resources", resources);
            pageHelper.addPage(pdf.makeIndirectObject(dict), false);
        }

        auto info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Creator", textString(QLatin1String(kCreator)));
        info.replaceKey("/Producer", textString(QLatin1String(kCreator)));
        const QList<std::pair<const char*, QString>> texts = {{"/Title", m_settings.title},
                                                              {"/Author", m_settings.author},
                                                              {"/Subject", m_settings.subject},
                                                              {"/Keywords", m_settings.keywords}};
        for (const auto& [key, value] : texts) {
            if (!value.isEmpty())
                info.replaceKey(key, textString(value));
        }
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        DevicePipeline output(file);
        QPDFWriter w(pdf);
        w.setOutputPipeline(&output);
        // The samples arrive compressed and JPEG data stays as it is: each
        // stream is then asked for exactly once.
        w.setCompressStreams(false);
        // With decoding off, qpdf passes the provider's data through without filtering it again.
        w.setDecodeLevel(qpdf_dl_none);
        // Soft masks need PDF 1.4, so the version is at least that.
        w.setMinimumPDFVersion("1.4");
        if (m_settings.encrypted) {
            // The password serves as both the user password and the owner password.
            const std::string password = m_settings.password.toStdString();
            w.setR6EncryptionParameters(password.c_str(), password.c_str(), true, true, true, true, true, true,
                                        qpdf_r3p_full, true);
        }
        w.write();
        // Pages after the last one asked for, blank ones included, are reported here.
        writer->reportWrittenUpTo(int(m_pages.size()) - 1);
        // Files that failed only while writing were noted after the others.
        std::sort(m_emptyPages.begin(), m_emptyPages.end(),
                  [](const EmptyPage& a, const EmptyPage& b) { return a.index < b.index; });
        writer->streams.clear();
    } catch (const Cancelled&) {
        file.cancelWriting();
        m_error = QStringLiteral("cancelled");
        return false;
    } catch (const OutputError& e) {
        file.cancelWriting();
        m_error = QStringLiteral("cannot write %1: %2").arg(m_outputPath, e.reason);
        return false;
    } catch (const std::exception& e) {
        file.cancelWriting();
        m_error = QStringLiteral("cannot write %1: %2").arg(m_outputPath, QString::fromLocal8Bit(e.what()));
        return false;
    }
    // Only commit() replaces the target, so a failure here leaves the target as it was.
    if (!file.commit()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_outputPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace qrv
