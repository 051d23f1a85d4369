#pragma once
// The machine file's "singleSignOn" section: what the single sign-on settings
// manager reports for this computer and for each user by short name, and the
// scripted outcome of an action (the status fields an action code changes).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct SingleSignOnSection {
    static constexpr const char* key = "singleSignOn";

    struct User {
        bool enabled = false;
        std::optional<std::string> loginUserName;
        std::int64_t authenticationMethod = 0;
        std::int64_t registrationStatus = 0;
        std::int64_t actionButtonAction = 0;
        bool actionButtonEnabled = false;
        std::int64_t tokenStatus = 0;
        bool authenticateButtonEnabled = false;
        // By action code: the fields the action sets (same keys as the status).
        std::map<std::string, nlohmann::json> scripts;

        friend bool operator==(const User&, const User&) = default;
    };
    struct Device {
        bool enabled = false;
        std::optional<std::string> registeredBundleIdentifier;
        std::optional<std::string> registeredExtensionName;
        std::int64_t registrationStatus = 0;
        std::int64_t actionButtonAction = 0;
        bool actionButtonEnabled = false;
        std::optional<std::string> accountName;
        std::map<std::string, nlohmann::json> scripts;

        friend bool operator==(const Device&, const Device&) = default;
    };

    Device device;
    std::map<std::string, User> users; // by short name

    static SingleSignOnSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    static User readUser(const MachineFileReader& object);
    static Device readDevice(const MachineFileReader& object);
    static nlohmann::json toJson(const User& user);
    static nlohmann::json toJson(const Device& device);

    friend bool operator==(const SingleSignOnSection&, const SingleSignOnSection&) = default;
};

} // namespace pane
