// Entry point of the tests that run the desktop's real GIO. GIO reads the XDG
// folders once, the first time it is asked, and keeps what it found for the
// life of the process; so this program points every XDG folder at a private
// one before anything can ask, and the tests write their .desktop files and
// mimeapps.list there before their first question. The user's and the
// system's applications never take part: the system data folder only lends
// its shared MIME database, which content types need.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qrv-gio-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QDir dir(root.path());
    for (const char* sub : {"data/applications", "config", "cache", "runtime", "system"})
        dir.mkpath(QString::fromLatin1(sub));
    QFile::link(QStringLiteral("/usr/share/mime"), dir.filePath(QStringLiteral("system/mime")));
    QFile(dir.filePath(QStringLiteral("runtime")))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("system"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    // A launch announces itself on the session bus when there is one; there
    // is none here, and asking must fail at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("runtime/no-bus"))));
    qunsetenv("XDG_CURRENT_DESKTOP");

    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
