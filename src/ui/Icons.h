// The icons of the application's commands: the desktop theme's icon when the
// theme has one, otherwise our own drawing bundled as an SVG resource, so the
// windows look complete on any desktop.
#pragma once

#include <QIcon>

namespace qrv::ui {

// The theme icon `name` (freedesktop naming), else ":/qrv/icons/<name>.svg".
QIcon appIcon(const QString& name);
// The bundled drawing only.
QIcon bundledIcon(const QString& name);
// Registers the application's resources (icons, quick-tips pictures); every
// reader of ":/qrv/icons" or ":/qrv/tips" calls it first.
void ensureAppResources();

} // namespace qrv::ui
