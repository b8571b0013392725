#include "library/ImportWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "imaging/FileTypes.h"

namespace qrv {

namespace {

struct Walker {
    const ImportWalkOptions& options;
    QStringList result;
    bool stopped = false;

    void addFile(const QString& path)
    {
        if (options.alreadyPresent.contains(path))
            return;
        if (options.visit && !options.visit(path)) {
            stopped = true;
            return;
        }
        result << path;
    }

    // QDir lists an unreadable folder as an empty one; ask the system first
    // so the walk can say why a folder gave nothing.
    bool canList(const QString& path)
    {
        DIR* d = ::opendir(QFile::encodeName(path).constData());
        if (d) {
            ::closedir(d);
            return true;
        }
        if (options.unreadable)
            options.unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    // Imports one path found `depth` levels below a chosen path.
    void importPath(const QString& path, int depth)
    {
        if (stopped)
            return;
        const QFileInfo info(path);
        // A chosen link to a folder is the folder the user meant; links met
        // below are not followed.
        if (!info.isDir() || (info.isSymLink() && depth > 0)) {
            addFile(path);
            return;
        }
        if (!canList(path))
            return;
        const QDir dir(path);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::LocaleAware);
        for (const QFileInfo& entry : entries) {
            if (stopped)
                return;
            const QString entryPath = entry.filePath();
            const bool realFolder = entry.isDir() && !entry.isSymLink();
            if (realFolder && options.searchSubFolders && options.levelLimit > 0) {
                if (depth >= options.levelLimit)
                    continue;
                importPath(entryPath, depth + 1);
            } else {
                addFile(entryPath);
            }
        }
    }
};

} // namespace

bool hasImageFileName(const QString& path)
{
    const QString key = fileTypeKey(path);
    if (key == QLatin1String("iTunesArtwork"))
        return true;
    static const QSet<QString> types = [] {
        QSet<QString> lower;
        for (const QString& t : imageUnfilteredFileTypes())
            lower.insert(t.toLower());
        return lower;
    }();
    return types.contains(key.toLower());
}

QStringList walkImportPaths(const QStringList& paths, const ImportWalkOptions& options)
{
    Walker walker{options, {}};
    for (const QString& path : paths) {
        walker.importPath(path, 0);
        if (walker.stopped)
            break;
    }
    return walker.result;
}

} // namespace qrv
