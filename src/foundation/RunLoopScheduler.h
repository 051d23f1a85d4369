#pragma once
// The program's scheduler: a run loop on the thread that calls run(), timers on a
// steady clock, and a pool of threads for the global queues.

#include "foundation/Scheduler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pane {

class RunLoopScheduler final : public Scheduler {
public:
    explicit RunLoopScheduler(unsigned poolThreads = 0);
    ~RunLoopScheduler() override;
    RunLoopScheduler(const RunLoopScheduler&) = delete;
    RunLoopScheduler& operator=(const RunLoopScheduler&) = delete;

    Queue& mainQueue() override { return main_; }
    Queue& globalQueue(Priority priority) override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    double now() const override;
    // Whether shutDown() has begun stopping the global queues' threads.
    bool poolStopping() const;

    // Runs main-queue work on the calling thread until stop(); returns at once
    // when stop() came first, so a stop is never lost.
    void run();
    // Safe from any thread, including signal-watching threads.
    void stop();
    // After run(): waits for the global queues' running work, then drops all work
    // not yet run, so nothing runs while the program takes down what work uses.
    // Later work is dropped as it comes.
    void shutDown();

private:
    using Clock = std::chrono::steady_clock;
    class MainQueue final : public Queue {
    public:
        explicit MainQueue(RunLoopScheduler& owner) : owner_(owner) {}
        void async(Work work) override;
        void asyncAfter(double seconds, Work work) override;

    private:
        RunLoopScheduler& owner_;
    };
    class PoolQueue final : public Queue {
    public:
        PoolQueue(RunLoopScheduler& owner, Priority priority) : owner_(owner), priority_(priority) {}
        void async(Work work) override;
        void asyncAfter(double seconds, Work work) override;

    private:
        RunLoopScheduler& owner_;
        Priority priority_;
    };

    void poolWorker();
    void joinPool();
    void dropPendingWork();

    std::thread::id mainThread_;
    Clock::time_point start_ = Clock::now();
    MainQueue main_{*this};
    std::vector<PoolQueue> pools_;

    std::mutex mainMutex_;
    std::condition_variable mainWake_;
    std::deque<Work> mainReady_;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, Work> timers_;
    std::uint64_t timerSeq_ = 0;
    bool stopping_ = false;
    bool shutDown_ = false;

    mutable std::mutex poolMutex_;
    std::condition_variable poolWake_;
    std::multimap<std::pair<int, std::uint64_t>, Work> poolReady_;
    std::uint64_t poolSeq_ = 0;
    bool poolStopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace pane
