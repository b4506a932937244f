#pragma once

#include <functional>

// Runs slow work (copies, archives) on a worker thread while the calling thread's event loop
// keeps the windows painting; returns when the work is done, so effects stay in order. User
// input waits meanwhile. Without an event loop to serve (no application object, or called off
// the main thread) the work simply runs here. An exception thrown by the work is rethrown here.
void RunWhileWindowsPaint(const std::function<void()>& work);
