#pragma once
// The machine file's "directoryBinding" section: the directory servers this
// computer uses, what the binding service answers about the logged-in user and
// the process, where each server address is reached, the certificates pinned
// for addresses, and the answers scripted for simulated addresses.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct ConfiguredServerData {
    std::string name;
    std::int64_t type = 1;   // 1 a directory server over LDAP, 2 Active Directory
    std::int64_t status = 1; // 1 available, 2 unavailable, other unknown
    bool inAuthSearchPath = true;
    std::string uri; // set for a server reached over the network: its status is read there

    friend bool operator==(const ConfiguredServerData&, const ConfiguredServerData&) = default;
};

struct DirectoryBindingSection {
    static constexpr const char* key = "directoryBinding";

    std::vector<ConfiguredServerData> servers;
    std::optional<std::string> sourceNode; // node of the logged-in user's record
    std::string suggestedComputerID = "computer";
    std::int64_t effectiveUserID = 501;
    bool serverInstallation = false;
    // An address's LDAP URI ("ldap.test" -> "ldap://127.0.0.1:3890/"); others
    // are reached as ldap://ADDRESS/.
    std::map<std::string, std::string> endpoints;
    // DER certificates (base64) accepted for an address when it was added.
    std::map<std::string, std::string> pins;
    // Scripted answers by address: an object per request kind ("serverInfo",
    // "add", "bind", "remove", "unbind") with "results", "code" (a number or a
    // list consumed one per request), "description", "progress" ([[percent,
    // status], ...]) and "latency" (seconds). A scripted address never touches
    // the network; neither does any Active Directory request.
    std::map<std::string, nlohmann::json> simulated;
    // When set, reading the configured servers fails with this code.
    std::optional<std::int64_t> configuredServersError;

    static DirectoryBindingSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const DirectoryBindingSection&, const DirectoryBindingSection&) = default;
};

} // namespace pane
