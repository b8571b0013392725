// The information of the selection: read off the main thread, the newest
// selection wins, and an empty selection clears at once.
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SignalLog.h"
#include "TestSupport.h"
#include "library/SelectionInspector.h"

using namespace qrv;

TEST(SelectionInspector, TheNewestSelectionWinsAndNothingSelectedClears)
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"first.jpg", "second.png"}) {
        files << dir.filePath(QLatin1String(name));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 10));
        ASSERT_TRUE(image.save(files.last()));
    }
    SelectionInspector inspector;
    qrvtest::SignalLog results(&inspector, &SelectionInspector::inspected);

    // Asked twice before the main thread runs again: only the second is shown.
    inspector.inspect(files.at(0));
    inspector.inspect(files.at(1));
    ASSERT_TRUE(results.wait());
    const SelectionInfo& shown = std::get<0>(results.at(0));
    EXPECT_EQ(shown.path, files.at(1));
    ASSERT_TRUE(shown.histogram.has_value());
    EXPECT_FALSE(shown.exifEntries.empty());
    EXPECT_EQ(shown.exifEntries.front().title(), QStringLiteral("General"));

    // A file that cannot be read: a result without a histogram.
    inspector.inspect(dir.filePath(QStringLiteral("gone.jpg")));
    ASSERT_TRUE(results.wait(2));
    EXPECT_FALSE(std::get<0>(results.at(1)).histogram.has_value());
    EXPECT_TRUE(std::get<0>(results.at(1)).exifEntries.empty());

    // Nothing selected: cleared at once, and a read still running is not shown after it.
    inspector.inspect(files.at(0));
    inspector.inspect(QString());
    ASSERT_EQ(results.count(), 3);
    EXPECT_TRUE(std::get<0>(results.at(2)).path.isEmpty());
    EXPECT_FALSE(std::get<0>(results.at(2)).histogram.has_value());
    inspector.inspect(files.at(0));
    ASSERT_TRUE(results.wait(4));
    for (int i = 3; i < results.count(); ++i)
        EXPECT_EQ(std::get<0>(results.at(i)).path, files.at(0));
}
