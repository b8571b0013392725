/*
 * Locates the user's watermark and frame folders, creating them on demand. It also keeps a
 * process-wide list of reader callbacks, keyed by folder kind and file extension. prepare() walks
 * both folders and passes each file whose suffix matches to every reader registered for that
 * folder, so readers must be registered before it is called.
 */
#include "platform/DefinitionFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

#include "platform/AlertController.h"
#include "platform/Logging.h"

namespace qrv {

namespace {

const QString kWatermarksFolder = QStringLiteral("watermarks");
const QString kFramesFolder = QStringLiteral("frames");

struct RegisteredReader {
    int id;
    QString folder; // "watermarks" or "frames"
    QString extension;
    DefinitionFolders::DefinitionReader read;
};

QList<RegisteredReader>& readers()
{
    // Function-local static list shared by every registration, removal and prepare() call.
    static QList<RegisteredReader> list;
    return list;
}

QString ensureFolder(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    if (QDir().mkpath(path))
        return path;
    // The failure is reported to the user through the alert controller, so one must already be
    // set; the caller gets an empty path.
    AlertController::controller().MsgBox(QStringLiteral("Error to create '%1'.").arg(path));
    return QString();
}

} // namespace

QString DefinitionFolders::AppSupportDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty writable location stays empty here; MyAppSupportDirectory still appends its folder
    // name to it.
    return dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString DefinitionFolders::MyAppSupportDirectory()
{
    return AppSupportDirectory() + QStringLiteral("/QRVImageConverter");
}

QString DefinitionFolders::WatermarksDirectory()
{
    return ensureFolder(MyAppSupportDirectory() + QLatin1Char('/') + kWatermarksFolder);
}

QString DefinitionFolders::FramesDirectory()
{
    return ensureFolder(MyAppSupportDirectory() + QLatin1Char('/') + kFramesFolder);
}

int DefinitionFolders::registerDefinitionReader(const QString& folder, const QString& extension,
                                                DefinitionReader reader)
{
    // Ids start at 1 and grow with each registration and are never reused; removing an unknown id
    // changes nothing.
    static int nextId = 0;
    readers().append({++nextId, folder, extension, std::move(reader)});
    return nextId;
}

void DefinitionFolders::removeDefinitionReader(int id)
{
    readers().removeIf([id](const RegisteredReader& r) { return r.id == id; });
}

void DefinitionFolders::prepare()
{
    // Building this array calls both folder getters, so both folders are created, or their failure
    // shown, before any file is read.
    const std::pair<QString, QString> folders[] = {{kWatermarksFolder, WatermarksDirectory()},
                                                   {kFramesFolder, FramesDirectory()}};
    for (const auto& [kind, folder] : folders) {
        if (folder.isEmpty())
            continue; // the user has been told it could not be made
        const QDir dir(folder);
        if (!dir.exists()) {
            qCWarning(lcPlatform, "Cannot list %s", qPrintable(folder));
            continue;
        }
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // A copy: a reader may register or remove readers while it runs.
        const QList<RegisteredReader> registered = readers();
        for (const RegisteredReader& r : registered) {
            if (r.folder != kind)
                continue;
            for (const QString& name : entries) {
                // suffix() is the text after the last dot and is compared case-sensitively:
                // "a.b.xml" matches "xml", "a.XML" does not.
                if (QFileInfo(name).suffix() == r.extension)
                    r.read(dir.filePath(name));
            }
        }
    }
}

void DefinitionFolders::cleanup()
{
    // Nothing is cached beyond the available lists, which their owners release.
}

} // namespace qrv
