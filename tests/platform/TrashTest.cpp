// Moving files to the trash in a home folder of the test's own, with the
// working folder set to a scratch folder so that anything left there shows.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Trash.h"

using namespace qrv;

namespace {

// Runs the test inside `folder` and goes back afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~WorkingFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

TEST(Trash, MovesIntoTheHomeTrashMakingItWhenMissing)
{
    const qrvtest::PrivateHome home;
    QTemporaryDir work;
    const WorkingFolder cwd(work.path());
    ASSERT_FALSE(QFileInfo::exists(homeTrashPath())); // not even its data folder exists yet
    QTemporaryDir photos(home.path() + QStringLiteral("/photos-XXXXXX"));
    const QString path = photos.filePath(QStringLiteral("a b.png"));
    writeFile(path, "pixels");

    QString inTrash;
    ASSERT_TRUE(moveToTrash(path, &inTrash));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(inTrash, homeTrashPath() + QStringLiteral("/files/a b.png"));
    EXPECT_TRUE(QFileInfo::exists(inTrash));
    EXPECT_TRUE(QFileInfo::exists(homeTrashPath() + QStringLiteral("/info/a b.png.trashinfo")));
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}

TEST(Trash, AHomeTrashThatCannotBeMadeLeavesTheFileInPlace)
{
    const qrvtest::PrivateHome home;
    QTemporaryDir work;
    const WorkingFolder cwd(work.path());
    // A plain file where the trash folder should be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(homeTrashPath()).path()));
    writeFile(homeTrashPath(), "not a folder");
    QTemporaryDir photos(home.path() + QStringLiteral("/photos-XXXXXX"));
    const QString path = photos.filePath(QStringLiteral("kept.png"));
    writeFile(path, "pixels");

    QString inTrash;
    EXPECT_FALSE(moveToTrash(path, &inTrash));
    EXPECT_TRUE(inTrash.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
    // Nothing went into the working folder on the way.
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << QDir(work.path()).entryList().join(QLatin1Char(' ')).toStdString();
}
