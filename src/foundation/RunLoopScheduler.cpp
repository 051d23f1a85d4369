/*
 * Runs main-queue work on one thread and global-queue work on a pool, each side with its own
 * mutex, condition variable and stop flag. Posting stores work under the lock and wakes a waiter;
 * run() and poolWorker() take it out and call it unlocked, so work may itself post more. Delayed
 * work for either side waits in the run loop's timer map, so pool timers advance only while run()
 * is looping. Shutdown stops the loop, joins the pool, then discards what is left.
 */
#include "foundation/RunLoopScheduler.h"

#include <algorithm>

namespace pane {

RunLoopScheduler::RunLoopScheduler(unsigned poolThreads) : mainThread_(std::this_thread::get_id()) {
    // Made in enum order, because globalQueue() uses the priority's value as the index.
    for (int p = 0; p <= static_cast<int>(Priority::background); ++p)
        pools_.emplace_back(*this, static_cast<Priority>(p));
    // The thread count may be reported as 0 when unknown; the clamp then gives 2, while 16 gives
    // 8.
    if (poolThreads == 0)
        poolThreads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < poolThreads; ++i)
        workers_.emplace_back([this] { poolWorker(); });
    install();
}

RunLoopScheduler::~RunLoopScheduler() {
    // Comes before uninstall(), so destructors of dropped work can still reach the installed
    // scheduler.
    shutDown();
    uninstall();
}

void RunLoopScheduler::shutDown() {
    stop();
    // Joined before dropping, since pool work still running may post to the main queue until it
    // ends.
    joinPool();
    dropPendingWork();
}

bool RunLoopScheduler::poolStopping() const {
    std::lock_guard lock(poolMutex_);
    return poolStopping_;
}

void RunLoopScheduler::joinPool() {
    {
        std::lock_guard lock(poolMutex_);
        poolStopping_ = true;
    }
    poolWake_.notify_all();
    for (auto& worker : workers_) {
        // Lets shutDown() run twice, once by a direct call and again from the destructor.
        if (worker.joinable())
            worker.join();
    }
}

void RunLoopScheduler::dropPendingWork() {
    // Destroyed outside the locks: a capture's destructor may post more work.
    std::deque<Work> ready;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, Work> timers;
    std::multimap<std::pair<int, std::uint64_t>, Work> pool;
    {
        std::lock_guard lock(mainMutex_);
        // Set under the same lock as the swap, so no work can slip into the emptied queues
        // afterwards.
        shutDown_ = true;
        ready.swap(mainReady_);
        timers.swap(timers_);
    }
    {
        std::lock_guard lock(poolMutex_);
        pool.swap(poolReady_);
    }
}

Queue& RunLoopScheduler::globalQueue(Priority priority) {
    return pools_[static_cast<std::size_t>(priority)];
}

double RunLoopScheduler::now() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void RunLoopScheduler::MainQueue::async(Work work) {
    {
        std::lock_guard lock(owner_.mainMutex_);
        if (owner_.shutDown_)
            return; // after shutDown(): dropped, outside the lock
        owner_.mainReady_.push_back(std::move(work));
    }
    owner_.mainWake_.notify_one();
}

void RunLoopScheduler::MainQueue::asyncAfter(double seconds, Work work) {
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(0.0, seconds)));
    {
        std::lock_guard lock(owner_.mainMutex_);
        if (owner_.shutDown_)
            return;
        // The sequence number keeps timers with an equal due time in the order they were posted.
        owner_.timers_.emplace(std::make_pair(due, owner_.timerSeq_++), std::move(work));
    }
    owner_.mainWake_.notify_one();
}

void RunLoopScheduler::PoolQueue::async(Work work) {
    {
        std::lock_guard lock(owner_.poolMutex_);
        if (owner_.poolStopping_)
            return;
        // The lowest key runs first: userInteractive is 0 and background 4, and within one
        // priority the sequence number keeps posting order.
        owner_.poolReady_.emplace(std::make_pair(static_cast<int>(priority_), owner_.poolSeq_++),
                                  std::move(work));
    }
    owner_.poolWake_.notify_one();
}

void RunLoopScheduler::PoolQueue::asyncAfter(double seconds, Work work) {
    // Timers live on the run loop; when due they hop to the pool.
    owner_.main_.asyncAfter(seconds, [this, work = std::move(work)]() mutable { async(std::move(work)); });
}

void RunLoopScheduler::run() {
    mainThread_ = std::this_thread::get_id();
    std::unique_lock lock(mainMutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        // Due timers join the back of the ready queue, behind work already posted.
        while (!timers_.empty() && timers_.begin()->first.first <= now) {
            auto node = timers_.extract(timers_.begin());
            mainReady_.push_back(std::move(node.mapped()));
        }
        if (!mainReady_.empty()) {
            Work work = std::move(mainReady_.front());
            mainReady_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            // Goes round after each piece of work, so a stop() or a newly due timer is noticed
            // before the next one.
            continue;
        }
        if (timers_.empty())
            mainWake_.wait(lock);
        else
            mainWake_.wait_until(lock, timers_.begin()->first.first);
    }
}

void RunLoopScheduler::stop() {
    {
        std::lock_guard lock(mainMutex_);
        stopping_ = true;
    }
    mainWake_.notify_all();
}

void RunLoopScheduler::poolWorker() {
    std::unique_lock lock(poolMutex_);
    while (true) {
        poolWake_.wait(lock, [this] { return poolStopping_ || !poolReady_.empty(); });
        // Tested before taking work, so what is still queued at a stop is left for
        // dropPendingWork().
        if (poolStopping_)
            return;
        auto node = poolReady_.extract(poolReady_.begin());
        lock.unlock();
        node.mapped()();
        lock.lock();
    }
}

} // namespace pane
