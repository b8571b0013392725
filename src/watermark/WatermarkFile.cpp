// Reading and writing watermark definitions as ".wrk" files.
#include "watermark/WatermarkFile.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <cmath>

#include "convert/DataFile.h"
#include "frames/FrameSetFile.h"
#include "platform/Archives.h"
#include "platform/Logging.h"
#include "watermark/DefinitionJson.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"

namespace qrv {

namespace {

// Font trait bits stored beside the face name.
constexpr int32_t kItalicTrait = 0x1;
constexpr int32_t kBoldTrait = 0x2;

// The two base block layouts: the current one with doubles, and the older
// one with single-precision opacity and offsets.
constexpr qsizetype kBaseBlockSize = 1 + 8 + 4 + 4 + 8 + 8;
constexpr qsizetype kFloatBaseBlockSize = 1 + 4 + 4 + 4 + 4 + 4;

QByteArray magic()
{
    return QByteArray::fromRawData(kWatermarkMagic, kWatermarkMagicSize);
}
QByteArray legacyMagic()
{
    return QByteArray::fromRawData(kLegacyWatermarkMagic, kLegacyWatermarkMagicSize);
}

QFont withSizeAndTraits(QFont font, float size, int32_t traits)
{
    if (std::isfinite(size) && size > 0.0f && size < 10000.0f)
        font.setPointSizeF(size);
    font.setItalic(traits & kItalicTrait);
    font.setBold(traits & kBoldTrait);
    return font;
}

QByteArray fontBlock(const QFont& font)
{
    StorageWriter w;
    w.appendFloat(float(font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize())));
    w.appendString(font.family());
    w.appendInt((font.italic() ? kItalicTrait : 0) | (font.bold() ? kBoldTrait : 0));
    w.appendDataWithLength(archiveFont(font));
    return w.data();
}

// The font of a font block: the archived font when it can be read; otherwise
// the named face when it is installed, or the system font, at the stored size
// and traits. None when the block runs out of bytes.
std::optional<QFont> fontFromBlock(const QByteArray& block)
{
    StorageReader r(block);
    const float size = r.readFloat();
    const QString face = r.readString().value_or(QString());
    const int32_t traits = r.readInt();
    const QByteArray archive = r.readDataWithLength();
    if (!r.ok())
        return std::nullopt;
    if (std::optional<QFont> font = unarchiveFont(archive))
        return font;
    const bool installed = !face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive);
    const QFont font = withSizeAndTraits(
        installed ? QFont(face) : QFontDatabase::systemFont(QFontDatabase::GeneralFont), size, traits);
    // An empty archive stores only the face, size and traits: nothing failed.
    if (!archive.isEmpty())
        warnUndecodable(
            QStringLiteral("the text font"),
            QStringLiteral("using %1 '%2' at %3 pt")
                .arg(installed ? QStringLiteral("the stored face") : QStringLiteral("the system font"), font.family())
                .arg(font.pointSizeF()));
    return font;
}

// The older base block: `block` is the whole stored block, whose length picks
// the layout together with the file's version. A block too short for its
// layout leaves the fields as they are.
void readLegacyBase(const QByteArray& block, int16_t version, WatermarkBase* mark)
{
    const bool floats = block.size() == kFloatBaseBlockSize || version != kLegacyDoubleVersion;
    if (!floats) {
        if (block.size() >= kBaseBlockSize)
            mark->setBaseRepresentData(block);
        return;
    }
    if (block.size() < kFloatBaseBlockSize)
        return;
    StorageReader r(block);
    const bool enable = r.readBool();
    const float opacity = r.readFloat();
    const int32_t position = r.readInt();
    const int32_t unit = r.readInt();
    const float xoffset = r.readFloat();
    const float yoffset = r.readFloat();
    if (!r.ok())
        return;
    mark->enable = enable;
    mark->opacity = opacity;
    mark->position = position;
    mark->unit = unit;
    mark->xoffset = xoffset;
    mark->yoffset = yoffset;
}

// An older length-prefixed field: the bytes when the length is positive, an
// empty array for 0; the reader fails on a negative length or too few bytes.
QByteArray readLegacyField(StorageReader& r)
{
    const int32_t n = r.readInt();
    if (!r.ok())
        return {};
    if (n < 0) {
        r.readBytes(-1); // marks the reader failed
        return {};
    }
    return n > 0 ? r.readBytes(n) : QByteArray();
}

// Reads the base block length and block of an older mark block. Returns false
// when the bytes run out; `*ignored` is set when the mark stores nothing
// (length 0), in which case the rest of its block is not read.
bool readLegacyBaseField(StorageReader& r, QByteArray* base, bool* ignored)
{
    const int32_t b = r.readInt();
    if (!r.ok() || b < 0)
        return false;
    *ignored = b == 0;
    if (b > 0)
        *base = r.readBytes(b);
    return r.ok();
}

// A colour archive this program cannot decode keeps the mark's colour.
void readTextColor(const QByteArray& archive, TextWatermark* mark)
{
    if (const std::optional<QColor> c = unarchiveColor(archive)) {
        mark->color = *c;
        return;
    }
    warnUndecodable(QStringLiteral("the text colour"), mark->color
                                                           ? QStringLiteral("keeping %1").arg(formatColor(*mark->color))
                                                           : QStringLiteral("keeping none"));
}

// Image bytes that do not decode (or exceed the size limit) keep the mark's image.
void readMarkImage(const QByteArray& bytes, ImageWatermark* mark)
{
    if (std::optional<QImage> decoded = decodeDefinitionImage(bytes)) {
        mark->image = std::move(*decoded);
        return;
    }
    warnUndecodable(
        QStringLiteral("the watermark image"),
        mark->image.isNull()
            ? QStringLiteral("the mark keeps no image")
            : QStringLiteral("keeping the previous %1x%2 image").arg(mark->image.width()).arg(mark->image.height()));
}

} // namespace

// ---- base block ----

QByteArray WatermarkBase::representBaseData() const
{
    StorageWriter w;
    w.appendBool(enable);
    w.appendDouble(opacity);
    w.appendInt(position);
    w.appendInt(unit);
    w.appendDouble(xoffset);
    w.appendDouble(yoffset);
    return w.data();
}

bool WatermarkBase::setBaseRepresentData(const QByteArray& block)
{
    StorageReader r(block);
    const bool e = r.readBool();
    const double o = r.readDouble();
    const int32_t p = r.readInt();
    const int32_t u = r.readInt();
    const double x = r.readDouble();
    const double y = r.readDouble();
    if (!r.ok())
        return false;
    enable = e;
    opacity = o;
    position = p;
    unit = u;
    xoffset = x;
    yoffset = y;
    return true;
}

// ---- mark blocks ----

QByteArray TextWatermark::representData() const
{
    StorageWriter w;
    w.appendDataWithLength(representBaseData());
    w.appendString(text);
    w.appendDataWithLength(fontBlock(font));
    w.appendColor(color);
    w.appendDataWithLength(frameShadowBlock(shadow));
    return w.data();
}

void TextWatermark::setRepresentData(const QByteArray& block)
{
    readTextMarkBlock(block, this);
}

bool readTextMarkBlock(const QByteArray& block, TextWatermark* mark)
{
    if (block.isEmpty())
        return true;
    StorageReader r(block);
    const QByteArray base = r.readDataWithLength();
    const std::optional<QString> text = r.readString();
    const QByteArray font = r.readDataWithLength();
    const QByteArray color = r.readDataWithLength();
    const QByteArray shadow = r.readDataWithLength();
    if (!r.ok())
        return false;

    TextWatermark m = *mark;
    if (!base.isEmpty() && !m.setBaseRepresentData(base))
        return false;
    m.text = text.value_or(QString());
    if (!font.isEmpty()) {
        const std::optional<QFont> f = fontFromBlock(font);
        if (!f)
            return false;
        m.font = *f;
    }
    if (!color.isEmpty())
        readTextColor(color, &m);
    if (!shadow.isEmpty() && !readFrameShadowBlock(shadow, &m.shadow))
        return false;
    *mark = m;
    return true;
}

QByteArray ImageWatermark::representData() const
{
    StorageWriter w;
    w.appendDataWithLength(representBaseData());
    w.appendFloat(scale);
    w.appendImage(image);
    return w.data();
}

void ImageWatermark::setRepresentData(const QByteArray& block)
{
    readImageMarkBlock(block, this);
}

bool readImageMarkBlock(const QByteArray& block, ImageWatermark* mark)
{
    if (block.isEmpty())
        return true;
    StorageReader r(block);
    const QByteArray base = r.readDataWithLength();
    const float scale = r.readFloat();
    const QByteArray image = r.readDataWithLength();
    if (!r.ok())
        return false;

    ImageWatermark m = *mark;
    if (!base.isEmpty() && !m.setBaseRepresentData(base))
        return false;
    m.scale = scale;
    if (!image.isEmpty())
        readMarkImage(image, &m);
    *mark = m;
    return true;
}

bool readLegacyTextMarkBlock(const QByteArray& block, int16_t version, TextWatermark* mark)
{
    StorageReader r(block);
    QByteArray base;
    bool ignored = false;
    if (!readLegacyBaseField(r, &base, &ignored))
        return false;
    if (ignored)
        return true;
    const QByteArray text = readLegacyField(r);
    const QByteArray font = readLegacyField(r);
    const QByteArray color = readLegacyField(r);
    const QByteArray shadow = readLegacyField(r);
    if (!r.ok())
        return false;

    TextWatermark m = *mark;
    readLegacyBase(base, version, &m);
    if (!text.isEmpty())
        m.text = QString::fromUtf8(text);
    // Archives in a form this program does not know keep the old values.
    if (!font.isEmpty()) {
        if (const std::optional<QFont> f = unarchiveFont(font))
            m.font = *f;
        else
            warnUndecodable(QStringLiteral("the text font"),
                            QStringLiteral("keeping '%1' at %2 pt").arg(m.font.family()).arg(m.font.pointSizeF()));
    }
    if (!color.isEmpty())
        readTextColor(color, &m);
    // A shadow block too short for its fields is damage, as in the current layout.
    if (!shadow.isEmpty() && !readFrameShadowBlock(shadow, &m.shadow))
        return false;
    *mark = m;
    return true;
}

bool readLegacyImageMarkBlock(const QByteArray& block, int16_t version, ImageWatermark* mark)
{
    StorageReader r(block);
    QByteArray base;
    bool ignored = false;
    if (!readLegacyBaseField(r, &base, &ignored))
        return false;
    if (ignored)
        return true;
    const bool floats = base.size() == kFloatBaseBlockSize || version != kLegacyDoubleVersion;
    const float scale = floats ? r.readFloat() : float(r.readDouble());
    const int32_t n = r.readInt();
    if (!r.ok() || n < 0)
        return false;
    const QByteArray image = r.readBytes(n);
    if (!r.ok())
        return false;

    ImageWatermark m = *mark;
    readLegacyBase(base, version, &m);
    m.scale = scale;
    if (!image.isEmpty())
        readMarkImage(image, &m);
    *mark = m;
    return true;
}

// ---- the whole file ----

QByteArray WatermarkWrapper::toData() const
{
    // What is written is the current layout, whatever the definition was read from.
    m_textMark->isLegacy = false;
    m_imageMark->isLegacy = false;
    StorageWriter w;
    w.appendShort(kWatermarkFormat);
    w.appendString(m_name);
    w.appendDataWithLength(m_textMark->representData());
    w.appendDataWithLength(m_imageMark->representData());
    QByteArray file = magic() + w.data();
    file.append(md5Hash(file));
    return file;
}

bool WatermarkWrapper::fromData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    if (!hasValidDigest(data)) {
        qCWarning(lcWatermark, "File corrupted!");
        return false;
    }
    // The current magic begins with the older one: test it first.
    if (data.startsWith(magic())) {
        qCWarning(lcWatermark, "2.0 version!");
        return readFromFileVersion20Data(data);
    }
    if (!data.startsWith(legacyMagic())) {
        qCWarning(lcWatermark, "Invalid format!");
        return false;
    }

    // The older layout: positions count from the start of the file, and the
    // trailing digest is part of the bytes the lengths may reach into.
    StorageReader r(data);
    r.readBytes(kLegacyWatermarkMagicSize);
    const int16_t version = r.readShort();
    const int32_t nameLength = r.readInt();
    if (!r.ok() || nameLength < 0)
        return false;
    std::optional<QString> name;
    if (nameLength != 0)
        name = QString::fromUtf8(r.readBytes(nameLength));
    QByteArray textBlock;
    QByteArray imageBlock;
    if (r.ok() && r.remaining() > 0) {
        const int32_t t = r.readInt();
        if (r.ok() && t != 0) {
            if (t < 0)
                return false;
            textBlock = r.readBytes(t);
        }
    }
    if (r.ok() && r.remaining() > 0) {
        const int32_t i = r.readInt();
        if (r.ok() && i != 0) {
            if (i < 0)
                return false;
            imageBlock = r.readBytes(i);
        }
    }
    if (!r.ok())
        return false;

    TextWatermark text = *m_textMark;
    ImageWatermark image = *m_imageMark;
    for (WatermarkBase* mark : {static_cast<WatermarkBase*>(&text), static_cast<WatermarkBase*>(&image)}) {
        mark->version = version;
        mark->isLegacy = true;
    }
    if (!textBlock.isEmpty() && !readLegacyTextMarkBlock(textBlock, version, &text))
        return false;
    if (!imageBlock.isEmpty() && !readLegacyImageMarkBlock(imageBlock, version, &image))
        return false;
    if (name)
        m_name = *name;
    *m_textMark = text;
    *m_imageMark = image;
    return true;
}

bool WatermarkWrapper::readFromFileVersion20Data(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    if (!hasValidDigest(data)) {
        qCWarning(lcWatermark, "File corrupted!");
        return false;
    }
    if (!data.startsWith(magic()) || data.size() < kWatermarkMagicSize + 16)
        return false;
    StorageReader r(data.mid(kWatermarkMagicSize, data.size() - kWatermarkMagicSize - 16));
    const int16_t version = r.readShort();
    const std::optional<QString> name = r.readString();
    const QByteArray textBlock = r.readDataWithLength();
    const QByteArray imageBlock = r.readDataWithLength();
    if (!r.ok())
        return false;

    // Both marks are read into copies: the definition changes only when the
    // whole file was read.
    TextWatermark text = *m_textMark;
    ImageWatermark image = *m_imageMark;
    text.version = version;
    image.version = version;
    if (!readTextMarkBlock(textBlock, &text) || !readImageMarkBlock(imageBlock, &image))
        return false;
    m_name = name.value_or(QString());
    *m_textMark = text;
    *m_imageMark = image;
    return true;
}

bool WatermarkWrapper::saveToFile(const QString& path)
{
    const bool written = writeToFile(toData(), path);
    filepath = path;
    isNew = false;
    isGood = true;
    return written;
}

// Reads a whole file with `parse`; a definition that read well remembers its file.
bool WatermarkWrapper::readFileWith(const QString& path, bool (WatermarkWrapper::*parse)(const QByteArray&))
{
    const DefinitionReadScope scope(path);
    const std::optional<QByteArray> data = dataFromFile(path);
    if (!data || !(this->*parse)(*data))
        return false;
    isNew = false;
    filepath = path;
    isGood = true;
    return true;
}

bool WatermarkWrapper::readFromFile(const QString& path)
{
    return readFileWith(path, &WatermarkWrapper::fromData);
}

bool WatermarkWrapper::readFromFileVersion20(const QString& path)
{
    return readFileWith(path, &WatermarkWrapper::readFromFileVersion20Data);
}

std::shared_ptr<WatermarkWrapper> WatermarkWrapper::watermarkFromFile(const QString& path)
{
    auto definition = std::make_shared<WatermarkWrapper>();
    if (!definition->readFromFile(path) || !definition->isGood)
        return nullptr;
    return definition;
}

} // namespace qrv
