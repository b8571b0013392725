// ImageDocument: the library as one PDF document — one ImagePage per file,
// in order, on the settings' paper — written with libqpdf, with the
// information dictionary and, when asked, AES-256 password protection.
//
// JPEG files go in byte for byte (DCTDecode); every other file is decoded by
// the program's own decoders and goes in as 8-bit Flate samples, with a soft
// mask for alpha and its ICC profile as the colour space. Reading a file
// before writing only learns what its page will hold; the samples are
// produced while the file is written, one page at a time, so memory holds at
// most one decoded image whatever the number of pages. The stored EXIF
// orientation is applied by the page's transform: photos stand upright.
//
// A file that cannot be decoded still gets its page, empty, so page n stays
// file n; such pages are listed in emptyPages(). The document is written to a
// temporary file beside the target and renamed over it: a failed export
// leaves no partial file and keeps an existing one.
//
// Threading: one object is used by one thread (the export's worker); the
// callbacks are called on that thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "pdf/ImagePage.h"
#include "pdf/PdfSettings.h"

namespace qrv {

class ImageDocument {
public:
    // What happened to one file of the document.
    struct PageEvent {
        enum Kind {
            Read,    // the file was looked at (before writing starts)
            Written, // its page was written; `empty` when it holds no image
        };
        Kind kind = Read;
        int index = 0; // page index, from 0
        QString path;
        bool empty = false;
        QString reason; // why the page is empty
    };
    struct EmptyPage {
        int index = 0;
        QString path;
        QString reason;
    };

    // One page per path, in order (initWithFiles:atURL:).
    ImageDocument(const QStringList& paths, const QString& outputPath, const PdfSettings& settings);
    ~ImageDocument();
    ImageDocument(const ImageDocument&) = delete;
    ImageDocument& operator=(const ImageDocument&) = delete;

    const QList<ImagePage>& pages() const { return m_pages; }
    QString outputPath() const { return m_outputPath; }

    // Called for every file as it is read and as its page is written.
    void setPageCallback(std::function<void(const PageEvent&)> callback) { m_callback = std::move(callback); }
    // Asked before each file; true stops the export (save() then fails and
    // nothing is written).
    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Writes the document; false when it could not be written (errorString()
    // says why). Refused without writing anything: encryption asked for with
    // a blank password (it would protect nothing), a paper without size.
    bool save();
    QString errorString() const { return m_error; }
    // The pages left empty by the last save(), in page order.
    const QList<EmptyPage>& emptyPages() const { return m_emptyPages; }

private:
    struct Writer;
    QList<ImagePage> m_pages;
    QString m_outputPath;
    PdfSettings m_settings;
    std::function<void(const PageEvent&)> m_callback;
    std::function<bool()> m_cancelled;
    QString m_error;
    QList<EmptyPage> m_emptyPages;
};

} // namespace qrv
