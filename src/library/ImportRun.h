// ImportRun: what one import does on its worker thread. The chosen files and
// folders are walked to the chosen depth (ImportWalk), every path reached is
// tested (isImageFile), iPhone-compressed PNG files are repaired (with the
// user's leave, asked through a callback), and the images become Photo items
// in walk order. Paths that are not images, CgBI files the user skipped,
// repairs that failed and folders that could not be listed are gathered as
// error files.
//
// Paths are made absolute and clean. A path already in the library is
// skipped, and a path reached twice in one run (named twice, or inside a
// chosen folder and chosen itself) is added once.
//
// Threading: a run belongs to the thread that calls run(); the callbacks are
// called on that thread. The preferences store is safe to read from it.
#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

namespace qrv {

class Photo;
class PreferencesStore;

struct ImportResult {
    QList<std::shared_ptr<Photo>> photos; // in walk order
    QStringList errorFiles;               // folders that could not be listed, then files in walk order
    quint64 totalSize = 0;                // of the photos
};

class ImportRun {
public:
    // Reads "searchSubFolders", "recursiveLevel" and, for each damaged PNG
    // file, "fixPNGImages" from `store`.
    ImportRun(const PreferencesStore& store, QSet<QString> alreadyPresent);

    // Asked for each CgBI PNG file while "fixPNGImages" is off; blocks until
    // the user answers: true repairs the file, false skips it. Unset: skip.
    std::function<bool(const QString& path)> askToFix;
    // Polled between files; true ends the run early with what it has.
    std::function<bool()> cancelled;
    // Called after each path reached has been dealt with, with the result so
    // far (photos in walk order, only ever appended to), so that the caller
    // can hand the photos on while the run goes on.
    std::function<void(const ImportResult& soFar)> progress;

    ImportResult run(const QStringList& paths);

private:
    void addImage(const QString& path, ImportResult& result);
    // False when the file must not be imported (already in error files).
    bool repairIfNeeded(const QString& path, ImportResult& result);

    const PreferencesStore& m_store;
    QSet<QString> m_alreadyPresent;
};

} // namespace qrv
