#include "library/ImportWalk.h"

#include <QDir>
#include <QFileInfo>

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

    // Imports one path found `depth` levels below a chosen path.
    void importPath(const QString& path, int depth)
    {
        if (stopped)
            return;
        const QFileInfo info(path);
        if (!(info.isDir() && !info.isSymLink())) {
            addFile(path);
            return;
        }
        const QDir dir(path);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Name | QDir::LocaleAware);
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
