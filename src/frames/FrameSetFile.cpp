// Reading and writing photo frames as frame set files (".frm").
#include "frames/FrameSetFile.h"

#include <QtGlobal>

#include "convert/DataFile.h"
#include "frames/PhotoFrame.h"
#include "platform/Logging.h"
#include "watermark/StorageEncoding.h"

namespace qrv {

namespace {

// The fewest bytes one stored layer can take: its 4-byte length, isExpand,
// and six nested blocks (4-byte length each) at their smallest: a side has
// 17 bytes of fixed fields and an empty colour, a fill 12 bytes and an empty
// colour and texture, a shadow 16 bytes and an empty colour. A layer count
// that the bytes left cannot hold is refused before anything is read.
constexpr qsizetype kMinEdgeBlock = 1 + 4 + 4 + 4 + 4 + 4;
constexpr qsizetype kMinFillBlock = 4 + 4 + 4 + 4;
constexpr qsizetype kMinShadowBlock = 4 + 4 + 4 + 4 + 4;
// Totals 4 + 1 + 4 × 25 + 20 + 24 = 149 bytes, so a count of 10 layers needs at least 1490 bytes
// left.
constexpr qsizetype kMinLayerBytes = 4 + 1 + 4 * (4 + kMinEdgeBlock) + (4 + kMinFillBlock) + (4 + kMinShadowBlock);

QString stringOrNone(const std::optional<QString>& s)
{
    // An absent string stays a null QString rather than becoming empty.
    return s ? *s : QString();
}

// A date read back from the file; 0 (and values no calendar holds, which the
// reader turns into 0) mean none.
std::optional<QDateTime> dateOrNone(const QDateTime& date)
{
    if (!date.isValid() || date.toMSecsSinceEpoch() == 0)
        return std::nullopt;
    return date;
}

} // namespace

// ---- blocks ----

QByteArray frameEdgeBlock(const FrameEdge& edge)
{
    // Field order here is the order on disk and must match readFrameEdgeBlock step by step; the
    // block has no length of its own, singleFrameBlock adds it.
    StorageWriter w;
    w.appendBool(edge.visible);
    w.appendInt(edge.unit);
    w.appendFloat(edge.margin);
    w.appendFloat(edge.strokeWidth);
    w.appendFloat(edge.strokeOpacity);
    w.appendColor(edge.strokeColor);
    return w.data();
}

bool readFrameEdgeBlock(const QByteArray& block, FrameEdge* edge)
{
    StorageReader r(block);
    FrameEdge e;
    e.visible = r.readBool();
    e.unit = r.readInt();
    e.margin = r.readFloat();
    e.strokeWidth = r.readFloat();
    e.strokeOpacity = r.readFloat();
    e.strokeColor = r.readColor("an outline colour");
    // ok() is checked once after every read, so edge is written only when all six fields came
    // through.
    if (!r.ok())
        return false;
    *edge = e;
    return true;
}

QByteArray frameFillBlock(const FrameFill& fill)
{
    StorageWriter w;
    w.appendInt(fill.type);
    w.appendFloat(fill.opacity);
    w.appendColor(fill.color);
    w.appendImage(fill.texture);
    return w.data();
}

bool readFrameFillBlock(const QByteArray& block, FrameFill* fill)
{
    StorageReader r(block);
    // Read into locals and copied into four fields only, so fill->textureFile keeps whatever the
    // caller had; an absent texture becomes a null image.
    const int32_t type = r.readInt();
    const float opacity = r.readFloat();
    const std::optional<QColor> color = r.readColor("a fill colour");
    const std::optional<QImage> texture = r.readImage("a fill texture");
    if (!r.ok())
        return false;
    fill->type = type;
    fill->opacity = opacity;
    fill->color = color;
    fill->texture = texture.value_or(QImage());
    return true;
}

QByteArray frameShadowBlock(const FrameShadow& shadow)
{
    StorageWriter w;
    w.appendFloat(shadow.angle);
    w.appendFloat(shadow.radius);
    w.appendFloat(shadow.opacity);
    w.appendFloat(shadow.size);
    w.appendColor(shadow.color);
    return w.data();
}

bool readFrameShadowBlock(const QByteArray& block, FrameShadow* shadow)
{
    StorageReader r(block);
    FrameShadow s;
    s.angle = r.readFloat();
    s.radius = r.readFloat();
    s.opacity = r.readFloat();
    s.size = r.readFloat();
    s.color = r.readColor("a shadow colour");
    if (!r.ok())
        return false;
    *shadow = s;
    return true;
}

QByteArray singleFrameBlock(const SingleFrame& layer)
{
    StorageWriter w;
    w.appendBool(layer.isExpand);
    // Sides in this order: left, top, right, bottom.
    w.appendDataWithLength(frameEdgeBlock(layer.left));
    w.appendDataWithLength(frameEdgeBlock(layer.top));
    w.appendDataWithLength(frameEdgeBlock(layer.right));
    w.appendDataWithLength(frameEdgeBlock(layer.bottom));
    w.appendDataWithLength(frameFillBlock(layer.fill));
    w.appendDataWithLength(frameShadowBlock(layer.shadow));
    return w.data();
}

bool readSingleFrameBlock(const QByteArray& block, SingleFrame* layer)
{
    StorageReader r(block);
    // Starts from a copy of *layer, so anything the blocks do not carry keeps the caller's value,
    // and *layer changes only when every nested block reads.
    SingleFrame l = *layer;
    l.isExpand = r.readBool();
    if (!r.ok())
        return false;
    // Sides are read in the left, top, right, bottom order singleFrameBlock writes them.
    for (FrameEdge* edge : {&l.left, &l.top, &l.right, &l.bottom}) {
        const QByteArray b = r.readDataWithLength();
        if (!r.ok() || !readFrameEdgeBlock(b, edge))
            return false;
    }
    const QByteArray fill = r.readDataWithLength();
    if (!r.ok() || !readFrameFillBlock(fill, &l.fill))
        return false;
    const QByteArray shadow = r.readDataWithLength();
    if (!r.ok() || !readFrameShadowBlock(shadow, &l.shadow))
        return false;
    *layer = l;
    return true;
}

// ---- the whole file ----

QByteArray PhotoFrame::toData() const
{
    StorageWriter w;
    // After the magic come the format, uuid, the header fields, the thumbnail, a layer count, then
    // each layer as a length-prefixed block.
    w.appendInt(kFrameSetFormat);
    w.appendString(uuid);
    w.appendFloat(version);
    w.appendDate(creation);
    w.appendString(m_name);
    w.appendString(description);
    w.appendString(authorName);
    w.appendString(authorEmail);
    w.appendString(authorWebsite);
    w.appendImage(thumbnail);
    w.appendInt(int32_t(subFrames.size()));
    for (const SingleFrame& layer : subFrames)
        w.appendDataWithLength(singleFrameBlock(layer));
    // The magic is added before hashing, so the appended digest covers it and every field;
    // fromData treats the last 16 bytes as that digest.
    QByteArray file = QByteArray(kFrameSetMagic, kFrameSetMagicSize) + w.data();
    file.append(md5Hash(file));
    return file;
}

bool PhotoFrame::fromData(const QByteArray& data)
{
    // The digest is checked over the whole file before any field is parsed.
    if (!hasValidDigest(data)) {
        qCWarning(lcFrames, "File Corrupted!");
        return false;
    }
    // Fields are read from the bytes before the digest only.
    StorageReader r(data.left(data.size() - 16));
    if (r.readBytes(kFrameSetMagicSize) != QByteArray::fromRawData(kFrameSetMagic, kFrameSetMagicSize)) {
        qCWarning(lcFrames, "Invalid frame file format!");
        return false;
    }
    const int32_t format = r.readInt();
    // Only the two known formats are accepted; any other value, or too few bytes for the number,
    // fails with the frame unchanged.
    if (!r.ok() || (format != kFrameSetFormat && format != kFrameSetFormatNoUuid))
        return false;

    // Everything is read into temporaries first: a file that fails halfway
    // leaves the frame as it was.
    QString readUuid = uuid;
    // kFrameSetFormatNoUuid files have no uuid field, so the frame keeps its current one, a fresh
    // guid when loaded through photoFrameFromFile.
    if (format == kFrameSetFormat)
        readUuid = stringOrNone(r.readString());
    const float readVersion = r.readFloat();
    const std::optional<QDateTime> readCreation = dateOrNone(r.readDate());
    const QString readName = stringOrNone(r.readString());
    const QString readDescription = stringOrNone(r.readString());
    const QString readAuthorName = stringOrNone(r.readString());
    const QString readAuthorEmail = stringOrNone(r.readString());
    const QString readAuthorWebsite = stringOrNone(r.readString());
    const QImage readThumbnail = r.readImage("the thumbnail").value_or(QImage());
    const int32_t count = r.readInt();
    if (!r.ok())
        return false;
    // Dividing the remaining bytes avoids overflow in count × 149: with 300 bytes left, 300 / 149
    // = 2, so a count of 3 is refused. A negative count passes and gives no layers.
    if (count > 0 && qsizetype(count) > r.remaining() / kMinLayerBytes)
        return false;

    QList<SingleFrame> layers;
    for (int32_t i = 0; i < count; ++i) {
        const QByteArray block = r.readDataWithLength();
        // Each layer starts from newSingleFrame's defaults, so what the block does not carry, such
        // as the fill's textureFile, takes those defaults.
        SingleFrame layer = SingleFrame::newSingleFrame();
        if (!r.ok() || !readSingleFrameBlock(block, &layer))
            return false;
        layers.append(std::move(layer));
    }

    uuid = readUuid;
    version = readVersion;
    creation = readCreation;
    m_name = readName;
    description = readDescription;
    authorName = readAuthorName;
    authorEmail = readAuthorEmail;
    authorWebsite = readAuthorWebsite;
    thumbnail = readThumbnail;
    // Cleared so icon() rebuilds the cached icon from the new thumbnail.
    m_icon.reset();
    subFrames = std::move(layers);
    return true;
}

bool PhotoFrame::saveToFile(const QString& path)
{
    const bool written = writeToFile(toData(), path);
    // filepath and isNew are set whether or not the write succeeded; only the return value reports
    // the outcome.
    filepath = path;
    isNew = false;
    return written;
}

bool PhotoFrame::readFromFile(const QString& path)
{
    const DefinitionReadScope scope(path);
    const std::optional<QByteArray> data = dataFromFile(path);
    // A file that cannot be read or parsed gives false with filepath and isNew as they were.
    if (!data || !fromData(*data))
        return false;
    filepath = path;
    isNew = false;
    return true;
}

std::shared_ptr<PhotoFrame> PhotoFrame::photoFrameFromFile(const QString& path)
{
    // make_shared matters because array() calls shared_from_this on the frame.
    auto frame = std::make_shared<PhotoFrame>();
    if (!frame->readFromFile(path))
        return nullptr;
    return frame;
}

} // namespace qrv
