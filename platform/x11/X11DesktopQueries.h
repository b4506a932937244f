#pragma once

#include "platform/DesktopQueries.h"

// The desktop as the X server and the window manager describe it: the active window from
// _NET_ACTIVE_WINDOW, its process through the X-Resource extension, the stacking order from the
// root window's children. Without a window manager there is no active window: the title and
// the process name are empty then.
class X11DesktopQueries : public DesktopQueries {
public:
    QString ForegroundWindowTitle() const override;
    QString ForegroundProcessName() const override;
    // Compares the window's outer rectangle (its window manager frame when it has one) with
    // every viewable window stacked above it. A window that is not viewable, or not known to
    // the server, counts as not covered: whether it is shown at all is the caller's question.
    // Shapes and translucency are not considered; a window covers its whole rectangle.
    bool IsWindowCovered(WId window) const override;
};
