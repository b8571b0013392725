// Entry point of the desktop application's tests: a QApplication on the
// offscreen platform, the windows driven as a user would (keys, drops,
// clicks), preferences in memory.
#include <QApplication>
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
    QApplication app(argc, argv);
    // Tests never touch the user's preferences.
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
