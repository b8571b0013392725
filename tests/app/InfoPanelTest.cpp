// The information panel fills its outline and histogram from a real photo,
// read off the main thread, and the newest request wins.
#include <gtest/gtest.h>

#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"
#include "app/InfoPanel.h"
#include "ui/HistogramView.h"
#include "ui/MetaInfoModel.h"

using namespace qrv;

namespace {

// The texts of the top-level rows, which are the groups, in model order.
QStringList groupTitles(const ui::MetaInfoModel& model)
{
    QStringList titles;
    for (int r = 0; r < model.rowCount(); ++r)
        titles << model.index(r, 0).data().toString();
    return titles;
}

// The value column of row `title` under group `group`; "<absent>" makes a missing row show up in
// the failure text instead of matching an empty value.
QString rowValue(const ui::MetaInfoModel& model, const QString& group, const QString& title)
{
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex gi = model.index(g, 0);
        if (gi.data().toString() != group)
            continue;
        for (int r = 0; r < model.rowCount(gi); ++r) {
            if (model.index(r, 0, gi).data().toString() == title)
                return model.index(r, 1, gi).data().toString();
        }
    }
    return QStringLiteral("<absent>");
}

} // namespace

TEST(InfoPanel, OutlineAndHistogramOfAPhoto)
{
    // Skips the test when the sample corpus is not available.
    QRV_REQUIRE_CORPUS();
    const QString photo = qrvtest::corpusFile(QStringLiteral("exif/cameras/exif-org/canon-ixus.jpg"));
    app::InfoPanel panel;
    panel.resize(300, 600);
    panel.show();
    QSignalSpy shown(&panel, &app::InfoPanel::infoShown);
    panel.showInfoForFile(photo);
    // The read happens off the main thread; up to 20 s is allowed for infoShown, which carries the
    // path shown.
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(shown.first().first().toString(), photo);

    const ui::MetaInfoModel& model = *panel.outlineModel();
    EXPECT_EQ(groupTitles(model),
              (QStringList{QStringLiteral("General"), QStringLiteral("Exif"), QStringLiteral("Tiff")}));
    EXPECT_EQ(rowValue(model, QStringLiteral("General"), QStringLiteral("Pixel Width")), QStringLiteral("640"));
    EXPECT_EQ(rowValue(model, QStringLiteral("Tiff"), QStringLiteral("Make")), QStringLiteral("Canon"));
    // Every group is expanded, bold and tinted, while its rows keep the normal font and their
    // value column can be selected.
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        EXPECT_TRUE(panel.outline()->isExpanded(group)) << group.data().toString().toStdString();
        EXPECT_TRUE(group.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_TRUE(group.data(Qt::BackgroundRole).isValid());
        EXPECT_TRUE(model.flags(model.index(0, 1, group)) & Qt::ItemIsSelectable);
        EXPECT_FALSE(model.index(0, 0, group).data(Qt::FontRole).isValid()); // rows in the normal style
    }
    EXPECT_EQ(panel.histogramView()->layerTypes(), (QList<int>{2, 3, 4}));

    // Copying selected rows gives "title: value" lines.
    const QModelIndex tiff = model.index(2, 0);
    // textOf joins a row's title and value with ": ".
    EXPECT_EQ(model.textOf({model.index(0, 0, tiff), model.index(0, 1, tiff)}), QStringLiteral("Make: Canon"));

    panel.clearInfo();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(panel.histogramView()->layerTypes().isEmpty());
}

TEST(InfoPanel, TheNewestRequestWins)
{
    QRV_REQUIRE_CORPUS();
    const QString first = qrvtest::corpusFile(QStringLiteral("exif/cameras/exif-org/canon-ixus.jpg"));
    const QString second = qrvtest::corpusFile(QStringLiteral("formats/jpeg/hopper_gray.jpg"));
    app::InfoPanel panel;
    QSignalSpy shown(&panel, &app::InfoPanel::infoShown);
    panel.showInfoForFile(first);
    // Asked again before the first read can finish, so only the second may be shown.
    panel.showInfoForFile(second);
    ASSERT_TRUE(shown.wait(20000));
    // A short wait gives a late result for the first file the chance to arrive, so a count of 1
    // shows it was dropped.
    QTest::qWait(50);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.first().first().toString(), second);
    // The grey JPEG gives a single histogram layer, unlike the three of the colour photo.
    EXPECT_EQ(panel.histogramView()->layerTypes(), (QList<int>{1}));

    // A request cleared before it ends shows nothing.
    panel.showInfoForFile(first);
    // Cleared right after asking, so the pending read must not fill the panel when it completes.
    panel.clearInfo();
    // Long enough for the read to end; the count stays at the one earlier signal.
    QTest::qWait(300);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(panel.outlineModel()->rowCount(), 0);
}

TEST(InfoPanel, AnUnreadableFileShowsNoHistogram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not-a-photo.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a JPEG");
    f.close();
    app::InfoPanel panel;
    QSignalSpy shown(&panel, &app::InfoPanel::infoShown);
    panel.showInfoForFile(path);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_TRUE(panel.histogramView()->layerTypes().isEmpty());
    // Unreadable content still emits infoShown, but with no histogram and no General group.
    EXPECT_EQ(groupTitles(*panel.outlineModel()).contains(QStringLiteral("General")), false);
}
