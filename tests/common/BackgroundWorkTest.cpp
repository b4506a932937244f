#include "common/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

TEST(BackgroundWork, EventsRunWhileTheWorkerWorks)
{
    std::atomic<bool> workDone = false;
    int ticksDuringWork = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!workDone)
            ++ticksDuringWork;
    });
    ticker.start(5);
    Qt::HANDLE workerThread = nullptr;
    RunWhileWindowsPaint([&] {
        workerThread = QThread::currentThreadId();
        QThread::msleep(150);
        workDone = true;
    });
    EXPECT_TRUE(workDone) << "returns only when the work is done";
    EXPECT_NE(workerThread, QThread::currentThreadId());
    EXPECT_GT(ticksDuringWork, 0) << "the event loop ran meanwhile";
}

TEST(BackgroundWork, TheWorkersErrorReachesTheCaller)
{
    EXPECT_THROW(RunWhileWindowsPaint([] { throw std::runtime_error("disk gone"); }), std::runtime_error);
}
