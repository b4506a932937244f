#pragma once

#include <QWindow>

// What the window manager is asked about the program's own windows.
class WindowHints {
public:
    virtual ~WindowHints() = default;
    // Keeps the window's button off the taskbar (or puts it back).
    virtual void SetSkipTaskbar(WId window, bool skip) = 0;
    // A panel hanging from a screen edge: kept above every window, off the taskbar and the
    // pager, and left where it puts itself (partly off the screen too). Asked before mapping.
    virtual void SetDockPanel(WId window) = 0;
};
