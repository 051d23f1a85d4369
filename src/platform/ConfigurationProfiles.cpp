/*
 * Turns file events on the managed preferences folder into one notification per burst of changes.
 * folderChanged schedules postChanges, which reads the folder again, compares it with the last
 * snapshot and posts the domains that differ. The snapshot, the event source and the waiting item
 * share one mutex, which is released before a notification is posted or the source is cancelled.
 */
#include "platform/ConfigurationProfiles.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/FileEvents.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceFiles.h"

namespace pane::configuration_profiles {

namespace fs = std::filesystem;

namespace {
constexpr const char* profileSuffix = ".json";

using Snapshot = std::map<std::string, nlohmann::json>;

struct Watch {
    std::mutex mutex;
    file_events::SourceRef source;
    Snapshot known;
    WorkItemRef pendingPost;
};

// Allocated once and never freed, so an event or a timer that fires late during exit still finds a
// valid mutex.
Watch& watch() {
    static auto* const instance = new Watch();
    return *instance;
}

// Every domain's forced values as the folder holds them now.
Snapshot readProfiles() {
    Snapshot profiles;
    const auto machine = AccountAdministration::machine();
    const auto folder = machine ? machine->resolve(preference_files::managedPreferencesFolder) : std::nullopt;
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error))
        return profiles;
    for (const auto& entry : fs::directory_iterator(*folder, error)) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || entry.path().extension() != profileSuffix || name.front() == '.')
            continue;
        const auto domain = entry.path().stem().string();
        if (const auto file = preference_files::forcedValuesFile(domain))
            profiles[domain] = preference_files::read(*file);
    }
    return profiles;
}

// With a=1, b=2 before and a=1, b=3, c=4 after, the first loop reports b and c. A domain whose
// file is gone is found only by the second loop.
std::vector<std::string> changedDomains(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> changed;
    for (const auto& [domain, values] : after) {
        const auto old = before.find(domain);
        if (old == before.end() || old->second != values)
            changed.push_back(domain);
    }
    for (const auto& [domain, values] : before) {
        if (!after.contains(domain))
            changed.push_back(domain);
    }
    return changed;
}

void postChanges() {
    auto now = readProfiles();
    std::vector<std::string> changed;
    {
        auto& state = watch();
        std::lock_guard lock(state.mutex);
        changed = changedDomains(state.known, now);
        state.known = std::move(now);
        state.pendingPost.reset();
    }
    // Files rewritten with equal values, or changed and put back within the wait, end here without
    // a notification.
    if (changed.empty())
        return;
    NotificationCenter::distributedCenter().post(
        {profilePreferencesChangedNotification, NotificationUserInfo{{profileTypesKey, changed}}});
}

// Every change restarts the wait: a profile's files settle before anyone is told.
void folderChanged() {
    auto item = WorkItem::make(postChanges);
    {
        auto& state = watch();
        std::lock_guard lock(state.mutex);
        // An event that arrives after stopWatching has taken the source must not schedule a post.
        if (!state.source)
            return;
        if (state.pendingPost)
            state.pendingPost->cancel();
        state.pendingPost = item;
    }
    Scheduler::global().asyncAfter(settleDelay, item);
}

const SharedStateReset watchReset{[] { stopWatching(); }};
} // namespace

void startWatching() {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    const auto folder = machine->resolve(preference_files::managedPreferencesFolder);
    std::error_code error;
    if (folder)
        fs::create_directories(*folder, error);
    const int descriptor = file_events::openForEventNotification(preference_files::managedPreferencesFolder);
    auto source = file_events::Source::make(descriptor, file_events::eventWrite);
    if (!source)
        return;
    source->setEventHandler(folderChanged);
    // The descriptor has to stay open as long as the source uses it, so closing it is left to the
    // cancel handler.
    source->setCancelHandler([descriptor] { ::close(descriptor); });
    // Must come before the lock, since it takes the same mutex, and before the new state is
    // stored, since it clears that state.
    stopWatching();
    {
        auto& state = watch();
        std::lock_guard lock(state.mutex);
        state.known = readProfiles();
        state.source = source;
    }
    // Activated last, so the baseline is in place before events are handled.
    source->activate();
}

void stopWatching() {
    file_events::SourceRef source;
    {
        auto& state = watch();
        std::lock_guard lock(state.mutex);
        // Moved out under the lock and cancelled after it, so this call does not hold the mutex
        // while the source is cancelled.
        source = std::move(state.source);
        if (state.pendingPost)
            state.pendingPost->cancel();
        state.pendingPost.reset();
        state.known.clear();
    }
    if (source)
        source->cancel();
}

} // namespace pane::configuration_profiles
