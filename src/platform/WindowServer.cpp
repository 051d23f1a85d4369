/*
 * Serves two separate things: the session list, which is read from and written to the current
 * machine's SessionsSection, and a process-wide list of notification procedures guarded by one
 * mutex. Posting picks the matching registrations under that mutex and calls them after releasing
 * it.
 */
#include "platform/WindowServer.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/SessionsSection.h"

namespace pane::window_server {

namespace {
struct Registration {
    NotifyProc proc;
    std::uint32_t type;
    void* userData;
    friend bool operator==(const Registration&, const Registration&) = default;
};

// Both the mutex and the list are built on first use, so a registration made while other statics
// are still being initialised finds them ready.
std::mutex& registrationMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}
} // namespace

std::optional<nlohmann::json> copySessionList() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    // No section gives no list at all, while a section with no sessions gives an empty one.
    const auto section = machine->section<SessionsSection>();
    if (!section)
        return std::nullopt;
    return nlohmann::json(section->sessions);
}

void setSessionList(const nlohmann::json& sessions) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    SessionsSection section;
    if (sessions.is_array())
        section.sessions.assign(sessions.begin(), sessions.end());
    machine->setSection(std::move(section));
}

bool registerNotifyProc(NotifyProc proc, std::uint32_t type, void* userData) {
    std::lock_guard lock(registrationMutex());
    // All three values identify a registration, so one procedure may be registered twice for a
    // type with different userData.
    const Registration entry{proc, type, userData};
    auto& list = registrations();
    if (std::find(list.begin(), list.end(), entry) != list.end())
        return false;
    list.push_back(entry);
    return true;
}

bool removeNotifyProc(NotifyProc proc, std::uint32_t type, void* userData) {
    std::lock_guard lock(registrationMutex());
    return std::erase(registrations(), Registration{proc, type, userData}) > 0;
}

void postNotification(std::uint32_t type) {
    // Calling from a copy lets a procedure register or remove entries without deadlocking on the
    // mutex. An entry removed during the round is still called, so its userData must stay valid
    // until the round ends.
    std::vector<Registration> targets;
    {
        std::lock_guard lock(registrationMutex());
        for (const auto& entry : registrations()) {
            if (entry.type == type)
                targets.push_back(entry);
        }
    }
    for (const auto& entry : targets)
        entry.proc(type, nullptr, 0, entry.userData);
}

} // namespace pane::window_server
