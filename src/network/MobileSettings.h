#pragma once
// The logged-in user's mobile-account request: the entry the login window keeps
// for the user (where the mobile home goes, whether it is encrypted), the
// profile's limits on it, and the write that stores it and asks for a log-out.
// Only the main queue touches it; only `logoutError` is observed.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Observation.h"

namespace pane {

class MobileSettings final {
public:
    enum class VolumeLocation { internalVolumes, externalVolumes, anyVolume };

    MobileSettings() = default;
    MobileSettings(const MobileSettings&) = delete;
    MobileSettings& operator=(const MobileSettings&) = delete;

    std::string userName;
    // The user's entry as read, kept whole so that keys the pane does not know survive a write.
    nlohmann::json settings = nlohmann::json::object();
    bool createAtLogout = false;
    std::string homeVolumeName;
    bool homeVolumeNameIsForced = false;
    bool useOssiter = false;
    bool useOssiterIsForced = false;
    VolumeLocation homeVolumeLocation = VolumeLocation::anyVolume;
    // Written by the volume scan; reads and resets leave it alone.
    std::optional<std::int64_t> bootVolumeBSDUnit;
    // The status of the last failed log-out request; 0: none.
    Observed<std::int64_t> logoutError{0};

    // Everything but the user's name, the boot unit and the error back to its start.
    void resetSettings();
    // The user's stored request, then the profile's limits.
    void readFor(const std::string& name);
    // Stores the request of the user last read, then asks for the log-out.
    void writeFor(const std::string& name);

private:
    void applyManagedLocation();
    void applyManagedEncryption();
};

} // namespace pane
