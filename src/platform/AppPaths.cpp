/*
 * Builds the program's display name, resource paths under the :/qrv/ prefix, and its folder in the
 * writable generic data location.
 */
#include "platform/AppPaths.h"

#include <QStandardPaths>

// Resources of a static library are registered explicitly, once.
static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace qrv {

QString AppPaths::applicationName()
{
    return QStringLiteral("QRV Image Converter");
}

QString AppPaths::resource(const QString& name)
{
    // Function-local static: the core resources are registered once, on the first lookup.
    static const bool registered = [] {
        initCoreResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/qrv/") + name;
}

QString AppPaths::applicationSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/QRVImageConverter");
}

} // namespace qrv
