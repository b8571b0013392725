/*
 * Looks up command icons in the theme first, then in the bundled SVGs, and registers the resource
 * bundle once, on the first lookup.
 */
#include "ui/Icons.h"

#include <QFile>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-scope helper.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace qrv::ui {

void ensureAppResources()
{
    static const bool registered = [] {
        initAppResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QIcon bundledIcon(const QString& name)
{
    ensureAppResources();
    const QString path = QStringLiteral(":/qrv/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon appIcon(const QString& name)
{
    return QIcon::fromTheme(name, bundledIcon(name));
}

} // namespace qrv::ui
