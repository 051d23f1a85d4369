#pragma once
// The logged-in user's mobile-account settings: where a requested mobile home
// goes and whether it is encrypted. Made with its defaults; nothing is read
// until the settings are read for a user.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Observation.h"

namespace pane {

class MobileSettings {
public:
    enum class VolumeLocation { internalVolumes = 0, externalVolumes = 1, anyVolume = 2 };

    MobileSettings() = default;
    MobileSettings(const MobileSettings&) = delete;
    MobileSettings& operator=(const MobileSettings&) = delete;

    std::string userName;
    nlohmann::json settings = nlohmann::json::object();
    bool createAtLogout = false;
    std::string homeVolumeName;
    bool homeVolumeNameIsForced = false;
    bool useOssiter = false;
    bool useOssiterIsForced = false;
    VolumeLocation homeVolumeLocation = VolumeLocation::anyVolume;
    std::optional<std::int64_t> bootVolumeBSDUnit;
    Observed<std::int64_t> logoutError{0};

    // The user's recorded request and the profile's overrides.
    void readFor(const std::string& name);
    // Records the request for the user of the last readFor, then logs the user out.
    void writeFor(const std::string& name);
};

} // namespace pane
