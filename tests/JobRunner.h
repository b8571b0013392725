// Runs real conversion jobs for rendering tests: one source image through the
// Converter with a given action list, output as PNG at 100 %, read back.
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "ScriptedAlertController.h"
#include "convert/Converter.h"
#include "convert/Settings.h"

namespace qrvtest {

// Each runner owns a scratch folder, a preferences store kept in memory, settings built on that
// store and a scripted alert controller. The controller is installed process-wide, so a second
// live runner replaces the first one's controller, and destroying either runner clears it.
class JobRunner {
public:
    // Members start in declaration order: dir, then store, then settings and alerts, which both
    // take the store. The body can therefore use dir's path and settings straight away.
    JobRunner()
        : store(std::make_shared<qrv::MemoryPreferencesStore>()), settings(std::make_unique<qrv::Settings>(store)),
          alerts(std::make_shared<ScriptedAlertController>(store.get()))
    {
        settings->setOutputPath(dir.filePath(QStringLiteral("out")));
        QDir().mkpath(settings->outputPath());
        // Method 1 is the percentage method; together with 100 % on both axes the output keeps the
        // source's pixel size, so tests can compare pixels one for one.
        settings->setResizeMethod(1);
        settings->setPercentWidth(100);
        settings->setPercentHeight(100);
        settings->setImageType(2); // PNG: exact pixels
        // The prompts of every conversion run by this runner go to alerts from here on.
        qrv::AlertController::setController(alerts);
    }
    ~JobRunner() { qrv::AlertController::setController(nullptr); }

    // Writes `image` as a PNG source and converts it; the status of the file.
    int convert(const QImage& image, const QList<std::shared_ptr<qrv::Action>>& actions,
                const QString& name = QStringLiteral("src"))
    {
        const QString src = dir.filePath(name + QStringLiteral(".png"));
        image.save(src, "png");
        return convertFile(src, actions);
    }

    int convertFile(const QString& src, const QList<std::shared_ptr<qrv::Action>>& actions)
    {
        // A new Converter is built for each call over the shared settings, so actions and files
        // never carry over from one run to the next.
        qrv::Converter converter(*settings);
        converter.actions() = actions;
        converter.addFile(src);
        // Each run replaces the previous output.
        alerts->answer(qrv::AlertController::kDefaultReturn);
        // -1 here means the job could not be prepared; it is also what a run that never reports a
        // file status returns.
        if (!converter.PrepareConvertInWindow())
            return -1;
        int status = -1;
        // Runs on every status change, so the last report wins: status and lastOutput describe the
        // final state of the single file.
        QObject::connect(&converter, &qrv::Converter::currentFileStatusChanged, [&] {
            status = converter.currentFileStatus().value(QStringLiteral("status")).toInt();
            lastOutput = converter.currentFileStatus().value(QStringLiteral("output")).toString();
        });
        QEventLoop loop;
        // The job is over once op() is no longer valid, and only then does the loop quit.
        QObject::connect(&converter, &qrv::Converter::opChanged, &loop, [&] {
            if (!converter.op().isValid())
                loop.quit();
        });
        // A cap of 300000 ms (five minutes) lets a job that hangs return whatever status it last
        // reported.
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        // Started only after both connections exist, so no early signal is missed.
        converter.BeginConvertInWindow();
        loop.exec();
        return status;
    }

    // An empty or missing lastOutput gives a null image. ARGB32 makes comparisons independent of
    // the format the PNG was read in.
    QImage output() const { return QImage(lastOutput).convertToFormat(QImage::Format_ARGB32); }

    QTemporaryDir dir;
    std::shared_ptr<qrv::MemoryPreferencesStore> store;
    std::unique_ptr<qrv::Settings> settings;
    std::shared_ptr<ScriptedAlertController> alerts;
    QString lastOutput;
};

} // namespace qrvtest
