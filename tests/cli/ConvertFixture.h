// A fixture for running qrv-convert convert as a user would, with a private
// home folder and preferences file, optional standard input, and a guard
// against a run that never ends.
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qrvtest {

struct Result {
    int code = -1;     // -2: still running after the guard time (a hang)
    QByteArray output; // standard output and error, merged
};

class ConvertCliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(home.isValid());
    }

    // Runs the program with a private home and preferences file. The guard
    // only keeps a regression (a run waiting for ever) from stalling the suite.
    Result run(QStringList args, const QByteArray& input = {}, const QStringList& prefix = {})
    {
        args.prepend(QStringLiteral("convert"));
        if (!args.contains(QStringLiteral("--config")))
            args << QStringLiteral("--config") << config();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (prefix.isEmpty()) {
            p.start(QStringLiteral(QRV_CONVERT_BIN), args);
        } else {
            QStringList all = prefix.mid(1);
            all << QStringLiteral(QRV_CONVERT_BIN) << args;
            p.start(prefix.first(), all);
        }
        Result r;
        if (!p.waitForStarted())
            return r;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.code = -2;
        } else {
            r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
        }
        r.output = p.readAll();
        return r;
    }

    QString config() const { return dir.filePath(QStringLiteral("prefs.conf")); }
    QString path(const QString& rel) const { return dir.filePath(rel); }
    QString image(const QString& rel, QSize size = QSize(40, 30))
    {
        const QString file = path(rel);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(file, "PNG")) << file.toStdString();
        return file;
    }
    static void writeBytes(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The JSON status events of a run, by file.
    static QMap<QString, QJsonObject> statuses(const QByteArray& output)
    {
        QMap<QString, QJsonObject> byFile;
        for (const QByteArray& line : output.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("event")).toString() == QLatin1String("status") &&
                o.value(QStringLiteral("status")).toInt() != 0)
                byFile.insert(o.value(QStringLiteral("file")).toString(), o);
        }
        return byFile;
    }
    static QStringList lines(const QByteArray& output)
    {
        QStringList list = QString::fromUtf8(output).split(QLatin1Char('\n'));
        list.removeAll(QString());
        return list;
    }

    QTemporaryDir dir;
    QTemporaryDir home;
};

} // namespace qrvtest
