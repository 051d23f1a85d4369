// The name checks of typed names and the authorization of record writes.

#include <mutex>

#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/FullNameRule.h"

namespace pane {

namespace {
std::mutex stateMutex;
struct AdvancedState {
    AccountAdministration::NameCheckFunction unixName;
    AccountAdministration::NameCheckFunction fullName;
    std::shared_ptr<Authorization> authorization;
};
AdvancedState& state() {
    static AdvancedState value;
    return value;
}

// Tests start with the platform's own checks and no authorization.
const SharedStateReset advancedReset{[] {
    AccountAdministration::setNameChecksForTesting({}, {});
    AccountAdministration::setWriteAuthorization(nullptr);
}};

bool followsUnixNameRule(const std::string& name) {
    constexpr std::size_t longest = 255;
    if (name.empty())
        return true;
    if (name.size() > longest || name.front() == '-')
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-' && c != '.')
            return false;
    }
    return true;
}
} // namespace

bool AccountAdministration::isValidUnixName(const std::string& name) {
    NameCheckFunction check;
    {
        std::lock_guard lock(stateMutex);
        check = state().unixName;
    }
    return check ? check(name) : followsUnixNameRule(name);
}

bool AccountAdministration::isValidFullName(const std::string& name) {
    NameCheckFunction check;
    {
        std::lock_guard lock(stateMutex);
        check = state().fullName;
    }
    return check ? check(name) : FullNameRule::isValid(name);
}

void AccountAdministration::setNameChecksForTesting(NameCheckFunction unixName, NameCheckFunction fullName) {
    std::lock_guard lock(stateMutex);
    state().unixName = std::move(unixName);
    state().fullName = std::move(fullName);
}

std::shared_ptr<Authorization> AccountAdministration::writeAuthorization() {
    std::lock_guard lock(stateMutex);
    return state().authorization;
}

void AccountAdministration::setWriteAuthorization(std::shared_ptr<Authorization> authorization) {
    std::lock_guard lock(stateMutex);
    state().authorization = std::move(authorization);
}

} // namespace pane
