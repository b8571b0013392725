#include "library/ImportRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "imaging/PNGNormalizer.h"
#include "library/ImageFileCheck.h"
#include "library/ImportWalk.h"
#include "library/LibraryPreferences.h"
#include "library/Photo.h"
#include "platform/Logging.h"

namespace qrv {

namespace {

// Only the iPhone variant can be repaired; another file misnamed ".png" that
// the decoder reads (a JPEG, say) is imported as it is rather than offered a
// repair that cannot succeed.
bool isCgbiFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && PNGNormalizer::isCgbiHeader(file.read(64));
}

} // namespace

ImportRun::ImportRun(const PreferencesStore& store, QSet<QString> alreadyPresent)
    : m_store(store), m_alreadyPresent(std::move(alreadyPresent))
{
}

ImportResult ImportRun::run(const QStringList& paths)
{
    ImportResult result;
    ImportWalkOptions walk;
    walk.searchSubFolders = LibraryPreferences::searchSubFolders(m_store);
    walk.levelLimit = LibraryPreferences::recursiveLevel(m_store);
    walk.alreadyPresent = m_alreadyPresent;
    walk.visit = [this](const QString&) { return !(cancelled && cancelled()); };
    // A folder that cannot be listed gives nothing; name it rather than
    // leave the user wondering where its pictures went.
    walk.unreadable = [&result](const QString& folder, const QString&) { result.errorFiles << folder; };

    // The library keeps absolute paths in one spelling, so that the same
    // file named two ways ("dir/", "dir/../dir") is still one item.
    QStringList chosen;
    for (const QString& path : paths)
        if (!path.isEmpty())
            chosen << QDir::cleanPath(QFileInfo(path).absoluteFilePath());

    QSet<QString> seen;
    for (const QString& path : walkImportPaths(chosen, walk)) {
        if (cancelled && cancelled())
            break;
        if (seen.contains(path))
            continue;
        seen.insert(path);
        addImage(path, result);
        if (progress)
            progress(result);
    }
    return result;
}

void ImportRun::addImage(const QString& path, ImportResult& result)
{
    if (!isImageFile(path)) {
        result.errorFiles << path;
        return;
    }
    // Gone since the test, or not a plain file: nothing to show, nothing to say.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return;
    if (isPNGFileName(path) && !PNGNormalizer::isGoodPNGFile(path) && isCgbiFile(path) && !repairIfNeeded(path, result))
        return;
    std::shared_ptr<Photo> photo = Photo::photoAtPath(path);
    result.totalSize += photo->size();
    result.photos << std::move(photo);
}

bool ImportRun::repairIfNeeded(const QString& path, ImportResult& result)
{
    if (!LibraryPreferences::fixPNGImages(m_store) && !(askToFix && askToFix(path))) {
        result.errorFiles << path;
        return false;
    }
    try {
        QString error;
        if (!PNGNormalizer::fixPNGFileAtPath(path, &error, true)) {
            qCWarning(lcLibrary, "ERROR: Failed to fix png file - %s (%s)", qPrintable(path), qPrintable(error));
            result.errorFiles << path;
            return false;
        }
    } catch (const std::exception& e) {
        // The decoder still reads the file as it is.
        qCWarning(lcLibrary, "ERROR: fix png file failed: %s", e.what());
    }
    return true;
}

} // namespace qrv
