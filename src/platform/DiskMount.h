#pragma once
// The disk-mount service: a session, the disk of the volume mounted at a path,
// and the disk's description, a dictionary under the keys below. Over the
// machine's "volumes" section; a session can fail to open there.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pane::disk_mount {

// The description's keys.
inline constexpr const char* volumeWritableKey = "volumeWritable";
inline constexpr const char* volumeNetworkKey = "volumeNetwork";
inline constexpr const char* volumeKindKey = "volumeKind";
inline constexpr const char* volumeNameKey = "volumeName";
inline constexpr const char* volumePathKey = "volumePath";
inline constexpr const char* deviceProtocolKey = "deviceProtocol";
inline constexpr const char* deviceInternalKey = "deviceInternal";
inline constexpr const char* mediaRemovableKey = "mediaRemovable";
inline constexpr const char* mediaBSDUnitKey = "mediaBSDUnit";
inline constexpr const char* mediaIconKey = "mediaIcon";
inline constexpr const char* iconBundleIdentifierKey = "bundleIdentifier";
inline constexpr const char* iconResourceFileKey = "resourceFile";

class Session {
public:
    // None when the service cannot open one.
    static std::optional<Session> create();

    // The description of the disk of the volume mounted at the path; none when
    // no disk is found for it.
    std::optional<nlohmann::json> descriptionOfVolumeAt(const std::string& mountPath) const;

private:
    Session() = default;
};

} // namespace pane::disk_mount
