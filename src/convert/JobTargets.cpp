/*
 * Tracks, for one conversion job, which inputs must never be written over and which output names
 * are already promised. Inputs are stored as (device, inode) pairs taken from stat() once, at
 * construction. Promised names are stored as keys made of the resolved parent folder plus the file
 * name. claim() looks up a target's state and then reserves the target, reserves a numbered name,
 * or reserves nothing. reserveNumbered() and the callable from nextNameAfter() go on with the
 * numbered search later, under the same lock.
 */
#include "convert/JobTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "convert/StringHelpers.h"

namespace qrv {

namespace {
// stat() follows links, so a link to an input yields the input's own pair. A path that cannot be
// stat'd returns false and leaves *id untouched.
bool identity(const QString& path, std::pair<quint64, quint64>* id)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}
} // namespace

JobTargets::JobTargets(const QStringList& sources)
{
    for (const QString& s : sources) {
        std::pair<quint64, quint64> id;
        // An input that stat() fails on is left out of m_sources, so later it reads as Exists
        // rather than Source.
        if (identity(s, &id))
            m_sources.insert(id);
    }
}

QString JobTargets::key(const QString& path)
{
    // One name however the folder was reached (a linked folder, "..").
    const QFileInfo info(path);
    // canonicalFilePath() is empty when the folder does not exist. In that case only "." and ".."
    // are folded, e.g. "/a/b/../new/x.jpg" becomes "/a/new/x.jpg". Only the folder is resolved;
    // the file name is kept as given.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') + info.fileName();
}

bool JobTargets::isSource(const QString& path) const
{
    std::pair<quint64, quint64> id;
    return identity(path, &id) && m_sources.contains(id);
}

bool JobTargets::takenLocked(const QString& path) const
{
    // The caller must already hold m_mutex. This takes no lock of its own, so reserveNumbered()
    // can call it while holding the lock.
    return m_reserved.contains(key(path)) || itemExistsAtPath(path);
}

JobTargets::State JobTargets::state(const QString& target) const
{
    std::lock_guard lock(m_mutex);
    // Promises are checked before the disk, so a name this job promised still reads TakenByJob
    // after its file is written.
    if (m_reserved.contains(key(target)))
        return State::TakenByJob;
    if (!itemExistsAtPath(target))
        return State::Free;
    return isSource(target) ? State::Source : State::Exists;
}

void JobTargets::reserve(const QString& target)
{
    std::lock_guard lock(m_mutex);
    m_reserved.insert(key(target));
}

JobTargets::Claim JobTargets::claim(const QString& target, const std::function<int(bool isSource)>& decide)
{
    Claim claim;
    claim.state = state(target);
    claim.output = target;
    switch (claim.state) {
    case State::Free:
        reserve(target);
        break;
    case State::TakenByJob:
        claim.action = Claim::Action::KeepBoth;
        claim.output = reserveNumbered(target, &claim.number);
        break;
    case State::Exists:
    case State::Source: {
        const bool isSource = claim.state == State::Source;
        const int decision = decide(isSource);
        // With answer 1 on a source, or any answer other than 2, 1 or a negative one, the file
        // falls through to Skip. On a negative answer nothing is reserved and output stays the
        // target.
        if (decision == 2) {
            claim.action = Claim::Action::KeepBoth;
            claim.output = reserveNumbered(target, &claim.number);
        } else if (decision == 1 && !isSource) {
            claim.action = Claim::Action::Replace;
            reserve(target);
        } else if (decision < 0) {
            claim.action = Claim::Action::Ask;
        } else {
            claim.action = Claim::Action::Skip;
        }
        break;
    }
    }
    return claim;
}

QString JobTargets::reserveNumbered(const QString& target, quint32* n)
{
    std::lock_guard lock(m_mutex);
    // The search starts past *n, so with *n 0 it tries 1 first. If 1 and 2 are taken, 3 is
    // promised and *n becomes 3. The loop runs until a free name turns up.
    for (quint32 i = *n + 1;; ++i) {
        const QString candidate = numberedFilePath(target, i);
        if (!takenLocked(candidate)) {
            m_reserved.insert(key(candidate));
            *n = i;
            return candidate;
        }
    }
}

std::function<QString()> JobTargets::nextNameAfter(const QString& target, quint32 number)
{
    // The lambda captures this, so the object must outlive the callable. number is the lambda's
    // own copy and each call advances it, so successive calls return ever higher numbers.
    return [this, target, number]() mutable { return reserveNumbered(target, &number); };
}

} // namespace qrv
