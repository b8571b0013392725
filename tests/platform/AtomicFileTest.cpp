// Whole-or-nothing writes and how a new file takes its name: replacing the
// item at the path (a link itself, never its target), or only a free name,
// moving on to the next one offered.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/AtomicFile.h"

using namespace qrv;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void put(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Everything in the folder, hidden files too: no temporary file stays.
    QStringList entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static mode_t modeOf(const QString& p)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AtomicFileTest, ReplaceReplacesALinkNotItsTarget)
{
    const QString target = path(QStringLiteral("target.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    put(target, "kept");
    ASSERT_TRUE(QFile::link(target, link));
    FileClaim claim;
    ASSERT_TRUE(writeFileAtomically(link, "new", nullptr, &claim));
    EXPECT_EQ(claim.claimedPath, link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(link), QByteArray("new"));
    EXPECT_EQ(read(target), QByteArray("kept"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("link.txt"), QStringLiteral("target.txt")}));
}

TEST_F(AtomicFileTest, ReplaceKeepsThePermissionsOfTheReplacedFile)
{
    const QString p = path(QStringLiteral("a.jpg"));
    put(p, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    FileClaim claim;
    ASSERT_TRUE(writeFileAtomically(p, "new", nullptr, &claim));
    EXPECT_EQ(read(p), QByteArray("new"));
    EXPECT_EQ(modeOf(p), mode_t(0640));

    // A new file gets the permissions the umask gives (not a temporary file's 0600).
    const mode_t mask = ::umask(022);
    FileClaim fresh;
    ASSERT_TRUE(writeFileAtomically(path(QStringLiteral("b.jpg")), "b", nullptr, &fresh));
    ::umask(mask);
    EXPECT_EQ(modeOf(path(QStringLiteral("b.jpg"))), mode_t(0644));
}

TEST_F(AtomicFileTest, ExclusiveTakesOnlyAFreeName)
{
    put(path(QStringLiteral("a.jpg")), "first");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("a (1).jpg")))); // dangling: taken too

    // Without a next name it gives up, and the existing file is untouched.
    FileClaim alone;
    alone.mode = FileClaim::Mode::Exclusive;
    QString error;
    EXPECT_FALSE(writeFileAtomically(path(QStringLiteral("a.jpg")), "second", &error, &alone));
    EXPECT_EQ(error, QString::fromLocal8Bit(strerror(EEXIST)));
    EXPECT_EQ(read(path(QStringLiteral("a.jpg"))), QByteArray("first"));
    EXPECT_TRUE(alone.claimedPath.isEmpty());

    // With next names it moves on until one is free.
    FileClaim claim;
    claim.mode = FileClaim::Mode::Exclusive;
    QStringList offered;
    int n = 0;
    claim.nextName = [&] {
        offered << path(QStringLiteral("a (%1).jpg").arg(++n));
        return offered.last();
    };
    ASSERT_TRUE(writeFileAtomically(path(QStringLiteral("a.jpg")), "second", nullptr, &claim));
    EXPECT_EQ(claim.claimedPath, path(QStringLiteral("a (2).jpg")));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(read(path(QStringLiteral("a (2).jpg"))), QByteArray("second"));
    EXPECT_EQ(read(path(QStringLiteral("a.jpg"))), QByteArray("first"));
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("a (1).jpg"), QStringLiteral("a (2).jpg"), QStringLiteral("a.jpg")}));
}

TEST_F(AtomicFileTest, AFailedWriteSaysWhyAndLeavesNothing)
{
    FileClaim claim;
    QString error;
    EXPECT_FALSE(writeFileAtomically(path(QStringLiteral("missing/a.jpg")), "x", &error, &claim));
    EXPECT_EQ(error, QString::fromLocal8Bit(strerror(ENOENT)));
    // Onto a folder: the folder stays.
    QDir().mkpath(path(QStringLiteral("folder.jpg")));
    EXPECT_FALSE(writeFileAtomically(path(QStringLiteral("folder.jpg")), "x", &error, &claim));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.jpg"))).isDir());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("folder.jpg")});
}
