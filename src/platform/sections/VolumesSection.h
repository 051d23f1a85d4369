#pragma once
// The machine file's "volumes" section: the mounted volumes as the file manager
// and the disk-mount service see them, whether the disk-mount service opens a
// session, the system control values and the kernel-extension bundles that
// carry media icons.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct VolumesSection {
    static constexpr const char* key = "volumes";

    struct MediaIcon {
        std::string bundleIdentifier;
        std::string resourceFile;
        friend bool operator==(const MediaIcon&, const MediaIcon&) = default;
    };
    struct Volume {
        std::string mountPath; // a plain path of the simulated disk ("/", "/Volumes/Data")
        std::optional<std::string> name;
        std::optional<bool> local;                // none: the file manager gives no value
        std::optional<std::string> localityError; // reading locality fails with this text
        bool hidden = false;
        bool hasDisk = true; // false: the disk-mount service finds no disk for it
        bool writable = true;
        bool network = false;
        std::optional<std::string> kind; // file-system kind ("zelfs")
        std::optional<std::string> deviceProtocol;
        bool internal = true;
        std::optional<bool> removable;
        std::optional<std::int64_t> bsdUnit;
        std::optional<MediaIcon> mediaIcon;
        std::optional<std::int64_t> freeBytes; // none: the free size cannot be read
        friend bool operator==(const Volume&, const Volume&) = default;
    };
    std::vector<Volume> mounted;
    bool sessionFails = false;
    std::map<std::string, std::int64_t> systemControls;
    // Kernel-extension bundles by identifier: their folders on the simulated disk.
    std::map<std::string, std::string> bundles;

    static VolumesSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const VolumesSection&, const VolumesSection&) = default;
};

} // namespace pane
