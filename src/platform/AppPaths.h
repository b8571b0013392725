// Where the program finds its bundled resources and keeps the user's files.
#pragma once

#include <QString>

namespace qrv {

class AppPaths {
public:
    // The program's name as users see it ("QRV Image Converter").
    static QString applicationName();
    // Path of a bundled resource, e.g. "DefaultPrefs.plist" or "images/loadimage.png".
    static QString resource(const QString& name);
    // ~/.local/share/QRVImageConverter
    static QString applicationSupportFolder();
};

} // namespace qrv
