/*
 * Works out what a conversion job would do, using the job's own naming and claiming in the job's
 * file order without writing anything, and summarises it for people. planConversion records each
 * file's output folder in order of first use and notes which ones are not yet directories. It then
 * has a JobTargets, built from all the sources, claim each target with a fixed duplicate decision.
 * The counting methods and planSummary only read the resulting list.
 */
#include "convert/ConversionPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "convert/OutputNaming.h"
#include "convert/Settings.h"

namespace qrv {

int ConversionPlan::existingCount() const
{
    int n = 0;
    for (const PlannedFile& f : files)
        n += f.collision == JobTargets::State::Exists || f.collision == JobTargets::State::Source;
    return n;
}

int ConversionPlan::sharedNameCount() const
{
    int n = 0;
    for (const PlannedFile& f : files)
        n += f.collision == JobTargets::State::TakenByJob;
    return n;
}

int ConversionPlan::count(JobTargets::Claim::Action action) const
{
    int n = 0;
    for (const PlannedFile& f : files)
        n += f.action == action;
    return n;
}

ConversionPlan planConversion(const QStringList& files, const Settings& settings, DuplicatePolicy policy)
{
    ConversionPlan plan;
    // The naming rules are built once for the whole list and are given its size.
    const OutputNamingRules naming = OutputNamingRules::fromSettings(settings, int32_t(files.size()));
    // JobTargets is given every source up front, which is what lets a target that equals an input
    // be reported as Source.
    JobTargets targets(files);
    // The answers of the duplicate prompt: 0 skip, 1 replace, 2 keep both; -1 asks.
    const int decision = policy == DuplicatePolicy::Skip       ? 0
                         : policy == DuplicatePolicy::Replace  ? 1
                         : policy == DuplicatePolicy::KeepBoth ? 2
                                                               : -1;
    QSet<QString> seenFolders;
    for (int32_t i = 0; i < files.size(); ++i) {
        const QString& source = files.at(i);
        const QString folder = outputFolderFor(naming.folderSetting, source);
        // Each folder is listed once, at its first use. Whether it is missing is checked only that
        // first time.
        if (!seenFolders.contains(folder)) {
            seenFolders.insert(folder);
            plan.folders << folder;
            if (!QFileInfo(folder).isDir())
                plan.missingFolders << folder;
        }
        PlannedFile planned;
        planned.source = source;
        planned.target = naming.targetFor(source, folder, i);
        // Claims are made in file order, so the earlier file takes a shared name and later ones
        // see TakenByJob. The callback ignores its argument and always returns the fixed decision.
        const JobTargets::Claim claim = targets.claim(planned.target, [decision](bool) { return decision; });
        planned.collision = claim.state;
        planned.action = claim.action;
        planned.output = claim.output;
        plan.files << planned;
    }
    return plan;
}

namespace {
QString forPeople(const QString& folder)
{
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    // The home path must be followed by "/", so with home /h/u, "/h/u/Pictures" becomes
    // "~/Pictures" while "/h/u2" stays as it is. A home of "/" is skipped because every absolute
    // path would match.
    if (home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}
} // namespace

QString planSummary(const ConversionPlan& plan)
{
    const qsizetype n = plan.files.size();
    // An empty plan reads "0 files".
    QString line = n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
    if (plan.folders.size() == 1)
        line += QStringLiteral(" -> ") + forPeople(plan.folders.first());
    else if (plan.folders.size() > 1)
        line += QStringLiteral(" -> %1 folders").arg(plan.folders.size());
    if (const int existing = plan.existingCount(); existing > 0)
        line +=
            existing == 1 ? QStringLiteral("; 1 already exists") : QStringLiteral("; %1 already exist").arg(existing);
    if (const int shared = plan.sharedNameCount(); shared > 0)
        line += shared == 1 ? QStringLiteral("; 1 shares a name") : QStringLiteral("; %1 share a name").arg(shared);
    return line;
}

QString actionName(JobTargets::Claim::Action action)
{
    switch (action) {
    case JobTargets::Claim::Action::Write:
        return QStringLiteral("write");
    case JobTargets::Claim::Action::Replace:
        return QStringLiteral("replace");
    case JobTargets::Claim::Action::KeepBoth:
        return QStringLiteral("keep-both");
    case JobTargets::Claim::Action::Skip:
        return QStringLiteral("skip");
    case JobTargets::Claim::Action::Ask:
        return QStringLiteral("ask");
    }
    // Reached only for a value outside the enumerators, and gives an empty string.
    return {};
}

} // namespace qrv
