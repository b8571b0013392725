/*
 * Holds one library item: the path and the size on disk, fixed when the item is made, and a pixel
 * size read from the file's header on first use and then cached. The subtitle and the preview
 * title are both formatted from that cached size.
 */
#include "library/Photo.h"

#include <QFileInfo>

#include "convert/StringHelpers.h"
#include "imaging/ImageDecoder.h"

namespace qrv {

Photo::Photo(const QString& path, quint64 size) : m_path(path), m_size(size) {}

std::shared_ptr<Photo> Photo::photoAtPath(const QString& path)
{
    // A negative size from fileSizeAtPath is clamped to 0, so it cannot wrap around into a huge
    // unsigned value.
    return std::make_shared<Photo>(path, quint64(std::max<qint64>(0, fileSizeAtPath(path))));
}

QSizeF Photo::dimension()
{
    // A file whose header cannot be read caches (0, 0) and is still marked loaded, so it is not
    // read again.
    if (!m_loaded)
        setDimension(readDimension(m_path));
    return m_dimension;
}

void Photo::setDimension(const QSizeF& dimension)
{
    m_dimension = dimension;
    m_loaded = true;
}

QSizeF Photo::readDimension(const QString& path)
{
    const std::optional<ImageProbe> probe = probeImageFile(path);
    // A probe that fails, or one without a valid size, both give (0, 0), the same value as an
    // empty image.
    if (!probe || !probe->size.isValid())
        return QSizeF(0, 0);
    return QSizeF(probe->size);
}

QString Photo::title() const
{
    return QFileInfo(m_path).fileName();
}

QString Photo::subtitleForDimension(const QSizeF& dimension)
{
    return QStringLiteral("%1 x %2").arg(int(dimension.width())).arg(int(dimension.height()));
}

QString Photo::subtitle()
{
    return subtitleForDimension(dimension());
}

QString Photo::previewTitle()
{
    const QSizeF d = dimension();
    // One pass, so that a file name holding "%2" stays as it is.
    return QStringLiteral("%1 (%2 x %3)")
        .arg(title(), QString::number(int(d.width())), QString::number(int(d.height())));
}

} // namespace qrv
