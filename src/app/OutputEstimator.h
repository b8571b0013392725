// What one photo will become with the output page's choices: its pixel size
// and its file size, measured by converting it for real (the job's own
// conversion step, with the size, decorations, format, quality and TIFF
// options of the moment) into a scratch file that is then removed.
//
// This measures one photo only; naming and the plan of a whole job belong to
// the engine's dry run, which the page can show beside this when it exists.
//
// Threading: lives on the main thread; the conversion runs on the
// estimator's own worker with copies of the actions and settings taken when
// the request is made. The newest request wins; results arrive as the
// `estimated` signal on the main thread. Destroying the estimator waits for a
// conversion in progress to end.
#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/Action.h"
#include "convert/FileConversion.h"

namespace qrv {
class Settings;
}

namespace qrv::app {

struct OutputEstimate {
    QString source;
    QSize pixelSize; // empty when the photo could not be converted
    qint64 bytes = 0;
    QString format; // the extension, "jpg", "tif"...
};

class OutputEstimator : public QObject {
    Q_OBJECT
public:
    explicit OutputEstimator(QObject* parent = nullptr);
    ~OutputEstimator() override;

    // Measures `source` with the settings and actions as they are now
    // (at the photo's own size when the job keeps it).
    int request(const QString& source, const Settings& settings, const QList<std::shared_ptr<Action>>& actions,
                bool keepSourceSize = false);
    int latestRequest() const { return m_latest; }

    // The measuring itself, on the calling thread.
    static OutputEstimate estimate(const QString& source, const ConversionParameters& params,
                                   const QList<std::shared_ptr<AddOn>>& addons, const QString& scratchFile);
    // The parameters the job would use for a file now.
    static ConversionParameters parametersFrom(const Settings& settings);

signals:
    void estimated(const qrv::app::OutputEstimate& estimate);

private:
    struct Request {
        int number = 0;
        QString source;
        QString extension;
        ConversionParameters params;
        QList<std::shared_ptr<AddOn>> addons;
    };
    void workerLoop();
    Q_INVOKABLE void deliver();

    QTemporaryDir m_scratch;
    int m_latest = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    std::optional<std::pair<int, OutputEstimate>> m_result;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace qrv::app

Q_DECLARE_METATYPE(qrv::app::OutputEstimate)
