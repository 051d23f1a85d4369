#pragma once
// A scheduler for tests: one thread, virtual time, global work run in order on
// the test thread. Installs itself while it lives.

#include "foundation/Scheduler.h"

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace pane {

class TestScheduler final : public Scheduler {
public:
    TestScheduler();
    ~TestScheduler() override;
    TestScheduler(const TestScheduler&) = delete;
    TestScheduler& operator=(const TestScheduler&) = delete;

    Queue& mainQueue() override { return main_; }
    Queue& globalQueue(Priority) override { return global_; }
    bool isMainThread() const override { return !runningGlobal_; }
    double now() const override { return now_; }

    // Runs queued work (main and global, in posting order) until none is left;
    // timers not yet due stay. Returns how many items ran.
    int runUntilIdle();
    // Runs the first queued item only, so a test can act between two; false when
    // none is queued.
    bool runNext();
    // Moves virtual time forward, running every timer that falls due, in order.
    void advance(double seconds);
    bool idle() const { return ready_.empty(); }
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Item {
        Work work;
        bool global;
    };
    class TestQueue final : public Queue {
    public:
        TestQueue(TestScheduler& owner, bool global) : owner_(owner), global_(global) {}
        void async(Work work) override { owner_.ready_.push_back({std::move(work), global_}); }
        void asyncAfter(double seconds, Work work) override;

    private:
        TestScheduler& owner_;
        bool global_;
    };

    TestQueue main_{*this, false};
    TestQueue global_{*this, true};
    std::deque<Item> ready_;
    std::multimap<std::pair<double, std::uint64_t>, Item> timers_;
    std::uint64_t timerSeq_ = 0;
    double now_ = 0;
    bool runningGlobal_ = false;
};

} // namespace pane
