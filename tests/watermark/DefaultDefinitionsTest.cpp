// The definitions every new installation receives: the bundled list names
// files that exist, each reads back with the program's own readers, and a
// new installation installs them where the folder scan finds them.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "convert/Converter.h"
#include "convert/Settings.h"
#include "frames/PhotoFrame.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"
#include "watermark/ActionList.h"
#include "watermark/Watermark.h"

using namespace qrv;

TEST(DefaultDefinitions, BundledListReadsAndInstalls)
{
    // Each bundled entry names a file under the resources' "defaults" folder and the user folder
    // it goes to; an entry with no folder is a preset.
    const std::optional<QVariant> list =
        propertyListFromFile(AppPaths::resource(QStringLiteral("defaults/copydefaults.plist")));
    ASSERT_TRUE(list.has_value());
    const QVariantList entries = list->toList();
    int frames = 0, watermarks = 0, presets = 0;
    for (const QVariant& e : entries) {
        const QString folder = e.toMap().value(QStringLiteral("folder")).toString();
        const QString name = e.toMap().value(QStringLiteral("name")).toString();
        const QString path = AppPaths::resource(QStringLiteral("defaults/") + name);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFileInfo::exists(path));
        if (folder == QLatin1String("frames")) {
            auto f = PhotoFrame::photoFrameFromFile(path);
            ASSERT_TRUE(f);
            EXPECT_FALSE(f->subFrames.isEmpty());
            // Every bundled frame must have sub-frames and a thumbnail.
            EXPECT_FALSE(f->thumbnail.isNull());
            ++frames;
        } else if (folder == QLatin1String("watermarks")) {
            auto w = WatermarkWrapper::watermarkFromFile(path);
            ASSERT_TRUE(w);
            EXPECT_FALSE(w->array().isEmpty());
            ++watermarks;
        } else {
            EXPECT_TRUE(folder.isEmpty());
            // Presets are loaded into an empty list, and success must produce at least one action.
            QList<std::shared_ptr<Action>> actions;
            EXPECT_TRUE(loadPresents(path, actions));
            EXPECT_FALSE(actions.isEmpty());
            ++presets;
        }
    }
    // The bundle must hold at least three frames, three watermarks and two presets.
    EXPECT_GE(frames, 3);
    EXPECT_GE(watermarks, 3);
    EXPECT_GE(presets, 2);

    // A new installation puts them in the user's folders.
    const qrvtest::PrivateHome home;
    Settings settings(std::make_shared<MemoryPreferencesStore>());
    ASSERT_TRUE(settings.newInstallation());
    QList<std::shared_ptr<Action>> actions;
    // Loading the remembered actions on a new installation installs every bundled file.
    loadActionsPreferences(actions, settings);
    EXPECT_FALSE(settings.newInstallation());
    EXPECT_TRUE(actions.isEmpty()) << "nothing remembered yet";
    for (const QVariant& e : entries) {
        const QString folder = e.toMap().value(QStringLiteral("folder")).toString();
        const QString name = e.toMap().value(QStringLiteral("name")).toString();
        // Entries without a folder land directly in the data folder; the others land in the
        // subfolder they name.
        EXPECT_TRUE(QFileInfo::exists(QDir(Converter::MyAppSupportDirectory())
                                          .filePath(folder.isEmpty() ? name : folder + QLatin1Char('/') + name)))
            << name.toStdString();
    }
}
