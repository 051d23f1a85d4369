#pragma once
// The machine file’s "applications" section: the applications installed, by
// bundle identifier, and the ones the workspace was asked to open (the
// stand-in launches nothing).

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct ApplicationsSection {
    static constexpr const char* key = "applications";

    std::map<std::string, std::string> applications; // bundle identifier -> location
    std::vector<std::string> opened;                 // locations, in order

    static ApplicationsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const ApplicationsSection&, const ApplicationsSection&) = default;
};

} // namespace pane
