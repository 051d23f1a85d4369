#pragma once
// The machine file's "disk" section: facts of the simulated disk beyond its
// volumes.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct DiskSection {
    static constexpr const char* key = "disk";

    // The size of the folder new users' home folders are made from.
    std::int64_t homeTemplateBytes = 0;

    // Reads the section under `key` of the machine file's top level.
    static DiskSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const DiskSection&, const DiskSection&) = default;
};

} // namespace pane
