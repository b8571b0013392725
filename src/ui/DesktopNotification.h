// A desktop notification (org.freedesktop.Notifications over the session
// bus), for news the user should see while working in another window. Sent
// without waiting; nothing happens where no notification service runs.
//
// Threading: main thread only.
#pragma once

#include <QString>

namespace qrv::ui {

void notifyDesktop(const QString& summary, const QString& body);

} // namespace qrv::ui
