#pragma once

#include "platform/WindowHints.h"

// _NET_WM_STATE_SKIP_TASKBAR and the dock window type through the window manager (EWMH).
class X11WindowHints : public WindowHints {
public:
    void SetSkipTaskbar(WId window, bool skip) override;
    void SetDockPanel(WId window) override;
};
