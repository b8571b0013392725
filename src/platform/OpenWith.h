// OpenWith: the applications that can open a file, for the browser's
// "Open with" menu, and opening files in the one the user chose. Applications
// come from GIO (the desktop's .desktop files and mimeapps.list). The list is
// built for a file's content type and kept per lower-case file-name extension
// for as long as the object lives: a later file of the same extension gets the
// same list, even when applications were installed meanwhile.
//
// Threading: one OpenWith belongs to one thread (the main window's
// controller); it is not shared. open() may be called from any thread.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qrv {

// One entry of the list: an application, or the separator that follows the
// default application (its url and name are both "-").
struct OpenWithApp {
    QString url;  // file URL of the application's .desktop file, or "-"
    QString name; // the application's display name, or "-"
    QIcon icon;   // the application's icon (null on the separator and when it has none)

    bool isSeparator() const { return name == QLatin1String("-"); }
    static OpenWithApp separator() { return {QStringLiteral("-"), QStringLiteral("-"), {}}; }
};

class OpenWith {
public:
    // Builds the list for `path` (or finds the one kept for its extension),
    // makes it currentOpenFileApps() and returns it: the default application,
    // a separator and the others sorted by name; without a default
    // application, only the others. Applications of the same display name
    // appear once (the first one wins).
    const QList<OpenWithApp>& buildForFile(const QString& path);

    // The list of the last file buildForFile() was asked about.
    const QList<OpenWithApp>& currentOpenFileApps() const { return m_current; }
    // The kept lists, by lower-case extension.
    const QHash<QString, QList<OpenWithApp>>& openFileApps() const { return m_byExtension; }

    // Opens `paths` together, in this order, in the application of `app`.
    // Returns an empty text on success, otherwise the message to show: the
    // application is gone (its .desktop file or program was removed since
    // the list was built) or it could not be started.
    static QString open(const OpenWithApp& app, const QStringList& paths);

    // The desktop's default application for the file's content type, asked
    // afresh (not kept); none when the type has no default application.
    static std::optional<OpenWithApp> defaultApplicationForFile(const QString& path);

    // The content type GIO gives the file (from its name and contents).
    static QString contentTypeOfFile(const QString& path);

private:
    QHash<QString, QList<OpenWithApp>> m_byExtension;
    QList<OpenWithApp> m_current;
};

} // namespace qrv
