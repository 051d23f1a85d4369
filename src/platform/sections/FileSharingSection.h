#pragma once
// The machine file's "fileSharing" section: whether guests may use the shared
// folders, by sharing protocol ("smb").

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct FileSharingSection {
    static constexpr const char* key = "fileSharing";

    std::map<std::string, bool> guestAccess;

    static FileSharingSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const FileSharingSection&, const FileSharingSection&) = default;
};

} // namespace pane
