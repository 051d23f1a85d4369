#pragma once
// The account-administration service's shared login-preferences object: the
// automatic-login user, by short name in the login window's domain, and its
// password, which the login window reads from "/etc/wexpass" of the simulated
// disk. The password is kept only there, in the platform's obscured form:
// mode 0600, obscured with a random key of this machine that lives on its disk
// outside the machine file ("/var/db/.wexpasskey", mode 0600), never with a key
// of the program. Switching automatic login off removes the file.
//
// The writes change the platform's login settings: they need the administrator
// authorization the process holds, are refused without it and are journalled.
// Safe from any thread.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Secret.h"
#include "platform/PlatformError.h"

namespace pane {

class Machine;

class LoginPreferences {
public:
    static constexpr const char* domain = "com.velmora.vestrane";
    static constexpr const char* userNameKey = "autoLoginUser";
    static constexpr const char* passwordFile = "/etc/wexpass";
    static constexpr const char* keyFile = "/var/db/.wexpasskey";

    // The object of the machine in use; none without a machine (or while a test
    // takes it away). The same object for as long as the machine stays.
    static std::shared_ptr<LoginPreferences> sharedLoginPrefs();
    static void setUnavailableForTesting(bool unavailable);

    // The automatic-login user's short name; none when automatic login is off.
    std::optional<std::string> automaticLoginUser() const;
    // Names the automatic-login user (none clears it) and stores its password
    // (none removes the stored one).
    std::optional<PlatformError> setAutomaticLoginUser(const std::optional<std::string>& name,
                                                       const std::optional<Secret>& password);
    // Switches automatic login off when given no user; otherwise as above.
    std::optional<PlatformError> setAutoLoginUser(const std::optional<std::string>& name,
                                                  const std::optional<Secret>& password);

    // What the login window reads back from the password file; none without one.
    std::optional<Secret> storedPassword() const;

    explicit LoginPreferences(std::weak_ptr<Machine> machine) : machine_(std::move(machine)) {}

private:
    std::optional<PlatformError> write(const std::string& operation, const std::optional<std::string>& name,
                                       const std::optional<Secret>& password);
    std::weak_ptr<Machine> machine_;
};

} // namespace pane
