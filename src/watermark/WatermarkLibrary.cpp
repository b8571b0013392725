#include "watermark/WatermarkLibrary.h"

#include <QDir>

#include "convert/Converter.h"
#include "convert/StringHelpers.h"
#include "watermark/Watermark.h"

namespace qrv {

QList<std::shared_ptr<WatermarkWrapper>>& availableWatermarks()
{
    static QList<std::shared_ptr<WatermarkWrapper>> definitions;
    return definitions;
}

namespace {

bool inLibrary(const WatermarkWrapper* definition)
{
    for (const auto& d : std::as_const(availableWatermarks()))
        if (d.get() == definition)
            return true;
    return false;
}

bool fileInLibrary(const QString& path)
{
    for (const auto& d : std::as_const(availableWatermarks()))
        if (d->filepath == path)
            return true;
    return false;
}

} // namespace

bool saveWatermark(const std::shared_ptr<WatermarkWrapper>& definition)
{
    if (!definition)
        return false;
    QString target = definition->filepath;
    if (target.isEmpty() || !fileExistsAtPath(target)) {
        const QString folder = Converter::WatermarksDirectory();
        if (folder.isEmpty())
            return false; // the user has been told the folder could not be made
        const QString name = IsEmpty(definition->name()) ? QStringLiteral("NewWatermark") : definition->name();
        // A name is a file name here: separators would point into other folders.
        QString fileName = name + QLatin1Char('.') + WatermarkWrapper::extension();
        fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
        target = incramentFilePathIfExists(QDir(folder).filePath(fileName));
    }
    const bool wasNew = definition->isNew;
    if (!definition->saveToFile(target)) {
        // Nothing was written, so the next attempt is still the first save.
        definition->isNew = wasNew;
        return false;
    }
    if (wasNew && !inLibrary(definition.get()))
        availableWatermarks().append(definition);
    return true;
}

void registerWatermarkLibrary()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Converter::registerDefinitionReader(QStringLiteral("watermarks"), WatermarkWrapper::extension(),
                                        [](const QString& path) {
                                            // Loading the folders again does not list a file twice.
                                            if (fileInLibrary(path))
                                                return;
                                            if (auto definition = WatermarkWrapper::watermarkFromFile(path))
                                                availableWatermarks().append(definition);
                                        });
}

} // namespace qrv
