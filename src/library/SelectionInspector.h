// SelectionInspector: what the information panel shows for the selection —
// the metadata outline and the histogram of the first selected file, read
// (decoded) on a thread of the inspector's own so the browser never waits.
// Only the newest request counts: a result for a file that is no longer the
// one asked for is dropped. With nothing selected an empty result is given
// at once (the histogram view then clears).
//
// Threading: a main-thread object; inspected() is emitted there. Destroying
// it waits for the file being read, and drops the rest.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/Histogram.h"
#include "library/MetaInfoObject.h"

namespace qrv {

struct SelectionInfo {
    QString path;                            // empty: nothing is selected
    std::vector<MetaInfoObject> exifEntries; // the outline's groups
    std::optional<Histogram> histogram;      // none: nothing selected, or none could be computed
};

class SelectionInspector : public QObject {
    Q_OBJECT

public:
    explicit SelectionInspector(QObject* parent = nullptr);
    ~SelectionInspector() override;

    // The first selected file; an empty path when nothing is selected.
    void inspect(const QString& path);
    // The path of the newest request.
    QString currentPath() const { return m_current; }

signals:
    void inspected(const qrv::SelectionInfo& info);

private:
    void work();
    Q_INVOKABLE void deliver();

    QString m_current; // main thread

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_request;      // the next file to read
    std::optional<SelectionInfo> m_result; // the last file read, not yet delivered
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::SelectionInfo)
