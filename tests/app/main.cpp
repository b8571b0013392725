// Entry point of the desktop application's tests: a QApplication on the
// offscreen platform, the windows driven as a user would (keys, drops,
// clicks), preferences in memory.
//
// The desktop around the windows is private too. GIO reads the XDG folders
// once, the first time it is asked, and keeps them for the life of the
// process; so every XDG folder points at a folder of this run before anything
// can ask, and the tests that list applications write their .desktop files
// and mimeapps.list there before their first question. The system data folder
// only lends the shared MIME database and the icon themes. There is no
// session bus: asking one fails at once instead of reaching the user's
// desktop (a file manager, a launched application's notice).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "convert/Settings.h"

namespace {

// The offscreen platform says on every window that it cannot pass size hints on.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietPlatform);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qrv-app-tests-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QDir dir(root.path());
    for (const char* sub : {"data/applications", "config", "cache", "runtime", "system"})
        dir.mkpath(QString::fromLatin1(sub));
    for (const char* shared : {"mime", "icons"})
        QFile::link(QStringLiteral("/usr/share/") + QLatin1String(shared),
                    dir.filePath(QStringLiteral("system/") + QLatin1String(shared)));
    QFile(dir.filePath(QStringLiteral("runtime")))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("system"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("runtime/no-bus"))));
    qunsetenv("XDG_CURRENT_DESKTOP");
    QApplication app(argc, argv);
    // Tests never touch the user's preferences.
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
