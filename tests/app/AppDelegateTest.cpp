// Start-up: the command line's files reach the window's import, relative
// paths and file URIs made absolute; the window starts as the stored state says.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "app/ImageConverterAppDelegate.h"
#include "app/LibraryController.h"
#include "app/MainWindow.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "library/LibraryModel.h"
#include "platform/AppPaths.h"
#include "platform/PreferencesStore.h"

using namespace qrv;
using app::ImageConverterAppDelegate;

TEST(AppDelegate, ArgumentsBecomeAbsolutePaths)
{
    // The base folder resolves relative entries and collapses "..". Absolute paths stay as they
    // are, file URIs lose their scheme and percent escapes, and the empty argument is dropped, so
    // five inputs give four paths.
    EXPECT_EQ(ImageConverterAppDelegate::pathsFromArguments(
                  {QStringLiteral("a.jpg"), QStringLiteral("../b/c.png"), QStringLiteral("/abs/d.tif"),
                   QStringLiteral("file:///photos/with%20space.jpg"), QStringLiteral("")},
                  QStringLiteral("/home/u/Pictures")),
              (QStringList{QStringLiteral("/home/u/Pictures/a.jpg"), QStringLiteral("/home/u/b/c.png"),
                           QStringLiteral("/abs/d.tif"), QStringLiteral("/photos/with space.jpg")}));
    // Remote URIs cannot be imported.
    EXPECT_TRUE(ImageConverterAppDelegate::pathsFromArguments({QStringLiteral("https://example.org/a.jpg")},
                                                              QStringLiteral("/"))
                    .isEmpty());
}

TEST(AppDelegate, StartsTheWindowAndImportsTheCommandLinesFiles)
{
    // Created before the delegate, so every folder the delegate sets up lands in the temporary
    // home.
    qrvtest::PrivateHome home;
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    ImageConverterAppDelegate delegate;
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/trip")};
    delegate.start(paths, alerts, false);
    app::MainWindow* w = delegate.mainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), AppPaths::applicationName());
    // start installs the given controller process-wide.
    EXPECT_EQ(&AlertController::controller(), alerts.get());
    QSignalSpy imports(w, &app::MainWindow::importRequested);
    // QTRY_COMPARE keeps the event loop running; the import request arrives after start returns,
    // so the spy made afterwards still sees it.
    QTRY_COMPARE(imports.count(), 1);
    EXPECT_EQ(imports.first().first().toStringList(), paths);
    // The action list was restored: on a new installation that installs the
    // bundled definitions and clears the mark.
    EXPECT_FALSE(Settings::settings().newInstallation());

    // The delegate is terminated before the global controller is cleared, so no later test reaches
    // this one's alerts.
    delegate.terminate();
    AlertController::setController(nullptr);
}

TEST(AppDelegate, TheCommandLinesPhotosFillTheLibrary)
{
    QRV_REQUIRE_CORPUS();
    qrvtest::PrivateHome home;
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    const QString photo = qrvtest::corpusFile(QStringLiteral("exif/cameras/exif-org/canon-ixus.jpg"));
    {
        // Scoped to the block so the delegate is gone before the stored session list is reset
        // below.
        ImageConverterAppDelegate delegate;
        delegate.start({photo}, alerts, false);
        app::LibraryController* library = delegate.library();
        ASSERT_NE(library, nullptr);
        app::MainWindow* w = delegate.mainWindow();
        QElapsedTimer waited;
        waited.start();
        // The library fills asynchronously: it is polled every 20 ms for up to 60 s.
        while (library->model()->paths().isEmpty() && waited.elapsed() < 60000)
            QTest::qWait(20);
        ASSERT_EQ(library->model()->paths(), QStringList{photo});
        EXPECT_FALSE(w->isHomeShown());
        EXPECT_EQ(w->libraryPaths(), QStringList{photo});
        // The text is compared exactly, including the size of the one corpus photo on disk.
        EXPECT_EQ(w->statusText(), QStringLiteral("1 of 1 photos selected - 125.04 KB on disk"));
        // At exit the library is kept for the next run (on by default).
        delegate.terminate();
        // Read after terminate, because terminating is what stores the session's files.
        EXPECT_EQ(PreferencesStore::shared()->value(QStringLiteral("LastSessionFiles")).toStringList(),
                  QStringList{photo});
    }
    // Resets the shared store's entry so later runs do not start with this photo.
    PreferencesStore::shared()->setValue(QStringLiteral("LastSessionFiles"), QStringList());
    AlertController::setController(nullptr);
}
