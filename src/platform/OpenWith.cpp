/*
 * Asks GIO which desktop applications can open a file, and launches one of them. A file's content
 * type comes from GIO's file query, or from its name alone when the file cannot be read.
 * buildForFile turns the type's default and other handlers into a list of names, desktop-file URLs
 * and icons. The list is kept per lowercased extension, so later files with that extension reuse
 * it. open() reloads the chosen application's desktop file and launches it with the paths,
 * returning an empty string on success or a message for the user.
 */
#include "platform/OpenWith.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "platform/Logging.h"

// GIO's D-Bus structures have a member named like Qt's "signals" keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace qrv {

namespace {

// Owns one GObject reference.
template <typename T> struct GRef {
    T* p = nullptr;
    GRef() = default;
    // Takes a pointer that already holds one reference; copying is deleted, so the reference is
    // released exactly once.
    explicit GRef(T* ptr) : p(ptr) {}
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QIcon iconOf(GAppInfo* app)
{
    GIcon* icon = g_app_info_get_icon(app); // not ours to free
    if (!icon)
        return {};
    // A file icon becomes a QIcon from its local path; an icon whose file has no local path gives
    // an empty icon.
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        char* path = file ? g_file_get_path(file) : nullptr;
        QIcon result = path ? QIcon(QString::fromLocal8Bit(path)) : QIcon();
        g_free(path);
        return result;
    }
    if (G_IS_THEMED_ICON(icon)) {
        // The first name the theme knows; the others are fallbacks.
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (int i = 0; names && names[i]; ++i) {
            const QString name = QString::fromUtf8(names[i]);
            if (QIcon::hasThemeIcon(name))
                return QIcon::fromTheme(name);
        }
    }
    return {};
}

OpenWithApp entryOf(GAppInfo* app)
{
    OpenWithApp entry;
    entry.name = fromUtf8(g_app_info_get_name(app));
    // Only desktop-file applications get a URL; open() needs it to find the application again, so
    // other entries cannot be launched from the list.
    if (G_IS_DESKTOP_APP_INFO(app)) {
        const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app));
        if (filename)
            entry.url = QUrl::fromLocalFile(QString::fromLocal8Bit(filename)).toString();
    }
    entry.icon = iconOf(app);
    return entry;
}

QString goneMessage(const QString& name)
{
    return QStringLiteral("The application “%1” can no longer be found. It may have been removed.").arg(name);
}

} // namespace

QString OpenWith::contentTypeOfFile(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    // Both GRefs release their objects on every return path; a failed query leaves info null and
    // reports no error object.
    GRef<GFile> file(g_file_new_for_path(local.constData()));
    GRef<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                           nullptr, nullptr));
    if (info) {
        const char* type = g_file_info_get_content_type(info.get());
        if (type && *type)
            return QString::fromUtf8(type);
    }
    // A file that cannot be read: its name alone.
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    // g_content_type_guess returns a newly allocated string, freed once it has been copied into a
    // QString.
    gchar* guessed = g_content_type_guess(name.constData(), nullptr, 0, nullptr);
    const QString type = fromUtf8(guessed);
    g_free(guessed);
    return type;
}

std::optional<OpenWithApp> OpenWith::defaultApplicationForFile(const QString& path)
{
    const QByteArray type = contentTypeOfFile(path).toUtf8();
    // FALSE: the default application need not support URIs.
    GRef<GAppInfo> app(g_app_info_get_default_for_type(type.constData(), FALSE));
    if (!app)
        return std::nullopt;
    return entryOf(app.get());
}

const QList<OpenWithApp>& OpenWith::buildForFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    // A list already built for the extension is returned without asking GIO again, so it stays as
    // first built for the life of this object.
    if (const auto kept = m_byExtension.constFind(extension); kept != m_byExtension.constEnd()) {
        m_current = *kept;
        return m_current;
    }

    const QByteArray type = contentTypeOfFile(path).toUtf8();
    GRef<GAppInfo> defaultApp(g_app_info_get_default_for_type(type.constData(), FALSE));
    // The list owns a reference to each application; g_list_free_full below drops them all.
    GList* all = g_app_info_get_all_for_type(type.constData());

    OpenWithApp defaultEntry;
    if (defaultApp)
        defaultEntry = entryOf(defaultApp.get());

    QList<OpenWithApp> others;
    for (GList* node = all; node; node = node->next) {
        GAppInfo* app = G_APP_INFO(node->data);
        // The default is skipped here because it is placed first, apart from the others.
        if (defaultApp && g_app_info_equal(app, defaultApp.get()))
            continue;
        const QString name = fromUtf8(g_app_info_get_name(app));
        // One entry per name: the first application of a name wins, and none
        // repeats the default application's name either.
        const auto sameName = [&name](const OpenWithApp& e) { return e.name == name; };
        if (name.isEmpty() || std::any_of(others.cbegin(), others.cend(), sameName) ||
            (defaultApp && defaultEntry.name == name))
            continue;
        others.append(entryOf(app));
    }
    g_list_free_full(all, g_object_unref);

    // Plain case-sensitive order of the names.
    std::stable_sort(others.begin(), others.end(),
                     [](const OpenWithApp& a, const OpenWithApp& b) { return a.name < b.name; });

    // Result shape: the default, a separator, then the sorted rest; with no default, just the
    // sorted rest, e.g. [Viewer, separator, Editor, Gallery].
    QList<OpenWithApp> list;
    if (defaultApp) {
        list.append(defaultEntry);
        list.append(OpenWithApp::separator());
    }
    list.append(others);
    qCDebug(lcPlatform) << "open-with list for" << extension << "(" << type << "):" << list.size() << "entries";

    // m_current is a copy that the returned reference points at, valid until the next call.
    m_byExtension.insert(extension, list);
    m_current = list;
    return m_current;
}

QString OpenWith::open(const OpenWithApp& app, const QStringList& paths)
{
    if (app.isSeparator() || paths.isEmpty())
        return {};
    // The entry's URL names its desktop file; a stale or missing file means the application is
    // treated as gone.
    const QString desktopFile = QUrl(app.url).toLocalFile();
    if (desktopFile.isEmpty() || !QFileInfo(desktopFile).isFile())
        return goneMessage(app.name);
    // Read again now: the program may have been uninstalled (TryExec) or
    // the file hidden since the list was built.
    const QByteArray local = QFile::encodeName(desktopFile);
    GRef<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(local.constData()));
    if (!info)
        return goneMessage(app.name);

    GList* files = nullptr;
    // Prepending and then reversing builds the list in linear time while keeping the paths in
    // their order.
    for (const QString& path : paths)
        files = g_list_prepend(files, g_file_new_for_path(QFile::encodeName(path).constData()));
    files = g_list_reverse(files);

    GErrorHolder error;
    const bool launched = g_app_info_launch(G_APP_INFO(info.get()), files, nullptr, &error.error);
    g_list_free_full(files, g_object_unref);
    if (launched)
        return {};
    // A missing or non-executable program is reported as removed; other failures carry GLib's
    // message.
    if (error.error && error.error->domain == G_SPAWN_ERROR &&
        (error.error->code == G_SPAWN_ERROR_NOENT || error.error->code == G_SPAWN_ERROR_NOEXEC))
        return goneMessage(app.name);
    const QString reason = error.error ? fromUtf8(error.error->message) : QString();
    qCWarning(lcPlatform) << "could not open" << paths.size() << "files in" << desktopFile << ":" << reason;
    return QStringLiteral("The application “%1” could not be started: %2").arg(app.name, reason);
}

} // namespace qrv
