/*
 * Implements the shared test helpers: finding the sample corpus, making conversion parameters for
 * a box, running external programs with a time limit, reading tags from exiftool's JSON output and
 * giving a test its own home folder. The functions do not depend on each other. PrivateHome is the
 * only part with state: it changes HOME and Qt's test mode for the whole process, and its
 * destructor restores both.
 */
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace qrvtest {

QString corpusDir()
{
    // The environment variable takes precedence over the path set at build time; an empty value
    // counts as unset.
    const QByteArray env = qgetenv("QRV_CORPUS_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::cleanPath(QStringLiteral(QRV_CORPUS_DIR));
}

QString corpusFile(const QString& relative)
{
    return corpusDir() + QLatin1Char('/') + relative;
}

qrv::ConversionParameters boxParams(int w, int h)
{
    qrv::ConversionParameters p;
    p.width = w;
    p.height = h;
    return p;
}

bool haveCorpus()
{
    return QFileInfo(corpusDir()).isDir();
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    // Merged channels put stderr into `out` as well.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Return codes: -1 when the program never started, -2 after a timeout (the process is killed
    // and reaped first), -3 when it crashed; otherwise its own exit code.
    if (!p.waitForStarted())
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

QJsonObject exiftool(const QString& path, const QStringList& extraArgs)
{
    QProcess p;
    QStringList args{QStringLiteral("-json"), QStringLiteral("-n"), QStringLiteral("-G1")};
    args += extraArgs;
    args << path;
    p.start(QStringLiteral("exiftool"), args);
    // A run that takes longer than 60 s, or that prints something other than a non-empty JSON
    // array, gives an empty object.
    if (!p.waitForFinished(60000))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    if (!doc.isArray() || doc.array().isEmpty())
        return {};
    // exiftool prints one object per file it reads; only the first object is returned.
    return doc.array().first().toObject();
}

PrivateHome::PrivateHome() : m_oldHome(qgetenv("HOME"))
{
    // m_home already exists by this point because it is a member. Test mode then moves Qt's
    // standard locations as well.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
}

PrivateHome::~PrivateHome()
{
    QStandardPaths::setTestModeEnabled(false);
    qputenv("HOME", m_oldHome);
}

} // namespace qrvtest
