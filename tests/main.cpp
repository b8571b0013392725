// Test entry point: a QGuiApplication on the offscreen platform, because fonts,
// painting and image plugins need one.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "convert/Settings.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Tests never touch the user's preferences.
    qrv::Settings::setSharedStore(std::make_shared<qrv::MemoryPreferencesStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
