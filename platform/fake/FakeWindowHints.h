#pragma once

#include "platform/WindowHints.h"

#include <QHash>
#include <QList>

// Test double: remembers the taskbar state asked for each window, and the dock panels.
class FakeWindowHints : public WindowHints {
public:
    QHash<WId, bool> skipTaskbar;
    QList<WId> dockPanels;
    void SetSkipTaskbar(WId window, bool skip) override { skipTaskbar[window] = skip; }
    void SetDockPanel(WId window) override { dockPanels.append(window); }
};
