// The mark of a new installation is kept by the store that persists, even
// when a run keeps its options in an overlay: otherwise each such run would
// install the bundled definitions again over the user's edited copies.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "platform/PreferencesStore.h"
#include "watermark/ActionList.h"

using namespace qrv;

TEST(InstallationMark, StoredThroughAnOverlayAndNothingRememberedIsSaid)
{
    qrvtest::PrivateHome home;
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    AlertController::setController(alerts);
    auto base = std::make_shared<MemoryPreferencesStore>();
    {
        Settings run(std::make_shared<OverlayPreferencesStore>(base));
        QList<std::shared_ptr<Action>> actions;
        EXPECT_FALSE(loadActionsPreferences(actions, run)) << "nothing was remembered";
        EXPECT_TRUE(actions.isEmpty());
        EXPECT_FALSE(run.newInstallation());
    }
    EXPECT_EQ(base->value(QStringLiteral("newInstallation")), QVariant(false));
    // Other values of that run stayed in its overlay.
    EXPECT_FALSE(base->contains(QStringLiteral("width")));

    // The next run finds the mark and leaves an edited definition alone.
    const QString frames = Converter::FramesDirectory();
    const QStringList installed = QDir(frames).entryList(QDir::Files);
    ASSERT_FALSE(installed.isEmpty());
    const QString edited = QDir(frames).filePath(installed.first());
    {
        QFile f(edited);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("edited");
    }
    Settings next(std::make_shared<OverlayPreferencesStore>(base));
    QList<std::shared_ptr<Action>> actions;
    loadActionsPreferences(actions, next);
    QFile f(edited);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("edited"));
    AlertController::setController(nullptr);
}
