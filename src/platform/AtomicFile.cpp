#include "platform/AtomicFile.h"

#include <QSaveFile>

namespace qrv {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && file.write(bytes) != bytes.size()) {
        ok = false;
        file.cancelWriting(); // the temporary file is removed, the target kept
    }
    if (ok)
        ok = file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace qrv
