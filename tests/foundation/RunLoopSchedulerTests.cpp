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
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                order.push_back(i);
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
    Scheduler::main().asyncAfter(0, [&] {
        order.push_back(2);
        scheduler.stop();
    });
    Scheduler::main().async([&] { order.push_back(1); });
    scheduler.run();
    EXPECT_EQ(order.back(), 2);
}
