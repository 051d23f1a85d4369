#pragma once
// The machine file's "userSecurity" section: the users (by short name) who hold
// a disk-encryption token, and those the device-location service has marked,
// whose deletion it must release first.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct UserSecuritySection {
    static constexpr const char* key = "userSecurity";

    std::vector<std::string> tokenHolders;
    std::vector<std::string> deviceLocationUsers;

    static UserSecuritySection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const UserSecuritySection&, const UserSecuritySection&) = default;
};

} // namespace pane
