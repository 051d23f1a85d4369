#pragma once
// The machine file's "networkDirectory" section: the directory network the
// computer is bound to, whether it is reachable, its users and groups and the
// directory service's search policy.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct NetworkDirectorySection {
    static constexpr const char* key = "networkDirectory";

    struct Identity {
        std::string guid;
        std::string fullName;
        std::optional<std::string> name; // the short name of a user, the POSIX name of a group
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    bool connected = false;
    std::vector<Identity> users;
    std::vector<Identity> groups;
    std::vector<std::string> searchPolicy; // the nodes searched, in order
    // The dynamic store refuses notification keys (a broken configuration daemon).
    bool notificationKeysFail = false;

    static NetworkDirectorySection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const NetworkDirectorySection&, const NetworkDirectorySection&) = default;
};

} // namespace pane
