// The entry points of the definition editors for the windows that offer
// them (the wizard's decoration page): open the watermark or frame editor
// over a definition of the user's library, or over a new one.
//
// A definition is named by its key in the library, its file path: the
// library holds one definition per file, while two definitions may share a
// name. For convenience a name is accepted too and finds the first
// definition of that name in library order. The editors work on a copy;
// Save stores it in the definition's file (a new definition gets a file in
// its folder and joins the library) and gives the library's object the new
// values; Cancel changes nothing.
//
// Threading: main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qrv {
class PhotoFrame;
class WatermarkWrapper;
} // namespace qrv

namespace qrv::app {

// Opens the editor window-modal on parent over a copy of the named definition (empty name: a
// new one with the defaults). Returns the saved definition's name, or nothing when cancelled.
// The name is the definition's key: its file path (see above); the answer is
// the saved definition's file path, which findWatermark() turns back into it.
// A key that finds no definition opens nothing and answers nothing.
std::optional<QString> editWatermark(QWidget* parent, const QString& name, const QImage& previewImage = {});
std::optional<QString> editFrame(QWidget* parent, const QString& name, const QImage& previewImage = {});

// The library's definition with that file path, else the first one with that
// name; null when none.
std::shared_ptr<WatermarkWrapper> findWatermark(const QString& key);
std::shared_ptr<PhotoFrame> findPhotoFrame(const QString& key);

} // namespace qrv::app
