#pragma once

#include <QString>
#include <QWindow>

// Questions about the other windows on the desktop.
class DesktopQueries {
public:
    virtual ~DesktopQueries() = default;

    // Title of the window that has the focus; empty when there is none.
    virtual QString ForegroundWindowTitle() const = 0;
    // Executable file name of the process of the window that has the focus; empty when unknown.
    virtual QString ForegroundProcessName() const = 0;
    // True when the top-level window is mapped but the windows stacked above it hide every part
    // of it.
    virtual bool IsWindowCovered(WId window) const = 0;
};
