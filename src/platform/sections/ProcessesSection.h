#pragma once
// The machine file's "processes" section: the user IDs that own running
// processes, as the account-administration service lists them. Entries are kept
// as they are; whoever reads the list checks them.

#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct ProcessesSection {
    static constexpr const char* key = "processes";

    std::vector<nlohmann::json> owners;

    static ProcessesSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const ProcessesSection&, const ProcessesSection&) = default;
};

} // namespace pane
