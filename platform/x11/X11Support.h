#pragma once

#include <QString>

#include <optional>

// Small Xlib helpers shared by the X11 implementations. The X headers stay in the .cpp files:
// their macros (None, Bool, Status, ...) clash with Qt's names.

typedef struct _XDisplay Display;
using XWindowId = unsigned long;

// Qt's own connection to the X server; nullptr when the program does not run on X11.
Display* QtX11Display();

// For its lifetime, X errors (a window that vanished between two requests, an extension that is
// missing) are counted instead of reaching the previous handler, which may abort the program.
// The previous handler comes back when the trap ends. One thread only: the GUI thread.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // True when an error arrived since the trap was set (waits for the server's answers first).
    bool HadError();

private:
    Display* m_display;
    // Kept as a plain function pointer so this header needs no X types.
    void (*m_previousHandler)();
    unsigned long m_errorsBefore;
};

// The window that owns the selection ("CLIPBOARD", "PRIMARY"); 0 when nobody owns it.
XWindowId SelectionOwner(Display* display, const char* selection);

// The window that has the focus according to the window manager (_NET_ACTIVE_WINDOW); 0 when
// there is no window manager or no active window.
XWindowId ActiveWindow(Display* display);

// The window's title: _NET_WM_NAME, else WM_NAME; empty when it has none.
QString WindowTitle(Display* display, XWindowId window);

// The process id of the client that created the window, from the X-Resource extension, else from
// the window's _NET_WM_PID; nullopt when neither is known.
std::optional<long> WindowProcessId(Display* display, XWindowId window);

// The file name of the process's executable (/proc/PID/exe); empty when it cannot be read.
QString ProcessExecutableName(long pid);

// ProcessExecutableName of the window's client; empty when unknown or the window is 0.
QString WindowExecutableName(Display* display, XWindowId window);
