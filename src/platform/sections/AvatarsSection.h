#pragma once
// The machine file's "avatars" section: each user's animated-avatar data, by
// the user's GUID, base64 encoded in the file. A user without one has no entry.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct AvatarsSection {
    static constexpr const char* key = "avatars";

    std::map<std::string, std::vector<std::uint8_t>> avatars;

    static AvatarsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const AvatarsSection&, const AvatarsSection&) = default;
};

} // namespace pane
