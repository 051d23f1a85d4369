#pragma once
// The machine file's "sessions" section: the window server's list of login
// sessions, each a dictionary of properties. Entries are kept as they are;
// whoever reads the list checks them, as with the platform's own list.

#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct SessionsSection {
    static constexpr const char* key = "sessions";

    std::vector<nlohmann::json> sessions;

    static SessionsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const SessionsSection&, const SessionsSection&) = default;
};

} // namespace pane
