/*
 * Sends one Notify call to the freedesktop notification service on the session bus and returns at
 * once, ignoring the reply and any error.
 */
#include "ui/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

#include "platform/AppPaths.h"

namespace qrv::ui {

void notifyDesktop(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Arguments follow Notify's order: app name, replaces id 0 for a new notification, icon,
    // summary, body, no actions, the desktop-entry hint, then timeout -1 for the server's default.
    call << AppPaths::applicationName() << uint(0) << QStringLiteral("io.github.qrv.ImageConverter") << summary << body
         << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.qrv.ImageConverter")}} << int(-1);
    bus.asyncCall(call);
}

} // namespace qrv::ui
