// ConversionPlan: what a conversion job would do with its files, worked out
// without writing anything (no file, no folder): every output path, and for
// each target that is taken (by a file of the user's, by one of the job's
// inputs, by an earlier file of the job) what would become of it. The names
// and the decisions come from the job's own code (OutputNamingRules,
// JobTargets::claim) walked in the job's file order, so the plan is what the
// job does, as long as the folders do not change in between.
//
// For the command line's dry run and for the desktop wizard's summary line
// ("40 files -> ~/Pictures/Web; 3 already exist").
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "convert/JobTargets.h"

namespace qrv {

class Settings;

// The answer the job would give for a target that exists.
enum class DuplicatePolicy {
    Ask,      // the user is asked when the job gets there
    Skip,     // the file is not converted
    Replace,  // the existing file is replaced (never a source of the job)
    KeepBoth, // the file gets the next free numbered name
};

struct PlannedFile {
    QString source;
    QString target; // the name the naming rule gives
    QString output; // where the file would be written (the Keep Both name); the target when not written
    JobTargets::State collision = JobTargets::State::Free; // Free: the name was free
    JobTargets::Claim::Action action = JobTargets::Claim::Action::Write;
};

struct ConversionPlan {
    QList<PlannedFile> files;   // in job order
    QStringList folders;        // the output folders, in order of first use
    QStringList missingFolders; // of those, the ones the job would create

    // Files whose target already exists on disk (sources of the job included).
    int existingCount() const;
    // Files whose target an earlier file of the job takes.
    int sharedNameCount() const;
    int count(JobTargets::Claim::Action action) const;
};

// The plan of converting `files` (in this order) with the settings' output
// folder, format and naming rule.
ConversionPlan planConversion(const QStringList& files, const Settings& settings, DuplicatePolicy policy);

// One line for people: "40 files -> ~/Pictures/Web; 3 already exist" (the
// home folder written "~"; "N folders" when the outputs go to several; "; N
// share a name" when files of the job would take one name).
QString planSummary(const ConversionPlan& plan);

// "write", "replace", "keep-both", "skip", "ask": the words of --on-duplicate.
QString actionName(JobTargets::Claim::Action action);

} // namespace qrv
