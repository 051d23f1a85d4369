/*
 * Runs posted work on the calling thread against a clock that only advance() moves. Due timers go
 * one by one from the ordered map to the ready queue, which runNext() empties from the front.
 */
#include "foundation/TestScheduler.h"

namespace pane {

TestScheduler::TestScheduler() {
    install();
}

TestScheduler::~TestScheduler() {
    uninstall();
}

void TestScheduler::TestQueue::asyncAfter(double seconds, Work work) {
    const double due = owner_.now_ + (seconds > 0 ? seconds : 0);
    // The sequence number breaks ties, so timers due at the same time run in posting order.
    owner_.timers_.emplace(std::make_pair(due, owner_.timerSeq_++), Item{std::move(work), global_});
}

int TestScheduler::runUntilIdle() {
    int ran = 0;
    while (runNext())
        ++ran;
    return ran;
}

bool TestScheduler::runNext() {
    if (ready_.empty())
        return false;
    Item item = std::move(ready_.front());
    ready_.pop_front();
    const bool outer = runningGlobal_;
    runningGlobal_ = item.global;
    item.work();
    runningGlobal_ = outer;
    return true;
}

void TestScheduler::advance(double seconds) {
    const double target = now_ + (seconds > 0 ? seconds : 0);
    runUntilIdle();
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto node = timers_.extract(timers_.begin());
        now_ = node.key().first;
        ready_.push_back(std::move(node.mapped()));
        // Emptied before the next timer is looked at, so a timer this work posts within the target
        // still runs in this call.
        runUntilIdle();
    }
    now_ = target;
}

} // namespace pane
