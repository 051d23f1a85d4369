#pragma once
// The scheduler: the main queue, timers, global queues and tasks.
//
// All pane state lives on the main queue. The program installs a RunLoopScheduler
// (a real run loop on the main thread plus a thread pool); tests install a
// TestScheduler (one thread, virtual time).

#include <atomic>
#include <functional>
#include <memory>

namespace pane {

enum class Priority { userInteractive, userInitiated, defaultPriority, utility, background };

using Work = std::function<void()>;

// Work that can be cancelled before it runs (the debounces).
class WorkItem {
public:
    explicit WorkItem(Work work) : work_(std::move(work)) {}
    static std::shared_ptr<WorkItem> make(Work work) { return std::make_shared<WorkItem>(std::move(work)); }
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    void perform();

private:
    Work work_;
    std::atomic<bool> cancelled_{false};
};
using WorkItemRef = std::shared_ptr<WorkItem>;

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Work work) = 0;
    virtual void asyncAfter(double seconds, Work work) = 0;
    void async(const WorkItemRef& item) {
        async([item] { item->perform(); });
    }
    void asyncAfter(double seconds, const WorkItemRef& item) {
        asyncAfter(seconds, [item] { item->perform(); });
    }
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The installed scheduler; aborts with a message when none is installed.
    static Scheduler& current();
    static bool installed();
    static Queue& main() { return current().mainQueue(); }
    static Queue& global(Priority priority = Priority::defaultPriority) {
        return current().globalQueue(priority);
    }
    static bool onMainThread() { return installed() && current().isMainThread(); }

    virtual Queue& mainQueue() = 0;
    virtual Queue& globalQueue(Priority priority) = 0;
    virtual bool isMainThread() const = 0;
    // Seconds on a monotonic clock (virtual in tests).
    virtual double now() const = 0;

protected:
    // Schedulers install themselves for their lifetime.
    void install();
    void uninstall();
};

// A unit of asynchronous work with cooperative cancellation.
class Task {
public:
    Task() = default;
    // A task bound to the main queue.
    static Task onMain(Work work, Priority priority = Priority::defaultPriority);
    // A task on a global queue, not bound to the caller.
    static Task detached(Priority priority, Work work);
    // A detached task that first waits `seconds`; cancelled during the wait, it
    // ends without running `work`.
    static Task detachedAfter(Priority priority, double seconds, Work work);

    void cancel();
    bool isCancelled() const;
    bool valid() const { return static_cast<bool>(state_); }
    // Inside a running task: whether it was cancelled.
    static bool currentIsCancelled();

    struct State {
        std::atomic<bool> cancelled{false};
    };

private:
    static Task start(Queue& queue, Work work);
    static Work running(const std::shared_ptr<State>& state, Work work);
    std::shared_ptr<State> state_;
};

} // namespace pane
