// The plan of a conversion job: the job's own names and decisions, made
// without writing, and the one-line summary the wizard shows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "convert/ConversionPlan.h"
#include "convert/Settings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;
using Action = JobTargets::Claim::Action;

namespace {
// Creates an empty file and its parent folders. A failed ASSERT here only returns from this
// helper, not from the test.
void touch(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(ConversionPlan, AskLeavesTheNameOpenAndTheSummaryCountsWhatIsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings settings(std::make_shared<MemoryPreferencesStore>());
    const QString out = dir.filePath(QStringLiteral("Web"));
    settings.setOutputPath(out);
    // Type 0 writes ".jpg" and rule 0 keeps the base name, as the expected outputs show.
    settings.setImageType(0);
    settings.setFilenameRule(0);
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString b = dir.filePath(QStringLiteral("sub/a.png"));
    const QString c = dir.filePath(QStringLiteral("c.png"));
    for (const QString& f : {a, b, c})
        touch(f);
    // The existing c.jpg makes the third file collide with a file already on disk.
    touch(out + QStringLiteral("/c.jpg"));

    // Planning decides names and actions without writing anything.
    const ConversionPlan plan = planConversion({a, b, c}, settings, DuplicatePolicy::Ask);
    ASSERT_EQ(plan.files.size(), 3);
    EXPECT_EQ(plan.files[0].action, Action::Write);
    EXPECT_EQ(plan.files[0].output, out + QStringLiteral("/a.jpg"));
    // The second "a" keeps both without a question, as in the job.
    EXPECT_EQ(plan.files[1].collision, JobTargets::State::TakenByJob);
    EXPECT_EQ(plan.files[1].action, Action::KeepBoth);
    EXPECT_EQ(plan.files[1].output, out + QStringLiteral("/a (1).jpg"));
    EXPECT_EQ(plan.files[2].collision, JobTargets::State::Exists);
    EXPECT_EQ(plan.files[2].action, Action::Ask);
    EXPECT_EQ(plan.files[2].output, out + QStringLiteral("/c.jpg"));
    // Only the collision with the existing c.jpg is left as a question.
    EXPECT_EQ(plan.count(Action::Ask), 1);
    EXPECT_TRUE(plan.missingFolders.isEmpty());
    // The second a counts as "shares a name" and c as "already exists".
    EXPECT_EQ(planSummary(plan), QStringLiteral("3 files -> %1; 1 already exists; 1 shares a name").arg(out));
}

TEST(ConversionPlan, SummaryWritesTheHomeFolderAsTildeAndCountsFolders)
{
    qrvtest::PrivateHome home;
    ConversionPlan plan;
    // Forty entries with only the first three marked Exists, hence the plural "3 already exist".
    plan.files.resize(40);
    for (int i = 0; i < 3; ++i)
        plan.files[i].collision = JobTargets::State::Exists;
    plan.folders = {QDir::homePath() + QStringLiteral("/Pictures/Web")};
    EXPECT_EQ(planSummary(plan), QStringLiteral("40 files -> ~/Pictures/Web; 3 already exist"));
    plan.files.resize(1);
    plan.folders << QStringLiteral("/elsewhere");
    // With two folders the summary counts them instead of naming one, and one file takes the
    // singular "file".
    EXPECT_EQ(planSummary(plan), QStringLiteral("1 file -> 2 folders; 1 already exists"));
}
