/*
 * Holds the process-wide scheduler pointer and wraps task work so that it can be cancelled. The
 * Task handle and the queued wrapper share one State, so cancel() reaches work still waiting, and
 * dropping the handle cancels nothing. While the work runs, a thread-local pointer to that State
 * lets currentIsCancelled() answer without a handle.
 */
#include "foundation/Scheduler.h"

#include <cstdio>
#include <cstdlib>

namespace pane {

namespace {
std::atomic<Scheduler*> installedScheduler{nullptr};
}

void WorkItem::perform() {
    if (!cancelled_ && work_)
        work_();
}

Scheduler& Scheduler::current() {
    auto* scheduler = installedScheduler.load();
    if (!scheduler) {
        std::fputs("No scheduler is installed. This is a programming error.\n", stderr);
        std::abort();
    }
    return *scheduler;
}

bool Scheduler::installed() {
    return installedScheduler.load() != nullptr;
}

void Scheduler::install() {
    installedScheduler = this;
}

void Scheduler::uninstall() {
    Scheduler* expected = this;
    // Clears the pointer only if it still names this scheduler, so one installed later stays in
    // place.
    installedScheduler.compare_exchange_strong(expected, nullptr);
}

namespace {
thread_local Task::State* runningTask = nullptr;
}

Work Task::running(const std::shared_ptr<State>& state, Work work) {
    return [state, work = std::move(work)] {
        // Remembered because work may run another task's wrapper on the same thread; the outer
        // task becomes current again afterwards.
        auto* outer = runningTask;
        runningTask = state.get();
        // The flag is read once, just before the start; work already running has to ask
        // currentIsCancelled() itself.
        if (!state->cancelled)
            work();
        runningTask = outer;
    };
}

Task Task::start(Queue& queue, Work work) {
    Task task;
    task.state_ = std::make_shared<State>();
    queue.async(running(task.state_, std::move(work)));
    return task;
}

Task Task::detachedAfter(Priority priority, double seconds, Work work) {
    Task task;
    task.state_ = std::make_shared<State>();
    Scheduler::global(priority).asyncAfter(seconds, running(task.state_, std::move(work)));
    return task;
}

Task Task::onMain(Work work, Priority) {
    return start(Scheduler::main(), std::move(work));
}

Task Task::detached(Priority priority, Work work) {
    return start(Scheduler::global(priority), std::move(work));
}

void Task::cancel() {
    if (state_)
        state_->cancelled = true;
}

bool Task::isCancelled() const {
    return state_ && state_->cancelled;
}

bool Task::currentIsCancelled() {
    return runningTask && runningTask->cancelled;
}

} // namespace pane
