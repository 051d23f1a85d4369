#pragma once
// The machine file's "workspace" section: the applications installed, by
// bundle identifier, and the ones the workspace was asked to open (the
// stand-in launches nothing).

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct WorkspaceSection {
    static constexpr const char* key = "workspace";

    std::map<std::string, std::string> applications; // bundle identifier -> location
    std::vector<std::string> opened;                 // locations, in order

    static WorkspaceSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const WorkspaceSection&, const WorkspaceSection&) = default;
};

} // namespace pane
