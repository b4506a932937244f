#pragma once

#include "platform/DesktopQueries.h"

#include <QList>
#include <QString>

// Test double of the desktop: answers what the test set.
class FakeDesktopQueries : public DesktopQueries {
public:
    QString ForegroundWindowTitle() const override { return foregroundWindowTitle; }
    QString ForegroundProcessName() const override { return foregroundProcessName; }
    bool IsWindowCovered(WId window) const override { return coveredWindows.contains(window); }

    QString foregroundWindowTitle;
    QString foregroundProcessName;
    // The windows IsWindowCovered says yes for.
    QList<WId> coveredWindows;
};
