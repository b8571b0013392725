// ImageWrapper: the per-job object of the pipeline. It owns the record of the
// image being converted, the new pixel size, and the ordered add-ons drawn
// into every image it saves. One wrapper serves a whole job, one file at a
// time, on the thread that runs the job.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/AddOn.h"
#include "imaging/ImageInfo.h"

namespace qrv {

class ImageWrapper {
public:
    ImageWrapper();
    ~ImageWrapper();

    // Loads `path`, decoding camera raw as a fallback. `filename` is set in
    // every case. False when nothing can decode the file.
    bool load(const QString& path, bool fixupOrientation);

    void resizeToWidth(int32_t width, int32_t height, bool keepAspect, bool ignoreSmaller);
    void resizeToWidth(int32_t width, int32_t height, bool keepAspect);
    void resizeToPercentOfWidth(float pw, float ph);

    // Takes pixels already decoded and upright as the current image, drawn
    // at their own size until resized; `path` is the source the add-ons fill
    // their tags from (empty: sample values). For previews of pixels in memory.
    void setImage(const QImage& image, const QString& path);

    // Drops the current image (record and pixels); the add-ons stay.
    void unload() { m_imgInfo.reset(); }

    // Renders and encodes the current image at the new size into `path`; the
    // format comes from the path's extension.
    bool save(const QString& path, bool withExif, double jpegCompression);

    // The current image at the new size with the add-ons, drawn as save()
    // draws it, on a canvas with an alpha channel; not encoded. Null when
    // nothing is loaded.
    QImage render();

    // The add-ons' layout pass: may enlarge the canvas and move the image.
    static void CalcNewImageInfo(int32_t* width, int32_t* height, QRectF* imageRect, void* userData);
    // Background and foreground drawing passes over the add-ons.
    static void DrawBackgroundInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                        void* userData);
    static void DrawFrameInContext(QPainter& context, const QRectF& canvasRect, const QRectF& imageRect,
                                   void* userData);

    // Asked before decoding, with the upright full size: the smallest decoded
    // size that still gives the same output (see resizeHint helpers below).
    void setDecodeSizeRequest(DecodeSizeRequest request) { m_decodeRequest = std::move(request); }
    // Each image is saved once and then dropped (a conversion job): its
    // pixels may be used up by the save.
    void setSaveOnce(bool once) { m_saveOnce = once; }
    // The TIFF options dictionary ("bits", "Compression", "byteOrder") for
    // TIFF outputs; none gives the writer's defaults. The wrapper uses only
    // what it is given, never the process-wide settings.
    void setTIFFOptions(std::optional<QVariantMap> options) { m_tiffOptions = std::move(options); }
    // How the next save takes its name (none: replace what is at the path —
    // a link itself, never its target); after the save the claim's
    // `claimedPath` says where the file went.
    void setOutputClaim(FileClaim* claim) { m_claim = claim; }

    // Why the last load or save failed, in words for the user ("cannot decode:
    // …", "cannot write: No space left on device"); empty after a success.
    const QString& errorString() const { return m_error; }

    const QString& filename() const { return m_filename; }
    int32_t newWidth() const { return m_newWidth; }
    int32_t newHeight() const { return m_newHeight; }
    ImageInfo* imgInfo() const { return m_imgInfo.get(); }
    QList<std::shared_ptr<AddOn>>& addons() { return m_addons; }
    const QList<std::shared_ptr<AddOn>>& addons() const { return m_addons; }

private:
    QString m_filename;
    QString m_error;
    int32_t m_newWidth = 0;
    int32_t m_newHeight = 0;
    std::unique_ptr<ImageInfo> m_imgInfo;
    QList<std::shared_ptr<AddOn>> m_addons;
    DecodeSizeRequest m_decodeRequest;
    bool m_saveOnce = false;
    std::optional<QVariantMap> m_tiffOptions;
    FileClaim* m_claim = nullptr;
};

// Decode-size requests for the two resize modes: the decoded image must be at
// least as large as the output in both dimensions, so decoding at a reduced
// scale never changes the output size or the drawn geometry. They ask for 1.75
// times the output size (at most the full size), which leaves the resampler
// room to clean up what block-scaled decoding aliases.
DecodeSizeRequest decodeRequestForBox(int32_t width, int32_t height, bool keepAspect, bool ignoreSmaller);
DecodeSizeRequest decodeRequestForPercent(float pw, float ph);

} // namespace qrv
