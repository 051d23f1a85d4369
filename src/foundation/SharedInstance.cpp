#include "foundation/SharedInstance.h"

#include <algorithm>
#include <vector>

namespace pane::shared_instances {

namespace {
struct Entry {
    Reset reset;
    bool stays;
};

struct Registry {
    std::mutex mutex;
    // In the order the instances were made.
    std::vector<Entry> entries;
};

Registry& registry() {
    // Never destroyed: instances may still come and go while the program ends.
    static auto* const instance = new Registry();
    return *instance;
}

std::vector<Entry> snapshot() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.entries;
}

Reset newestDropped() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    const auto found =
        std::find_if(shared.entries.rbegin(), shared.entries.rend(), [](const Entry& e) { return !e.stays; });
    return found == shared.entries.rend() ? nullptr : found->reset;
}
} // namespace

void enter(Reset reset, bool stays) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.entries.push_back(Entry{reset, stays});
}

void leave(Reset reset) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.entries, [reset](const Entry& e) { return e.reset == reset && !e.stays; });
}

void resetAllForTesting() {
    // The resets run without the registry's lock: a destructor or a new kept
    // instance may ask for other instances.
    const auto entries = snapshot();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        entry->reset();
    while (const auto reset = newestDropped())
        reset();
}

} // namespace pane::shared_instances
