#pragma once

#include <QWindow>

// What the window manager is asked about the program's own windows.
class WindowHints {
public:
    virtual ~WindowHints() = default;
    // Keeps the window's button off the taskbar (or puts it back).
    virtual void SetSkipTaskbar(WId window, bool skip) = 0;
};
