#pragma once

#include <QByteArray>

// The clipboard watcher, the global hot key, key injection and window placement all speak X11.
// In a Wayland session the program therefore asks Qt for its X11 platform and runs on XWayland;
// a platform the user chose through QT_QPA_PLATFORM is kept.

// The environment variables the choice depends on, as the process sees them (empty = unset).
struct DisplayEnvironment {
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
};

// The platform to set in QT_QPA_PLATFORM before the application object is created: "xcb" in a
// Wayland session where the user chose none, else empty (Qt's own choice stands).
QByteArray ForcedQtPlatform(const DisplayEnvironment& environment);

// Reads the process environment and sets QT_QPA_PLATFORM when ForcedQtPlatform says so.
// Returns the platform set, or empty.
QByteArray PreferX11Platform();
