/*
 * Checks the scheduler that other tests use in place of the real one. Nothing runs when it is
 * posted: runUntilIdle() works off what is due, and advance() moves a virtual clock and runs the
 * timers it reaches. Background work runs within the same calls and only reports itself as off the
 * main thread, so the order is the same on each run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TestScheduler.h"

using namespace pane;

TEST(TestScheduler, MainQueueRunsInPostingOrder) {
    TestScheduler scheduler;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        Scheduler::main().async([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TestScheduler, AsyncAfterWaitsForVirtualTime) {
    TestScheduler scheduler;
    std::vector<std::string> order;
    // The later timer is set first, so the result shows ordering by due time, not by posting.
    Scheduler::main().asyncAfter(2.0, [&] { order.push_back("2.0"); });
    Scheduler::main().asyncAfter(0.5, [&] { order.push_back("0.5"); });
    // Does not move the clock, so timers that are not yet due stay waiting.
    scheduler.runUntilIdle();
    EXPECT_TRUE(order.empty());
    scheduler.advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"0.5"}));
    EXPECT_DOUBLE_EQ(scheduler.now(), 1.0);
    // Steps add up: 1.0 and 1.0 reach 2.0, and a timer due exactly then runs.
    scheduler.advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"0.5", "2.0"}));
}

TEST(TestScheduler, TimerSetFromATimerCountsFromItsOwnTime) {
    TestScheduler scheduler;
    double ranAt = -1;
    // The outer timer runs at 1.0 and the inner is due at 1.0 + 1.0 = 2.0, not at 5.0 + 1.0. One
    // advance() reaches both.
    Scheduler::main().asyncAfter(
        1.0, [&] { Scheduler::main().asyncAfter(1.0, [&] { ranAt = scheduler.now(); }); });
    scheduler.advance(5.0);
    EXPECT_DOUBLE_EQ(ranAt, 2.0);
}

TEST(TestScheduler, CancelledWorkNeverRuns) {
    TestScheduler scheduler;
    int ran = 0;
    auto debounce = WorkItem::make([&] { ++ran; });
    Scheduler::main().asyncAfter(2.0, debounce);
    scheduler.advance(1.0);
    // Cancelled at 1.0, halfway to its due time, so the clock passes 2.0 without running it.
    debounce->cancel();
    scheduler.advance(5.0);
    EXPECT_EQ(ran, 0);

    auto task = Task::onMain([&] { ++ran; });
    // Here the work is already due and only waits for the queue to run; cancelling still stops it.
    task.cancel();
    scheduler.runUntilIdle();
    EXPECT_EQ(ran, 0);
}

TEST(TestScheduler, GlobalWorkRunsOffMainAndPublishesBackOnMain) {
    TestScheduler scheduler;
    std::vector<std::string> seen;
    Task::detached(Priority::userInitiated, [&] {
        seen.push_back(Scheduler::onMainThread() ? "global on main" : "global");
        Scheduler::main().async(
            [&] { seen.push_back(Scheduler::onMainThread() ? "main" : "main off main"); });
    });
    // One call runs the background work and also the main-queue block it posts.
    scheduler.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"global", "main"}));
}

TEST(TestScheduler, RunningTaskSeesItsCancellation) {
    TestScheduler scheduler;
    bool sawCancel = false;
    // Declared before the assignment so that the block can refer to it; the block is only queued,
    // so the variable is set by the time it runs.
    Task task;
    task = Task::onMain([&] {
        task.cancel();
        // Cancelling does not interrupt a block that is running: it goes on and has to ask.
        sawCancel = Task::currentIsCancelled();
    });
    scheduler.runUntilIdle();
    EXPECT_TRUE(sawCancel);
}

TEST(TestScheduler, ADelayedTaskRunsOffMainAtItsTimeUnlessCancelledWhileWaiting) {
    TestScheduler scheduler;
    std::vector<std::string> ran;
    // The returned handle is dropped here, and the task still runs.
    Task::detachedAfter(Priority::userInitiated, 0.2,
                        [&] { ran.push_back(Scheduler::onMainThread() ? "main" : "global"); });
    auto cancelled = Task::detachedAfter(Priority::userInitiated, 0.2, [&] { ran.push_back("cancelled"); });
    scheduler.advance(0.1);
    cancelled.cancel();
    // The clock stands at 0.19, just short of 0.2, so neither task may have run; the next 0.01
    // makes them due.
    scheduler.advance(0.09);
    EXPECT_TRUE(ran.empty());
    scheduler.advance(0.01);
    scheduler.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"global"}));
}
