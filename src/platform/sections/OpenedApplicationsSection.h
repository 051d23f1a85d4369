#pragma once
// The machine file's "openedApplications" section: the locations of the
// applications the workspace was asked to open, in order (the stand-in
// launches nothing).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct OpenedApplicationsSection {
    static constexpr const char* key = "openedApplications";

    std::vector<std::string> opened;

    static OpenedApplicationsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const OpenedApplicationsSection&, const OpenedApplicationsSection&) = default;
};

} // namespace pane
