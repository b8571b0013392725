/*
 * Finds watermark and frame definitions in the user's library by key, and runs their editors as
 * modal dialogs that answer the saved definition's file path. A lookup prefers a file path match
 * over a name match, and a non-empty key that finds nothing returns nothing without opening an
 * editor.
 */
#include "app/DefinitionEditors.h"

#include "app/FrameEditor.h"
#include "app/WatermarkEditor.h"
#include "frames/PhotoFrame.h"
#include "watermark/ActionLibrary.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

namespace qrv::app {

namespace {

template <typename Definition>
std::shared_ptr<Definition> findIn(const QList<std::shared_ptr<Definition>>& library, const QString& key)
{
    // An empty key finds nothing, which callers use to mean "new definition".
    if (key.isEmpty())
        return nullptr;
    // The whole library is searched by file path before any name is compared, so a path match wins
    // even over an earlier entry whose name equals the key; null entries are skipped.
    for (const auto& d : library)
        if (d && d->filepath == key)
            return d;
    for (const auto& d : library)
        if (d && d->name() == key)
            return d;
    return nullptr;
}

// Runs `editor` window-modal on its parent; the saved definition's key, or
// nothing when it was cancelled.
template <typename Editor, typename Saved> std::optional<QString> run(Editor& editor, Saved saved)
{
    // Window-modal when there is a parent window to block, otherwise application-modal.
    editor.setWindowModality(editor.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto definition = saved();
    // An accepted editor may still report no saved definition; that answers nothing, just like
    // Cancel.
    if (!definition)
        return std::nullopt;
    return definition->filepath;
}

} // namespace

std::shared_ptr<WatermarkWrapper> findWatermark(const QString& key)
{
    return findIn(availableWatermarks(), key);
}

std::shared_ptr<PhotoFrame> findPhotoFrame(const QString& key)
{
    return findIn(availablePhotoFrames(), key);
}

std::optional<QString> editWatermark(QWidget* parent, const QString& name, const QImage& previewImage)
{
    std::shared_ptr<WatermarkWrapper> original;
    // An empty name leaves original null, so the editor starts a new definition.
    if (!name.isEmpty()) {
        original = findWatermark(name);
        if (!original)
            return std::nullopt; // nothing of that name to edit
    }
    WatermarkEditor editor(original, previewImage, parent);
    // The lambda reads the editor only after exec() returns, so it sees the state left by Save.
    return run(editor, [&] { return editor.savedDefinition(); });
}

std::optional<QString> editFrame(QWidget* parent, const QString& name, const QImage& previewImage)
{
    std::shared_ptr<PhotoFrame> original;
    if (!name.isEmpty()) {
        original = findPhotoFrame(name);
        if (!original)
            return std::nullopt;
    }
    FrameEditor editor(original, previewImage, parent);
    return run(editor, [&] { return editor.savedFrame(); });
}

} // namespace qrv::app
