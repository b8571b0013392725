// JobTargets: what one conversion job may write. It knows the job's inputs by
// identity (device and inode, links resolved) so that no output ever replaces
// a source, and the names the job has promised to its files, so that a later
// file never takes the name of an earlier one, even before that one is on
// disk. Keep Both names are found here and handed out once. What becomes of
// each file's target (claim()) is decided here too, for the job and for its
// dry run alike.
//
// Threading: the job's coordinator asks in file order; workers ask for the
// next numbered name when another program took theirs meanwhile. All calls
// are serialised by one lock.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <utility>

namespace qrv {

class JobTargets {
public:
    explicit JobTargets(const QStringList& sources);

    enum class State {
        Free,       // nothing there, not promised
        Exists,     // something of the user's is there
        Source,     // it is one of the job's inputs (never written)
        TakenByJob, // an earlier file of this job has it
    };
    State state(const QString& target) const;

    // Promises `target` to a file of this job.
    void reserve(const QString& target);

    // What becomes of the target of the next file, in file order.
    struct Claim {
        enum class Action {
            Write,    // a free name: written there
            Replace,  // the user's file there is replaced
            KeepBoth, // written under the next free numbered name
            Skip,     // not converted (a source is never replaced: Replace skips it too)
            Ask,      // left open: the user is asked when the job gets there
        };
        State state = State::Free; // of the target when it was looked at
        Action action = Action::Write;
        QString output;     // where the file goes; the target itself when skipped or asked
        quint32 number = 0; // of the Keep Both name
    };
    // Decides for `target` and promises the name the file will get. A file
    // whose name an earlier file of the job has keeps both, unasked; for one
    // that exists, `decide(isSource)` answers: 0 skip, 1 replace, 2 keep both,
    // or -1 to leave the answer open (nothing is promised then).
    Claim claim(const QString& target, const std::function<int(bool isSource)>& decide);

    // The Keep Both name: the first "name (n).ext" after number `*n` that is
    // neither on disk nor promised; it is promised, and `*n` becomes its
    // number. Thread-safe, for the claim of a worker too.
    QString reserveNumbered(const QString& target, quint32* n);

    // A claim's next name after `target` was found taken at write time.
    std::function<QString()> nextNameAfter(const QString& target, quint32 number);

private:
    static QString key(const QString& path);
    bool isSource(const QString& path) const;
    bool takenLocked(const QString& path) const;

    mutable std::mutex m_mutex;
    QSet<std::pair<quint64, quint64>> m_sources; // (device, inode)
    QSet<QString> m_reserved;                    // keys of promised names
};

} // namespace qrv
