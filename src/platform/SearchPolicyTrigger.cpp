/*
 * Passes a search-policy change on to the registered callbacks through the main queue. A trigger
 * shares its State with the tasks queued for it, while the registry holds weak references only. A
 * change first drops the entries that are gone or cancelled, then queues one task for each that
 * remains. Cancelling sets a flag that each task checks before it calls back.
 */
#include "platform/SearchPolicyTrigger.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/Scheduler.h"
#include "platform/DirectoryNotifications.h"
#include "platform/DynamicStore.h"

namespace pane {

struct SearchPolicyTrigger::State {
    std::function<void()> callback;
    std::atomic<bool> cancelled{false};
};

namespace {
std::mutex registryMutex;
std::vector<std::weak_ptr<SearchPolicyTrigger::State>>& registry() {
    static std::vector<std::weak_ptr<SearchPolicyTrigger::State>> triggers;
    return triggers;
}
} // namespace

std::shared_ptr<SearchPolicyTrigger> SearchPolicyTrigger::create(unsigned eventMask,
                                                                 std::function<void()> callback) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    // Only a mask of 0 is special: its trigger is registered but cancelled from the start. Other
    // masks are all treated alike.
    if (eventMask == 0)
        state->cancelled = true;
    {
        std::lock_guard lock(registryMutex);
        registry().push_back(state);
    }
    return std::shared_ptr<SearchPolicyTrigger>(new SearchPolicyTrigger(std::move(state)));
}

// A queued task can keep the State alive after its trigger is gone, so it is this flag, not the
// release of the State, that silences the callback.
SearchPolicyTrigger::~SearchPolicyTrigger() {
    cancel();
}

void SearchPolicyTrigger::cancel() {
    state_->cancelled = true;
}

bool SearchPolicyTrigger::isCancelled() const {
    return state_->cancelled;
}

void SearchPolicyTrigger::searchPolicyChanged() {
    std::vector<std::shared_ptr<State>> live;
    {
        std::lock_guard lock(registryMutex);
        auto& triggers = registry();
        std::erase_if(triggers, [](const auto& weak) {
            const auto state = weak.lock();
            return !state || state->cancelled;
        });
        for (const auto& weak : triggers)
            live.push_back(weak.lock());
    }
    for (auto& state : live) {
        // A trigger cancelled before its turn on the main queue stays silent.
        Scheduler::main().async([state] {
            if (!state->cancelled)
                state->callback();
        });
    }
    // The dynamic store's watchers of the search-policy key hear of it too.
    notifyDynamicStoreKeyChanged(std::string(directory_notifications::searchPolicyChanged));
}

int SearchPolicyTrigger::liveCount() {
    std::lock_guard lock(registryMutex);
    int count = 0;
    for (const auto& weak : registry()) {
        const auto state = weak.lock();
        // Cancelled entries stay in the registry until the next change, so its size alone could
        // count too many.
        count += state && !state->cancelled ? 1 : 0;
    }
    return count;
}

} // namespace pane
