#pragma once
// SIGINT and SIGTERM, taken by a thread of their own so the run loop stops
// between two pieces of work, never inside one. Made before any other thread,
// so every thread inherits the blocked signals and none is hit by one; a signal
// that comes before watch() waits for it and is not lost.

#include <functional>
#include <thread>

namespace pane {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Calls `received` on the watching thread for each signal, until stop().
    void watch(std::function<void()> received);
    // Ends the watching thread; no call of `received` runs after it returns.
    void stop();

private:
    int signals_ = -1;   // a signalfd
    int stopEvent_ = -1; // an eventfd
    std::thread watcher_;
};

} // namespace pane
