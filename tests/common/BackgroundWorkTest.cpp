#include "common/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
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

namespace {

// Counts the keys it is given, in order.
class KeyTarget : public QObject {
public:
    QString keys;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys += static_cast<QKeyEvent*>(event)->text();
        return QObject::event(event);
    }
};

void PostKey(QObject* receiver, const QString& text)
{
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text));
}

} // namespace

// Nested store and file work holds the captures once per work, lets other events run at each
// step, and keeps the guarded window's input until the outermost work has ended; then that
// input arrives in the order it was given. Input to other windows is not held.
TEST(NestedWork, HoldsCapturesAndTheWindowsInputUntilTheWorkEnds)
{
    KeyTarget window;
    KeyTarget other;
    QStringList holds;
    const auto holdNamed = [&](const QString& name) {
        WorkHold hold;
        hold.holdCaptures = [&holds, name] { holds << QStringLiteral("hold ") + name; };
        hold.releaseCaptures = [&holds, name] { holds << QStringLiteral("release ") + name; };
        hold.isWindowPart = [&window](const QObject* receiver) { return receiver == &window; };
        return hold;
    };
    QString seenAtTheEnd;
    bool stepRan = false;
    {
        const NestedWork outer(holdNamed(QStringLiteral("outer")));
        PostKey(&window, QStringLiteral("a"));
        PostKey(&other, QStringLiteral("x"));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { stepRan = true; }, Qt::QueuedConnection);
        outer.Step();
        EXPECT_TRUE(stepRan) << "events other than input run at a step";
        EXPECT_EQ(other.keys, QStringLiteral("x")) << "only the guarded window's input waits";
        {
            const NestedWork inner(holdNamed(QStringLiteral("inner")));
            PostKey(&window, QStringLiteral("b"));
            inner.RunOnWorker([&] { PostKey(&window, QStringLiteral("c")); });
        }
        // What the inner work kept is still held by the outer one.
        PostKey(&window, QStringLiteral("d"));
        outer.Step();
        seenAtTheEnd = window.keys;
    }
    EXPECT_TRUE(seenAtTheEnd.isEmpty()) << "delivered during the work: " << seenAtTheEnd.toStdString();
    EXPECT_EQ(holds, (QStringList{QStringLiteral("hold outer"), QStringLiteral("hold inner"), QStringLiteral("release inner"),
                                  QStringLiteral("release outer")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, QStringLiteral("abcd")) << "none lost, in order";
    PostKey(&window, QStringLiteral("e"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, QStringLiteral("abcde")) << "nothing is held after the work";
}
