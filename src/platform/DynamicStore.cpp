/*
 * Delivers key changes to the sessions and subscribers that watch the key. Both are kept in one
 * process-wide registry that holds them weakly, so dropping the last outside reference ends the
 * watching. Notifying picks the matches under the registry's lock, releases it and queues one
 * main-queue call for each match. The same lock guards a session's keys and its valid flag.
 */
#include "platform/DynamicStore.h"

#include <algorithm>
#include <mutex>

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/MachineSections.h"

namespace pane {

namespace {
struct Subscriber {
    std::string key;
    std::function<void()> changed;
};

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<DynamicStoreConnection>> sessions;
    std::vector<std::weak_ptr<Subscriber>> subscribers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}
} // namespace

std::shared_ptr<DynamicStoreConnection> DynamicStoreConnection::create(std::string name, Callback callback,
                                                                       void* context) {
    auto session = std::make_shared<DynamicStoreConnection>(std::move(name), callback, context);
    std::lock_guard lock(registry().mutex);
    registry().sessions.push_back(session);
    return session;
}

DynamicStoreConnection::~DynamicStoreConnection() = default;

bool DynamicStoreConnection::setNotificationKeys(std::vector<std::string> keys) {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<NetworkDirectorySection>() : std::nullopt;
    // A refusal leaves the earlier keys in force; otherwise, also without a machine, the new list
    // replaces the earlier one whole.
    if (section && section->notificationKeysFail)
        return false;
    std::lock_guard lock(registry().mutex);
    keys_ = std::move(keys);
    return true;
}

void DynamicStoreConnection::invalidate() {
    std::lock_guard lock(registry().mutex);
    valid_ = false;
}

void notifyDynamicStoreKeyChanged(const std::string& key) {
    std::vector<std::shared_ptr<DynamicStoreConnection>> watching;
    std::vector<std::shared_ptr<Subscriber>> subscribed;
    {
        std::lock_guard lock(registry().mutex);
        auto& reg = registry();
        // Destroying a session or subscriber does not take its entry out, so the expired ones are
        // swept here.
        std::erase_if(reg.sessions, [](const auto& weak) { return weak.expired(); });
        std::erase_if(reg.subscribers, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : reg.sessions)
            if (auto session = weak.lock(); session && std::find(session->keys_.begin(), session->keys_.end(),
                                                                 key) != session->keys_.end())
                watching.push_back(session);
        for (const auto& weak : reg.subscribers)
            if (auto subscriber = weak.lock(); subscriber && subscriber->key == key)
                subscribed.push_back(subscriber);
    }
    // The queued call owns the session and so keeps it alive, but the context is a bare pointer,
    // which is why valid_ is read again just before the callback.
    for (const auto& session : watching)
        Scheduler::main().async([session, key] {
            bool valid = false;
            {
                std::lock_guard lock(registry().mutex);
                valid = session->valid_;
            }
            // The lock is free by now, so the callback may call setNotificationKeys or invalidate,
            // which take it.
            if (valid)
                session->callback_(*session, {key}, session->context_);
        });
    // Only a weak reference is queued: a subscription dropped before the main queue gets here is
    // not called.
    for (const auto& subscriber : subscribed)
        Scheduler::main().async([weak = std::weak_ptr<Subscriber>(subscriber)] {
            if (auto alive = weak.lock())
                alive->changed();
        });
}

DynamicStoreSubscription subscribeToDynamicStoreKey(std::string key, std::function<void()> changed) {
    auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(key), std::move(changed)});
    std::lock_guard lock(registry().mutex);
    registry().subscribers.push_back(subscriber);
    return subscriber;
}

} // namespace pane
