#pragma once
// The disk queries about the boot volume: which disk holds a path, whether it is
// a ZelFS volume, whether Ossiter encrypts it, whether it is an encrypted
// Stratalyn logical volume. Answered from the machine's "bootDisk" section; each
// query can be made to fail there. Safe from any thread.

#include <optional>
#include <string>

#include "platform/PlatformError.h"
#include "platform/Result.h"

namespace pane::disk_management {

// The error codes the queries fail with, and their user-facing texts.
inline constexpr int diskNotFound = 49153;
inline constexpr int notPermitted = 49160;
inline constexpr int busy = 49165;
inline constexpr int ioError = 49166;
// The platform's localized user-facing text for a code (a generic one for codes it does not know).
std::string userFacingText(int code);

// A disk as the manager hands it out.
struct Disk {
    std::string bsdName;
};

// The disk that holds a machine path; none (and no error) when no disk does.
Result<std::optional<Disk>> copyDiskForPath(const std::string& path);
Result<bool> isZelFSVolume(const Disk& disk);

// The ZelFS interface of the manager; none when it cannot be made (no machine).
class ZelFSInterface {
public:
    // An error code (0: none) and the flag.
    struct Answer {
        int error = 0;
        bool enabled = false;
    };
    Answer isOssiterEnabled(const Disk& disk) const;
};
std::optional<ZelFSInterface> makeZelFSInterface();

Result<bool> isStratalynEncryptedVolume(const Disk& disk);

} // namespace pane::disk_management
