#include "watermark/ActionLibrary.h"

#include <QDir>

#include "convert/Converter.h"
#include "convert/StringHelpers.h"
#include "frames/PhotoFrame.h"

namespace qrv {

QList<std::shared_ptr<PhotoFrame>>& availablePhotoFrames()
{
    static QList<std::shared_ptr<PhotoFrame>> frames;
    return frames;
}

namespace {

bool inLibrary(const PhotoFrame* frame)
{
    for (const auto& f : std::as_const(availablePhotoFrames()))
        if (f.get() == frame)
            return true;
    return false;
}

bool fileInLibrary(const QString& path)
{
    for (const auto& f : std::as_const(availablePhotoFrames()))
        if (f->filepath == path)
            return true;
    return false;
}

} // namespace

bool savePhotoFrame(const std::shared_ptr<PhotoFrame>& frame)
{
    if (!frame)
        return false;
    QString target = frame->filepath;
    if (target.isEmpty() || !fileExistsAtPath(target)) {
        const QString folder = Converter::FramesDirectory();
        if (folder.isEmpty())
            return false; // the user has been told the folder could not be made
        const QString name = IsEmpty(frame->name()) ? QStringLiteral("NewFrame") : frame->name();
        // A name is a file name here: separators would point into other folders.
        QString fileName = name + QLatin1Char('.') + PhotoFrame::extension();
        fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
        target = incramentFilePathIfExists(QDir(folder).filePath(fileName));
    }
    const bool wasNew = frame->isNew;
    if (!frame->saveToFile(target)) {
        // Nothing was written, so the next attempt is still the first save.
        frame->isNew = wasNew;
        return false;
    }
    if (wasNew && !inLibrary(frame.get()))
        availablePhotoFrames().append(frame);
    return true;
}

void registerFrameLibrary()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Converter::registerDefinitionReader(QStringLiteral("frames"), PhotoFrame::extension(), [](const QString& path) {
        // Loading the folders again does not list a file twice.
        if (fileInLibrary(path))
            return;
        if (auto frame = PhotoFrame::photoFrameFromFile(path))
            availablePhotoFrames().append(frame);
    });
}

} // namespace qrv
