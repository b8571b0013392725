// The folders of the user's definition files and the registry of their
// readers: folders made on demand (or the user told why not), files handed
// to the readers registered for their folder and extension, in name order.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "platform/DefinitionFolders.h"

using namespace qrv;

namespace {

// Each test runs with a private home folder and a scripted alert controller installed, so the
// folders resolve under home.path() and the prompts the code raises can be inspected.
class DefinitionFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { AlertController::setController(alerts); }
    // Uninstalling the controller keeps later tests from reporting into this fixture's alerts.
    void TearDown() override { AlertController::setController(nullptr); }
    static void touch(const QString& path)
    {
        QFile f(path);
        // A failed ASSERT here ends only this helper, not the test; the streamed path says which
        // file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    qrvtest::PrivateHome home;
    std::shared_ptr<qrvtest::ScriptedAlertController> alerts = std::make_shared<qrvtest::ScriptedAlertController>();
};

TEST_F(DefinitionFoldersTest, FoldersLieUnderTheApplicationFolderAndAreMadeOnDemand)
{
    const QString app = DefinitionFolders::MyAppSupportDirectory();
    EXPECT_TRUE(app.startsWith(home.path())) << app.toStdString();
    EXPECT_EQ(app, DefinitionFolders::AppSupportDirectory() + QStringLiteral("/QRVImageConverter"));
    // Asking for the application folder's path doesn't create it; the two accessors below do,
    // making the application folder on the way.
    EXPECT_FALSE(QFileInfo::exists(app));
    EXPECT_EQ(DefinitionFolders::WatermarksDirectory(), app + QStringLiteral("/watermarks"));
    EXPECT_EQ(DefinitionFolders::FramesDirectory(), app + QStringLiteral("/frames"));
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/watermarks")).isDir());
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/frames")).isDir());
    // Creating the folders raised no alert.
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

TEST_F(DefinitionFoldersTest, AFolderThatCannotBeMadeIsReportedAndGivesNoFolder)
{
    // A file where the application folder should be: neither folder can be made.
    ASSERT_TRUE(QDir().mkpath(DefinitionFolders::AppSupportDirectory()));
    const QString app = DefinitionFolders::MyAppSupportDirectory();
    // A plain file at the application folder's path makes every subfolder under it impossible to
    // create.
    touch(app);
    const struct {
        const char* name;
        QString (*folder)();
        QString path;
    } cases[] = {
        {"watermarks", &DefinitionFolders::WatermarksDirectory, app + QStringLiteral("/watermarks")},
        {"frames", &DefinitionFolders::FramesDirectory, app + QStringLiteral("/frames")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = alerts->prompts().size();
        EXPECT_EQ(c.folder(), QString());
        // Each failing call adds exactly one prompt.
        ASSERT_EQ(alerts->prompts().size(), before + 1);
        const AlertPrompt& told = alerts->prompts().last();
        // The blocked path may appear in either the title or the message.
        EXPECT_TRUE(told.title.contains(c.path) || told.message.contains(c.path)) << told.title.toStdString();
    }
    // prepare() reads nothing from folders it cannot have, and does not stop.
    QStringList read;
    const int w = DefinitionFolders::registerDefinitionReader(QStringLiteral("watermarks"), QStringLiteral("wrk"),
                                                              [&read](const QString& p) { read << p; });
    // prepare() hands files to the registered readers; here it must neither call the reader nor
    // fail.
    DefinitionFolders::prepare();
    DefinitionFolders::removeDefinitionReader(w);
    EXPECT_TRUE(read.isEmpty());
}

TEST_F(DefinitionFoldersTest, ReadersGetTheirFolderAndExtensionInNameOrderUntilRemoved)
{
    const QString watermarks = DefinitionFolders::WatermarksDirectory();
    const QString frames = DefinitionFolders::FramesDirectory();
    // Only lower-case "wrk" files reach the watermark reader: c.WRK, notes.txt and x.frm are
    // skipped, while a hidden file is read.
    for (const char* name : {"b.wrk", "a.wrk", "notes.txt", "c.WRK", ".hidden.wrk", "x.frm"})
        touch(watermarks + QLatin1Char('/') + QLatin1String(name));
    // y.wrk in the frames folder checks that a reader is bound to its folder as well as its
    // extension.
    for (const char* name : {"z.frm", "m.frm", "y.wrk"})
        touch(frames + QLatin1Char('/') + QLatin1String(name));
    // A folder named like a definition file must not be handed to a reader.
    QDir(watermarks).mkdir(QStringLiteral("folder.wrk"));

    QStringList read;
    // Each reader records "tag:file name", so one list shows which reader saw which file, and in
    // what order.
    auto reader = [&read](const char* tag) {
        return
            [&read, tag](const QString& p) { read << QLatin1String(tag) + QLatin1Char(':') + QFileInfo(p).fileName(); };
    };
    const int w =
        DefinitionFolders::registerDefinitionReader(QStringLiteral("watermarks"), QStringLiteral("wrk"), reader("w"));
    const int f =
        DefinitionFolders::registerDefinitionReader(QStringLiteral("frames"), QStringLiteral("frm"), reader("f"));
    DefinitionFolders::prepare();
    // Name order puts ".hidden.wrk" first, since '.' sorts before letters.
    EXPECT_EQ(read, (QStringList{QStringLiteral("w:.hidden.wrk"), QStringLiteral("w:a.wrk"), QStringLiteral("w:b.wrk"),
                                 QStringLiteral("f:m.frm"), QStringLiteral("f:z.frm")}));

    read.clear();
    // Removing by the id registration returned stops that reader only; the frames reader still
    // runs.
    DefinitionFolders::removeDefinitionReader(w);
    DefinitionFolders::prepare();
    EXPECT_EQ(read, (QStringList{QStringLiteral("f:m.frm"), QStringLiteral("f:z.frm")}));

    read.clear();
    DefinitionFolders::removeDefinitionReader(f);
    DefinitionFolders::prepare();
    DefinitionFolders::cleanup();
    EXPECT_TRUE(read.isEmpty());
}

} // namespace
