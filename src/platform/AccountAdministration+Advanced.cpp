// The typing check of short names and the authorization of record writes.

#include <mutex>

#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"

namespace pane {

namespace {
std::mutex stateMutex;
struct AdvancedState {
    AccountAdministration::NameCheckFunction unixName;
};
AdvancedState& state() {
    // A function-local static is built on first use, so it is ready even for a call made during
    // static initialisation.
    static AdvancedState value;
    return value;
}

// Tests start with the platform's own check.
const SharedStateReset advancedReset{[] { AccountAdministration::setNameChecksForTesting({}); }};

bool followsUnixNameRule(const std::string& name) {
    constexpr std::size_t longest = 255;
    if (name.empty())
        return true;
    // The size counts bytes. A leading digit is allowed, so "501" passes, while "-x" does not.
    if (name.size() > longest || name.front() == '-')
        return false;
    for (const char c : name) {
        // Explicit ASCII ranges do not depend on the locale, and they reject the bytes of
        // non-ASCII letters.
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
        // The check is copied under the lock and called after it is released, so it may itself
        // call setNameChecksForTesting() without blocking on stateMutex.
        std::lock_guard lock(stateMutex);
        check = state().unixName;
    }
    return check ? check(name) : followsUnixNameRule(name);
}

void AccountAdministration::setNameChecksForTesting(NameCheckFunction unixName) {
    std::lock_guard lock(stateMutex);
    state().unixName = std::move(unixName);
}

std::shared_ptr<Authorization> AccountAdministration::writeAuthorization() {
    // This is the same held authorization that heldAdministrator() looks at, so replacing it
    // through setWriteAuthorization() also changes what sheets find.
    return AuthenticationConfiguration::shared().heldAuthorization();
}

void AccountAdministration::setWriteAuthorization(std::shared_ptr<Authorization> authorization) {
    AuthenticationConfiguration::shared().hold(std::move(authorization));
}

} // namespace pane
