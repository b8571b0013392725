// The fixture of the conversion-job tests: a converter over private settings
// and a scripted prompt, small sources made on the spot, and a log of what
// the job reports (the property changes in order, and the typed events).
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/Action.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "imaging/AddOn.h"

namespace qrvtest {

// An add-on that records its name when it draws (from whichever thread draws
// it) and may do something then, to act while a file is being converted.
class RecordingAddOn : public qrv::AddOn {
public:
    // `log` is borrowed, not owned: the list must outlive this add-on and every copy made of it.
    // `onDraw` may be empty.
    RecordingAddOn(QString name, QStringList* log, std::function<void(const QString& path)> onDraw = {})
        : m_name(std::move(name)), m_log(log), m_onDraw(std::move(onDraw))
    {
    }
    bool canDrawForegroud() const override { return true; }
    void drawInContext(QPainter&, const QRectF&, const QRectF&, const QString& path, bool) override
    {
        {
            // One function-local static mutex is shared by every instance and copy. Concurrent
            // draws into the same list are therefore serialised. `onDraw` runs after the lock is
            // released.
            static std::mutex mutex;
            std::lock_guard lock(mutex);
            *m_log << m_name;
        }
        if (m_onDraw)
            m_onDraw(path);
    }
    // Lets a test tell apart copies made from the same add-on in the log.
    void rename(const QString& name) { m_name = name; }

private:
    QString m_name;
    QStringList* m_log;
    std::function<void(const QString&)> m_onDraw;
};

// An action that hands out fixed add-ons. Its class name is always "PhotoFrame".
class FakeAction : public qrv::Action {
public:
    FakeAction(QString name, bool enabled, QList<std::shared_ptr<qrv::AddOn>> addons)
        : m_name(std::move(name)), m_enabled(enabled), m_addons(std::move(addons))
    {
    }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool e) override { m_enabled = e; }
    QString name() const override { return m_name; }
    QString className() const override { return QStringLiteral("PhotoFrame"); }
    QList<std::shared_ptr<qrv::AddOn>> array() const override { return m_addons; }
    // Each add-on is copied into a new RecordingAddOn that keeps its name, log pointer and
    // callback. Every add-on given to this action must therefore really be a RecordingAddOn,
    // because static_pointer_cast does not check the type.
    std::shared_ptr<qrv::Action> clone() const override
    {
        QList<std::shared_ptr<qrv::AddOn>> copies;
        for (const std::shared_ptr<qrv::AddOn>& a : m_addons)
            copies << std::make_shared<RecordingAddOn>(*std::static_pointer_cast<RecordingAddOn>(a));
        return std::make_shared<FakeAction>(m_name, m_enabled, copies);
    }

private:
    QString m_name;
    bool m_enabled;
    QList<std::shared_ptr<qrv::AddOn>> m_addons;
};

class JobFixture : public ::testing::Test {
protected:
    // The store comes first because both the settings and the alert controller take it. Answers
    // marked for all are thus kept in the same store the settings use. The converter is built only
    // after the settings are filled and the controller is installed. record() needs the converter
    // to exist.
    void SetUp() override
    {
        store = std::make_shared<qrv::MemoryPreferencesStore>();
        settings = std::make_unique<qrv::Settings>(store);
        settings->setOutputPath(dir.filePath(QStringLiteral("out")));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        settings->setImageType(0);
        settings->setWidth(64);
        settings->setHeight(64);
        alerts = std::make_shared<ScriptedAlertController>(store.get());
        qrv::AlertController::setController(alerts);
        converter = std::make_unique<qrv::Converter>(*settings);
        record();
    }
    // The converter is destroyed while the scripted controller is still installed. Only then is
    // the controller cleared.
    void TearDown() override
    {
        converter.reset();
        qrv::AlertController::setController(nullptr);
    }

    // A small PNG (whatever the name says) under src/.
    QString source(const QString& name, QSize size = QSize(40, 30))
    {
        const QString path = dir.filePath(QStringLiteral("src/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(size, QImage::Format_RGB32);
        // The hue comes from the name's hash, so files with different names usually differ in
        // their pixels.
        img.fill(QColor::fromHsv(int(qHash(name) % 360), 200, 200));
        EXPECT_TRUE(img.save(path, "png"));
        return path;
    }
    QStringList sources(int n, const QString& stem = QStringLiteral("img"))
    {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << source(QStringLiteral("%1%2.png").arg(stem).arg(i, 3, 10, QLatin1Char('0')));
        return list;
    }
    QString out(const QString& name) const { return dir.filePath(QStringLiteral("out/") + name); }
    // Only plain files in out/ are listed, sorted by name, so results compare in a fixed order.
    QStringList outputs() const { return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name); }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        // A missing file yields an empty array, so a comparison fails cleanly instead of aborting.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // Creates parent folders first. Succeeds only when every byte was written.
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // Each signal appends one line to `events` in arrival order, for example "status a.png 2" or
    // "count 3".
    void record()
    {
        using qrv::Converter;
        QObject::connect(converter.get(), &Converter::currentFileStatusChanged, [this] {
            const QVariantMap s = converter->currentFileStatus();
            events << QStringLiteral("status %1 %2")
                          .arg(QFileInfo(s.value(QStringLiteral("file")).toString()).fileName())
                          .arg(s.value(QStringLiteral("status")).toInt());
        });
        QObject::connect(converter.get(), &Converter::currentPhotoPathChanged, [this] {
            events << QStringLiteral("path ") + QFileInfo(converter->currentPhotoPath()).fileName();
        });
        QObject::connect(converter.get(), &Converter::currentProcessChanged,
                         [this] { events << QStringLiteral("count %1").arg(converter->currentProcess()); });
        QObject::connect(converter.get(), &Converter::opChanged, [this] {
            events << (converter->op().isValid() ? QStringLiteral("op set") : QStringLiteral("op none"));
        });
        QObject::connect(converter.get(), &Converter::fileEvent, [this](const qrv::FileEvent& e) { fileEvents << e; });
        // For the message "The item named 'a.jpg' already exists…" this appends "prompt a.jpg".
        alerts->onPrompt = [this](const qrv::AlertPrompt& p) {
            // The item's name, between the first pair of quotes.
            events << QStringLiteral("prompt ") + p.message.section(QLatin1Char('\''), 1, 1);
        };
        // Every finish signal must come after the operation has been cleared.
        QObject::connect(converter.get(), &Converter::jobFinished, [this] {
            EXPECT_FALSE(converter->op().isValid()) << "the job is over when it says so";
            ++finishedSignals;
        });
    }

    // Prepares and runs a job over `files`, waiting for it to finish.
    bool run(const QStringList& files, QObject* window = nullptr)
    {
        using qrv::Converter;
        converter->clearFiles();
        for (const QString& f : files)
            converter->addFile(f);
        // If preparation fails, the function returns before the logs are cleared, so the previous
        // run's events remain.
        if (!converter->PrepareConvertInWindow())
            return false;
        // The logs are cleared after preparation, so only what the run itself reports is recorded.
        events.clear();
        fileEvents.clear();
        finishedSignals = 0;
        QEventLoop loop;
        // The loop ends when the operation becomes invalid. The 120000 ms timer bounds the wait at
        // two minutes if the job never ends.
        QObject::connect(converter.get(), &Converter::opChanged, &loop, [&] {
            if (!converter->op().isValid())
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        converter->BeginConvertInWindow(window);
        loop.exec();
        EXPECT_FALSE(converter->isRunning());
        return true;
    }

    // The final event of the file named `name`.
    qrv::FileEvent finalEvent(const QString& name) const
    {
        // Matches by file name only, skipping "converting" events, and returns the first other
        // event found. Returns a default-constructed event when the file has none.
        for (const qrv::FileEvent& e : fileEvents) {
            if (QFileInfo(e.file).fileName() == name && e.status != qrv::FileStatusConverting)
                return e;
        }
        return {};
    }

    // Declared first, so it is created before SetUp uses it and removed after every other member.
    QTemporaryDir dir;
    std::shared_ptr<qrv::MemoryPreferencesStore> store;
    std::unique_ptr<qrv::Settings> settings;
    std::shared_ptr<ScriptedAlertController> alerts;
    std::unique_ptr<qrv::Converter> converter;
    QStringList events;
    QList<qrv::FileEvent> fileEvents;
    // Counts finish signals and is reset by run().
    int finishedSignals = 0;
};

} // namespace qrvtest

using Job = qrvtest::JobFixture;
