#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pane {

struct HostOptions {
    std::optional<std::filesystem::path> machine;
    int port = 0; // 0: any free port
    std::optional<std::string> reveal;
    bool help = false;
};

struct HostOptionsResult {
    std::optional<HostOptions> options;
    std::string error; // set when the arguments cannot be used
};

HostOptionsResult parseHostOptions(const std::vector<std::string>& arguments);
std::string hostUsage();

// Where the program keeps its own copy of the demo machine.
std::filesystem::path stateFolder();
// The machine to run on: the given file, or the demo machine copied into the
// state folder on first run (the repository's copy is never modified).
std::filesystem::path machineFileToUse(const HostOptions& options, const std::filesystem::path& demoMachine);

} // namespace pane
