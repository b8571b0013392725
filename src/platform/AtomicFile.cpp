#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Creates a new temporary file beside `target` (in the folder the path names,
// not the one a link there points into), with the permissions a new file
// gets from the umask. Returns the descriptor and its name.
int createTemporary(const QFileInfo& target, QByteArray* name)
{
    // Hidden, and named after the target so that a leftover is recognised.
    const QString stem = target.fileName().size() > 200 ? QStringLiteral("qrv") : target.fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + stem + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate64(), 36));
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Moves `from` to `to` only when nothing is at `to`. errno EEXIST when the
// name is taken.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    // File systems without the flag: a hard link is made only on a free name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    // Nor hard links (FAT, some network shares): hold the name with an empty
    // file of our own, then replace it.
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    const int saved = errno;
    ::unlink(to.constData());
    errno = saved;
    return false;
}

bool writeClaimed(const QString& path, const QByteArray& bytes, QString* error, FileClaim& claim)
{
    auto fail = [error](int code) {
        if (error)
            *error = systemError(code);
        return false;
    };
    QByteArray temp;
    const int fd = createTemporary(QFileInfo(path), &temp);
    if (fd < 0)
        return fail(errno);

    // A replaced regular file keeps its permissions.
    bool ok = true;
    struct stat existing;
    if (claim.mode == FileClaim::Mode::Replace && ::lstat(QFile::encodeName(path).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(code);
    }

    QString name = path;
    for (;;) {
        const QByteArray to = QFile::encodeName(name);
        if (claim.mode == FileClaim::Mode::Replace ? ::rename(temp.constData(), to.constData()) == 0
                                                   : renameNoReplace(temp, to)) {
            claim.claimedPath = name;
            return true;
        }
        code = errno;
        if (claim.mode == FileClaim::Mode::Exclusive && code == EEXIST && claim.nextName) {
            name = claim.nextName();
            if (!name.isEmpty())
                continue;
        }
        ::unlink(temp.constData());
        return fail(code);
    }
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, FileClaim* claim)
{
    if (claim)
        return writeClaimed(path, bytes, error, *claim);
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    QString reason;
    // A full disk first shows as a short write without an error; only the
    // next write fails with the system's reason (ENOSPC, EDQUOT, EFBIG).
    for (qint64 done = 0; ok && done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            reason = file.errorString(); // the system's words, before the cancel replaces them
            file.cancelWriting();        // the temporary file is removed, the target kept
        }
        done += n;
    }
    if (ok)
        ok = file.commit();
    if (!ok && error)
        *error = reason.isEmpty() ? file.errorString() : reason;
    return ok;
}

} // namespace qrv
