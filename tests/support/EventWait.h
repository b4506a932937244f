#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs events until the condition holds or ten seconds have passed; false then.
inline bool WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
