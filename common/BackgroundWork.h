#pragma once

#include <functional>

class QObject;

// Runs slow work (copies, archives) on a worker thread while the calling thread's event loop
// keeps the windows painting; returns when the work is done, so effects stay in order. User
// input waits meanwhile. Without an event loop to serve (no application object, or called off
// the main thread) the work simply runs here. An exception thrown by the work is rethrown here.
void RunWhileWindowsPaint(const std::function<void()>& work);

// Lets pending events run once, so the windows paint and timers fire; user input waits.
void KeepWindowsPainting();

// What has to wait while slow store or file work lets the window thread serve events. The
// program passes its own in: common/ and store/ never reach for the captures or a window.
struct WorkHold {
    // Captures wait meanwhile: copies are still read at once, since their owner may exit; only
    // storing them waits, and they are stored in order once released. Either may be empty.
    std::function<void()> holdCaptures;
    std::function<void()> releaseCaptures;
    // Whether an event's receiver is the window, or a part of it, whose input waits for the end
    // of the work. Empty: no window is guarded beyond what the event loop leaves out.
    std::function<bool(const QObject* receiver)> isWindowPart;
};

// Slow store or file work on the window thread, for as long as the object lives. The captures
// are held, and wherever the work lets events run (Step, RunOnWorker) the windows paint and
// timers fire while user input is not delivered to the window: it waits and is delivered, in
// order, once the outermost work has ended (drags onto the window are refused meanwhile). Nests.
class NestedWork {
public:
    explicit NestedWork(WorkHold hold = {});
    ~NestedWork();
    NestedWork(const NestedWork&) = delete;
    NestedWork& operator=(const NestedWork&) = delete;

    // Lets pending events run between two pieces of the work.
    void Step() const;
    // Step as a callback, for work that takes one.
    std::function<void()> Stepper() const;
    // Runs blocking work on a worker thread and returns when it is done, the windows painting.
    void RunOnWorker(const std::function<void()>& work) const;

private:
    WorkHold m_hold;
    bool m_gated = false;
};
