#pragma once
// The machine file's "applications" section: the applications the workspace
// knows, by bundle identifier, with where each lies on the simulated disk. A
// placeholder stands for an application that is not really installed yet.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct ApplicationsSection {
    static constexpr const char* key = "applications";

    struct Application {
        std::string bundleIdentifier;
        std::string path; // on the simulated disk
        bool placeholder = false;
        friend bool operator==(const Application&, const Application&) = default;
    };
    std::vector<Application> applications;

    static ApplicationsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const ApplicationsSection&, const ApplicationsSection&) = default;
};

} // namespace pane
