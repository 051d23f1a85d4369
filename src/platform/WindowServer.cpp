#include "platform/WindowServer.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::window_server {

namespace {
constexpr const char* sessionsSection = "sessions";

struct Registration {
    NotifyProc proc;
    std::uint32_t type;
    void* userData;
    friend bool operator==(const Registration&, const Registration&) = default;
};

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
    auto sessions = machine->section(sessionsSection);
    if (!sessions.is_array())
        return std::nullopt;
    return sessions;
}

void setSessionList(nlohmann::json sessions) {
    if (auto machine = AccountAdministration::machine())
        machine->setSection(sessionsSection, std::move(sessions));
}

bool registerNotifyProc(NotifyProc proc, std::uint32_t type, void* userData) {
    std::lock_guard lock(registrationMutex());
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

std::size_t registrationCount(std::uint32_t type) {
    std::lock_guard lock(registrationMutex());
    return static_cast<std::size_t>(
        std::count_if(registrations().begin(), registrations().end(),
                      [type](const Registration& entry) { return entry.type == type; }));
}

void postNotification(std::uint32_t type) {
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
