#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// More states than any window manager defines.
constexpr long kMaxStates = 64;

Display* X11Display()
{
    // Only windows of the X platform are X windows: the offscreen platform has a display of its
    // own (for OpenGL) but gives its windows made-up numbers.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

void X11WindowHints::SetSkipTaskbar(WId window, bool skip)
{
    Display* display = X11Display();
    if (!display || !window)
        return;
    // A mapped window asks the window manager with a client message; the property is kept right
    // too, for a window not mapped yet (the manager reads it when mapping) and for a desktop
    // without a manager.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const auto xWindow = static_cast<Window>(window);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindow;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = static_cast<long>(skipTaskbar);
    event.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);

    // The property holds each state once: the atom is added only when missing and every copy of
    // it goes when the button is wanted back; the other states stay as they are.
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xWindow, state, 0, kMaxStates, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success && data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (atoms[i] != skipTaskbar)
                    states.push_back(static_cast<Atom>(atoms[i]));
            }
        }
        XFree(data);
    }
    if (skip)
        states.push_back(skipTaskbar);
    if (states.empty()) {
        XDeleteProperty(display, xWindow, state);
    } else {
        XChangeProperty(display, xWindow, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    }
    XFlush(display);
}

void X11WindowHints::SetDockPanel(WId window)
{
    Display* display = X11Display();
    if (!display || !window)
        return;
    const auto xWindow = static_cast<Window>(window);
    // Window managers keep docks above the others and neither frame nor move them.
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                           XInternAtom(display, "_NET_WM_STATE_STAYS_ON_TOP", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 4);
    XFlush(display);
}
