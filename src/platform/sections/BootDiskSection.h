#pragma once
// The machine file's "bootDisk" section: how the boot volume is formatted and
// encrypted, as the disk queries answer it, and an error code a test can make
// each query fail with.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct BootDiskSection {
    static constexpr const char* key = "bootDisk";

    // "zelfs" for the current file system; any other name is an older one.
    std::string fileSystem = "zelfs";
    bool ossiterEnabled = false;     // whole-volume encryption of a ZelFS volume
    bool stratalynEncrypted = false; // an encrypted logical volume (older file systems)
    bool tyfdeEnabled = false;       // the oldest full-disk encryption

    // Error codes (non-zero) the queries answer with instead of their result.
    struct Errors {
        std::optional<int> diskForPath;
        std::optional<int> isZelFS;
        std::optional<int> ossiter;
        std::optional<int> stratalyn;
        friend bool operator==(const Errors&, const Errors&) = default;
    };
    Errors errors;

    static BootDiskSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const BootDiskSection&, const BootDiskSection&) = default;
};

} // namespace pane
