// Output paths of the conversion job: the output folder (fixed, or relative
// to each source's own folder through the "<SourceFilePath>" placeholder) and
// the three naming rules.
#pragma once

#include <QString>
#include <cstdint>

namespace qrv {

class Settings;

// "<SourceFilePath>"
QString originalPathTemplate();

// The output folder for one source: the placeholder at the start of
// `folderSetting` is replaced by the source's folder. Nothing is created.
QString outputFolderFor(const QString& folderSetting, const QString& sourcePath);
// The same, creating a missing folder made from the placeholder (a failure is
// left to the save, which then reports the file).
QString resolveOutputFolder(const QString& folderSetting, const QString& sourcePath);
// False when the placeholder appears anywhere but at the start of `folderSetting`.
bool isUsableOutputFolderSetting(const QString& folderSetting);

QString GenerateNewFileWithFileTitle(const QString& source, const QString& folder, const QString& ext);
QString GenerateNewFileWithFileName(const QString& source, const QString& folder, const QString& ext);
QString GenerateNewFileWithPrefix(const QString& prefix, const QString& folder, int32_t total, int32_t number,
                                  const QString& ext);
// Why `prefix` cannot start the names of the template rule, or empty when it
// can: every name it makes must be one plain file name inside the output
// folder (no '/', no NUL, short enough for the file system).
QString fileTemplateProblem(const QString& prefix);

// Dispatches on the naming rule: 0 title, 2 template, anything else name.
QString GetNewFile(int filenameRule, const QString& source, const QString& folder, const QString& prefix,
                   const QString& ext, int32_t total, int32_t current);

// How one job names its outputs, read from the settings once when it starts
// (by the job and by its dry run).
struct OutputNamingRules {
    QString folderSetting;
    QString extension; // without the dot
    QString prefix;
    int filenameRule = 1;
    int32_t total = 0; // files in the job: the template's number width

    static OutputNamingRules fromSettings(const Settings& settings, int32_t total);
    // The name of file `index` (from 0) of the job, in `folder`.
    QString targetFor(const QString& source, const QString& folder, int32_t index) const
    {
        return GetNewFile(filenameRule, source, folder, prefix, extension, total, index);
    }
};

} // namespace qrv
