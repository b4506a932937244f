/*
 * Keeps the windows painting while slow work occupies the window thread. RunWhileWindowsPaint
 * moves the work to a worker thread and spins a local event loop until it ends;
 * KeepWindowsPainting serves pending events once, between two pieces of work. NestedWork wraps
 * both for a whole scope: its constructor holds captures and enters the shared InputGate, its
 * destructor undoes this. The gate filters events for the whole application, so nested scopes
 * share one queue of waiting input, which is handed on when the last scope leaves.
 */
#include "common/BackgroundWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool OnTheEventLoopsThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

bool IsDeferredInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

// A drop cannot wait: what it carries belongs to the drag, which ends with it.
bool IsRefusedDrag(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// Keeps the input meant for the guarded windows while work runs, and hands it on in order once
// the outermost work has ended. The event loop already leaves input from the window system
// waiting; this also holds what reaches the window anyway (posted input, a loop run by someone
// without that flag).
class InputGate : public QObject {
public:
    static InputGate& Instance()
    {
        // The gate is a child of the application object and is deleted with it. The QPointer then
        // turns null, so a later application object gets a new gate instead of a dangling pointer.
        static QPointer<InputGate> gate;
        if (!gate)
            gate = new InputGate(QCoreApplication::instance());
        return *gate;
    }

    void Enter(std::function<bool(const QObject*)> isWindowPart)
    {
        // The filter goes in with the first scope only; inner scopes just add their window test.
        if (m_windows.empty())
            QCoreApplication::instance()->installEventFilter(this);
        m_windows.push_back(std::move(isWindowPart));
    }

    void Leave()
    {
        // Removes the newest entry, which relies on scopes ending in the reverse order of their
        // start.
        m_windows.pop_back();
        if (!m_windows.empty())
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> waiting;
        std::swap(waiting, m_waiting);
        for (auto& [receiver, event] : waiting) {
            // postEvent takes ownership, hence release(). If the receiver was destroyed meanwhile,
            // the event stays in its unique_ptr and is freed with the list.
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const bool deferred = IsDeferredInput(event->type());
        if ((!deferred && !IsRefusedDrag(event->type())) || !IsWindowPart(receiver))
            return false;
        if (deferred) {
            // The original event belongs to its sender and ends after delivery, so a clone is
            // kept. Returning true below stops the original from reaching the receiver.
            m_waiting.emplace_back(receiver, event->clone());
        } else {
            event->ignore();
        }
        return true;
    }

private:
    explicit InputGate(QObject* parent)
        : QObject(parent)
    {
    }

    bool IsWindowPart(const QObject* receiver) const
    {
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [receiver](const auto& isWindowPart) { return isWindowPart(receiver); });
    }

    std::vector<std::function<bool(const QObject*)>> m_windows;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_waiting;
};

} // namespace

void RunWhileWindowsPaint(const std::function<void()>& work)
{
    if (!OnTheEventLoopsThread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a std::thread's function would terminate the program, so it is
            // carried over to the calling thread.
            failure = std::current_exception();
        }
        // Queued, so the quit is handled inside the loop. If the work ends before exec() starts,
        // the call waits in the queue; a direct quit at that moment would be lost and exec() would
        // not return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join the worker no longer touches loop or failure, so failure can be read without
    // a lock.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void KeepWindowsPainting()
{
    if (OnTheEventLoopsThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

NestedWork::NestedWork(WorkHold hold)
    : m_hold(std::move(hold))
{
    if (m_hold.holdCaptures)
        m_hold.holdCaptures();
    if (m_hold.isWindowPart && OnTheEventLoopsThread()) {
        InputGate::Instance().Enter(m_hold.isWindowPart);
        // Records that the gate was entered, so the destructor leaves it only in that case and the
        // gate's list stays balanced.
        m_gated = true;
    }
}

NestedWork::~NestedWork()
{
    // The held copies are taken from the event loop, as is the input that waited.
    if (m_hold.releaseCaptures)
        m_hold.releaseCaptures();
    if (m_gated)
        InputGate::Instance().Leave();
}

void NestedWork::Step() const
{
    KeepWindowsPainting();
}

std::function<void()> NestedWork::Stepper() const
{
    return [] { KeepWindowsPainting(); };
}

void NestedWork::RunOnWorker(const std::function<void()>& work) const
{
    RunWhileWindowsPaint(work);
}
