#pragma once

#include "platform/WindowHints.h"

#include <QHash>

// Test double: remembers the taskbar state asked for each window.
class FakeWindowHints : public WindowHints {
public:
    QHash<WId, bool> skipTaskbar;
    void SetSkipTaskbar(WId window, bool skip) override { skipTaskbar[window] = skip; }
};
