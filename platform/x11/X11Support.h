#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small Xlib helpers shared by the X11 implementations. The X headers stay in the .cpp files:
// their macros (None, Bool, Status, ...) clash with Qt's names.

typedef struct _XDisplay Display;
using XWindowId = unsigned long;

// Qt's own connection to the X server; nullptr when the program does not run on X11.
Display* QtX11Display();

// X errors (a window that vanished between two requests, an extension that is missing) go to
// one handler for the whole process, installed once, that counts them per connection and lets
// the program go on. Xlib keeps a single handler for all threads, so nobody may swap it back
// and forth: the reader of the clipboard works on a connection and thread of its own.
void InstallX11ErrorCounter();

// How many X errors the connection has had since it was opened (as far as they arrived).
unsigned long X11ErrorCount(Display* display);

// For its lifetime, tells whether a request on the connection failed. Errors of other
// connections never count here.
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
    unsigned long m_errorsBefore;
};

// A connection of its own to the X server, closed with the object; its errors are counted like
// all others.
class X11Connection {
public:
    explicit X11Connection(const QByteArray& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // nullptr when the server could not be reached.
    Display* display() const { return m_display; }

private:
    Display* m_display;
};

// The name of the display Qt is connected to (":0"); empty when the program is not on X11.
QByteArray QtX11DisplayName();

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
