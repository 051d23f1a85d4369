#pragma once
// The machine file's "fileSharing" section: whether guests may use the shared
// folders, by sharing protocol ("smb"), and the share points, in order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct FileSharingSection {
    static constexpr const char* key = "fileSharing";

    std::map<std::string, bool> guestAccess;

    // A shared folder: its location on the simulated disk and its named
    // properties (the share name, the owner's GUID), each any JSON value.
    struct SharePoint {
        std::uint64_t id = 0;
        std::string path;
        std::map<std::string, nlohmann::json> properties;

        friend bool operator==(const SharePoint&, const SharePoint&) = default;
    };
    std::vector<SharePoint> sharePoints{};

    static FileSharingSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const FileSharingSection&, const FileSharingSection&) = default;
};

} // namespace pane
