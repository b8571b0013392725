#include "platform/AtomicFile.h"

#include <QSaveFile>

namespace qrv {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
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
