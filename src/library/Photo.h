// Photo: one item of the library — the file's path (its identity), its size
// on disk read once when the item is made, and its pixel size read from the
// file's header the first time it is needed.
//
// Threading: the path and size never change and may be read on any thread;
// the pixel size belongs to the thread that owns the item (the library's
// model reads it elsewhere with readDimension() and sets it on the main
// thread).
#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <memory>

namespace qrv {

class Photo {
public:
    Photo(const QString& path, quint64 size);
    // A new item for the file: its size from the file system (0 when unreadable).
    static std::shared_ptr<Photo> photoAtPath(const QString& path);

    const QString& path() const { return m_path; }
    quint64 size() const { return m_size; }

    // The pixel size, read from the file on first use ((0, 0) when it cannot be read).
    QSizeF dimension();
    bool isLoaded() const { return m_loaded; }
    void setDimension(const QSizeF& dimension);
    // The pixel size stored in the file's header; (0, 0) when it cannot be read.
    static QSizeF readDimension(const QString& path);

    // The last path component.
    QString title() const;
    // "%d x %d": width and height, truncated. Reads the pixel size if needed.
    QString subtitle();
    // The subtitle of a known pixel size.
    static QString subtitleForDimension(const QSizeF& dimension);
    // "%@ (%d x %d)": the file name and the pixel size (the preview window's title).
    QString previewTitle();
    QUrl previewLocation() const { return QUrl::fromLocalFile(m_path); }

private:
    const QString m_path;
    const quint64 m_size;
    QSizeF m_dimension;
    bool m_loaded = false;
};

} // namespace qrv
