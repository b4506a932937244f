#include "platform/x11/X11DesktopQueries.h"

#include "platform/x11/X11Support.h"

#include <QRect>
#include <QRegion>

// The X headers come last: their macros would break Qt's headers.
#include <X11/Xlib.h>

namespace {

// The ancestor of the window that is a child of the root: the window manager's frame when it
// reparents, else the window itself. 0 when the window is unknown.
Window TopLevelAncestor(Display* display, Window window)
{
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}

QRect OuterRect(const XWindowAttributes& attributes)
{
    return QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                 attributes.height + 2 * attributes.border_width);
}

// Every visible window whose rectangle hides part of what lies below it.
bool Hides(Display* display, Window window, XWindowAttributes* attributes)
{
    return XGetWindowAttributes(display, window, attributes) && attributes->map_state == IsViewable
        && attributes->c_class == InputOutput;
}

} // namespace

QString X11DesktopQueries::ForegroundWindowTitle() const
{
    Display* display = QtX11Display();
    return WindowTitle(display, ActiveWindow(display));
}

QString X11DesktopQueries::ForegroundProcessName() const
{
    Display* display = QtX11Display();
    return WindowExecutableName(display, ActiveWindow(display));
}

bool X11DesktopQueries::IsWindowCovered(WId window) const
{
    Display* display = QtX11Display();
    if (!display || window == 0)
        return false;
    // Any window may vanish between two of these requests; such a window hides nothing.
    X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, Window(window), &attributes) || attributes.map_state != IsViewable)
        return false;
    const Window topLevel = TopLevelAncestor(display, Window(window));
    XWindowAttributes topLevelAttributes;
    if (topLevel == 0 || !XGetWindowAttributes(display, topLevel, &topLevelAttributes))
        return false;

    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, attributes.root, &root, &parent, &children, &count))
        return false;
    // The list runs from the bottom of the stacking order to the top.
    unsigned int position = 0;
    while (position < count && children[position] != topLevel)
        ++position;
    QRegion uncovered(OuterRect(topLevelAttributes));
    for (unsigned int i = count; i-- > position + 1 && !uncovered.isEmpty();) {
        XWindowAttributes above;
        if (Hides(display, children[i], &above))
            uncovered -= OuterRect(above);
    }
    if (children)
        XFree(children);
    // A window that left the tree meanwhile is covered by nothing.
    return position < count && uncovered.isEmpty();
}
