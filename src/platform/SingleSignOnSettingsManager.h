#pragma once
// The platform's single sign-on settings manager, as a stand-in over the
// machine's "singleSignOn" section: the status of this computer and of a user,
// and the actions the manager carries out (journaled; a scripted outcome
// changes the section). While a manager lives, a change of the section posts
// the manager's registration-status notifications on the distributed center.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/sections/SingleSignOnSection.h"

namespace pane {

class Machine;

namespace single_sign_on {
inline constexpr const char* userRegistrationStatusDidChange = "kMZUserRegistrationStatusDidChange";
inline constexpr const char* deviceRegistrationStatusDidChange = "kMZDeviceRegistrationStatusDidChange";
} // namespace single_sign_on

struct SSOUserStatus {
    bool isMersignEnabled = false;
    std::optional<std::string> loginUserName;
    std::int64_t authenticationMethod = 0;
    std::int64_t userRegistrationStatus = 0;
    std::int64_t actionButtonAction = 0;
    std::int64_t userTokenStatus = 0;
    bool isActionButtonEnabled = false;
    bool isAuthenticateButtonEnabled = false;
};

struct SSODeviceStatus {
    bool isMersignEnabled = false;
    std::optional<std::string> registeredBundleIdentifier;
    std::optional<std::string> registeredExtensionName;
    std::int64_t deviceRegistrationStatus = 0;
    std::int64_t actionButtonAction = 0;
    bool isActionButtonEnabled = false;
    std::optional<std::string> accountName;
};

class SingleSignOnSettingsManager {
public:
    // Over the account-administration service's machine at the time it is made.
    SingleSignOnSettingsManager();
    ~SingleSignOnSettingsManager();
    SingleSignOnSettingsManager(const SingleSignOnSettingsManager&) = delete;
    SingleSignOnSettingsManager& operator=(const SingleSignOnSettingsManager&) = delete;

    // Always a status: a name without a record has everything off and every code 0.
    SSOUserStatus statusForUserName(const std::string& name) const;
    SSODeviceStatus deviceStatus() const;
    void startUserAction(std::int64_t action, const std::string& userName);
    void startDeviceAction(std::int64_t action);

    // How often each status was asked for, for tests.
    int userStatusQueries() const { return userQueries_.load(); }
    int deviceStatusQueries() const { return deviceQueries_.load(); }

private:
    void sectionMayHaveChanged();

    std::shared_ptr<Machine> machine_;
    int listener_ = 0;
    std::mutex mutex_;
    // What the section held at the last change, to tell which side changed.
    SingleSignOnSection seen_;
    mutable std::atomic<int> userQueries_{0};
    mutable std::atomic<int> deviceQueries_{0};
};

} // namespace pane
