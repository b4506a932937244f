#include "app/DisplayPlatform.h"

#include <QtGlobal>

QByteArray ForcedQtPlatform(const DisplayEnvironment& environment)
{
    if (!environment.qpaPlatform.trimmed().isEmpty())
        return {};
    // A compositor names its socket in WAYLAND_DISPLAY; some sessions leave it to the default
    // name and only say "wayland" in XDG_SESSION_TYPE, which Qt follows as well.
    const bool wayland = !environment.waylandDisplay.trimmed().isEmpty() ||
                         environment.sessionType.trimmed().toLower() == "wayland";
    return wayland ? QByteArray("xcb") : QByteArray();
}

QByteArray PreferX11Platform()
{
    const QByteArray platform = ForcedQtPlatform({qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
                                                  qgetenv("QT_QPA_PLATFORM")});
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    return platform;
}
