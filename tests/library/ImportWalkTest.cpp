// The folder walk of imports: depth, order, links and files already present.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "library/ImportWalk.h"

using namespace qrv;

namespace {

// Builds the tree described below in a temporary folder. The files are left empty, since the
// expected lists include entries such as loop that are not images at all.
class ImportWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // root/ b.jpg a.jpg .hidden.jpg  sub/ c.jpg  sub/deeper/ d.jpg  sub/deeper/deepest/ e.jpg  loop -> root
        for (const char* f :
             {"b.jpg", "a.jpg", ".hidden.jpg", "sub/c.jpg", "sub/deeper/d.jpg", "sub/deeper/deepest/e.jpg"}) {
            const QString path = root(QLatin1String(f));
            // Nested files need their folders first, and mkpath creates every missing level.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            // Opening for writing creates the empty file, and the QFile closes it when it goes out
            // of scope.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The link points back at the root, so a walk that followed it would enter the same tree
        // again.
        ASSERT_TRUE(QFile::link(dir.path(), root(QStringLiteral("loop"))));
    }
    QString root(const QString& rel) const { return dir.filePath(rel); }
    // Makes walk results relative to the temporary root, so the expectations do not depend on
    // where QTemporaryDir was placed.
    QStringList names(const QStringList& paths) const
    {
        QStringList out;
        for (const QString& p : paths)
            out << QDir(dir.path()).relativeFilePath(p);
        return out;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImportWalk, DepthLimitsTheSearch)
{
    const struct {
        bool sub;
        int limit;
        QStringList expected;
    } cases[] = {
        {false, 5, {".hidden.jpg", "a.jpg", "b.jpg", "loop", "sub"}},
        {true, 0, {".hidden.jpg", "a.jpg", "b.jpg", "loop", "sub"}},
        {true, 1, {".hidden.jpg", "a.jpg", "b.jpg", "loop", "sub/c.jpg"}},
        {true, 2, {".hidden.jpg", "a.jpg", "b.jpg", "loop", "sub/c.jpg", "sub/deeper/d.jpg"}},
        {true,
         9,
         {".hidden.jpg", "a.jpg", "b.jpg", "loop", "sub/c.jpg", "sub/deeper/d.jpg", "sub/deeper/deepest/e.jpg"}},
    };
    for (const auto& c : cases) {
        ImportWalkOptions options;
        options.searchSubFolders = c.sub;
        options.levelLimit = c.limit;
        // The link back to the root is listed as an entry, never followed.
        EXPECT_EQ(names(walkImportPaths({dir.path()}, options)), c.expected) << c.limit;
    }
}

// The limit counts from each chosen folder. So sub at limit 1 reaches sub/deeper/d.jpg, even
// though the file a.jpg was chosen first.
TEST_F(ImportWalk, DepthIsCountedPerChosenFolder)
{
    ImportWalkOptions options;
    options.searchSubFolders = true;
    options.levelLimit = 1;
    // Two chosen paths: a single file first must not change how deep the folder is searched.
    const QStringList got =
        names(walkImportPaths({root(QStringLiteral("a.jpg")), root(QStringLiteral("sub"))}, options));
    EXPECT_EQ(got,
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("sub/c.jpg"), QStringLiteral("sub/deeper/d.jpg")}));
}

// alreadyPresent only filters out paths that are already known. A new path named twice in one
// request comes back twice.
TEST_F(ImportWalk, FilesAlreadyPresentAreSkippedButRepeatsInOneRunAreNot)
{
    ImportWalkOptions options;
    options.alreadyPresent = {root(QStringLiteral("a.jpg"))};
    const QStringList got = names(walkImportPaths(
        {root(QStringLiteral("a.jpg")), root(QStringLiteral("b.jpg")), root(QStringLiteral("b.jpg"))}, options));
    EXPECT_EQ(got, (QStringList{QStringLiteral("b.jpg"), QStringLiteral("b.jpg")}));
}

// A link chosen directly is walked, and the results keep the link's own path rather than the
// target's.
TEST_F(ImportWalk, AChosenLinkToAFolderIsWalkedLikeTheFolder)
{
    const QString link = root(QStringLiteral("chosen-link"));
    ASSERT_TRUE(QFile::link(root(QStringLiteral("sub")), link));
    ImportWalkOptions options;
    options.searchSubFolders = true;
    options.levelLimit = 1;
    EXPECT_EQ(names(walkImportPaths({link}, options)),
              (QStringList{QStringLiteral("chosen-link/c.jpg"), QStringLiteral("chosen-link/deeper/d.jpg")}));
}

// Removing read and execute permission from sub/deeper makes listing it fail. The unreadable
// callback receives the folder and the system's reason, and the walk keeps what it could list.
TEST_F(ImportWalk, FoldersThatCannotBeListedAreReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder (covered by the command-line test that runs as another user)";
    const QString locked = root(QStringLiteral("sub/deeper"));
    // With only WriteOwner left, the owner can neither list the folder nor enter it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    ImportWalkOptions options;
    options.searchSubFolders = true;
    options.levelLimit = 5;
    QStringList reported;
    options.unreadable = [&](const QString& folder, const QString& reason) {
        reported << QDir(dir.path()).relativeFilePath(folder) + QStringLiteral(": ") + reason;
    };
    const QStringList got = names(walkImportPaths({root(QStringLiteral("sub"))}, options));
    // Permissions are restored before the checks, so QTemporaryDir can still delete the tree when
    // an expectation fails.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(got, QStringList{QStringLiteral("sub/c.jpg")});
    EXPECT_EQ(reported, QStringList{QStringLiteral("sub/deeper: Permission denied")});
}

// hasImageFileName judges only the name. The final extension counts in any letter case, a leading
// dot does not hide a file, and the exact name iTunesArtwork counts as an image even with no
// extension.
TEST(ImportNames, ImageExtensionsMatchInAnyLetterCase)
{
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"/p/a.jpg", true},      {"/p/A.Png", true},       {"/p/b.jPeG", true},  {"/p/c.TIFF", true},
        {"/p/d.Dng", true},      {"/p/notes.TXT", false},  {"/p/README", false}, {"/p/iTunesArtwork", true},
        {"/p/x.png.txt", false}, {"/p/.Hidden.GIF", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasImageFileName(QLatin1String(c.path)), c.image) << c.path;
}
