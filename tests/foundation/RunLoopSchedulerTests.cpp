/*
 * Runs the real scheduler with its threads. run() keeps the test thread busy with main-queue work
 * until stop() is called, so a test has to post its work, and the stop that ends it, beforehand.
 * The last test follows shutDown(), which waits for work already running and drops what is queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/RunLoopScheduler.h"

using namespace pane;

// The real run loop, driven only by its own work: no sleeps, no clocks read.
TEST(RunLoopScheduler, GlobalWorkHopsBackToTheMainThreadInOrder) {
    RunLoopScheduler scheduler(2);
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> ranOffMain{false};
    Scheduler::global(Priority::userInitiated).async([&] {
        ranOffMain = std::this_thread::get_id() != mainThread;
        for (int i = 0; i < 3; ++i)
            Scheduler::main().async([&, i] {
                // Compared by thread id with the thread that calls run(), which here is the test's
                // own.
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                order.push_back(i);
                // Stops from the last block, so the two before it have already run.
                if (i == 2)
                    scheduler.stop();
            });
    });
    scheduler.run();
    EXPECT_TRUE(ranOffMain);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RunLoopScheduler, ZeroDelayTimerRunsAfterQueuedWork) {
    RunLoopScheduler scheduler(1);
    std::vector<int> order;
    // Posted first but expected last: a delay of zero still lets queued work go ahead.
    Scheduler::main().asyncAfter(0, [&] {
        order.push_back(2);
        scheduler.stop();
    });
    Scheduler::main().async([&] { order.push_back(1); });
    scheduler.run();
    EXPECT_EQ(order.back(), 2);
}

TEST(RunLoopScheduler, AStopBeforeTheRunLoopStartsIsNotLost) {
    RunLoopScheduler scheduler(1);
    bool ran = false;
    // The stop is remembered, and run() returns without touching the block posted after it.
    scheduler.stop();
    Scheduler::main().async([&] { ran = true; });
    scheduler.run(); // returns at once instead of waiting for ever
    EXPECT_FALSE(ran);
}

TEST(RunLoopScheduler, ShutDownWaitsForRunningGlobalWorkAndDropsTheRest) {
    RunLoopScheduler scheduler(1);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<int> laterRuns{0};
    Scheduler::global(Priority::utility).async([&] {
        started = true;
        started.notify_all();
        release.wait(false);
        finished = true;
    });
    Scheduler::global(Priority::utility).async([&] { ++laterRuns; });
    // Without this wait shutDown() could come before the first block starts and drop it as well.
    started.wait(false);
    // The release needs a thread of its own, because shutDown() blocks the test thread until the
    // running block ends, and that block waits for the release.
    std::thread releaser([&] {
        // Released only once shutDown() is under way, so the queued work is the rest it drops.
        while (!scheduler.poolStopping())
            std::this_thread::yield();
        release = true;
        release.notify_all();
    });
    scheduler.shutDown();
    // Joined before the flags it refers to go out of scope.
    releaser.join();
    EXPECT_TRUE(finished) << "the running work ended before shutDown() returned";
    // Work posted after the shutdown is dropped too, and run() returns at once.
    Scheduler::global(Priority::utility).async([&] { ++laterRuns; });
    Scheduler::main().async([&] { ++laterRuns; });
    scheduler.run();
    EXPECT_EQ(laterRuns, 0);
}
