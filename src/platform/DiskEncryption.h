#pragma once
// The older full-disk encryption of the boot volume: whether it is in use, and
// the directory's reset of a user's unlock password, made when the user's
// account password is reset.

#include <string>

#include "foundation/Secret.h"
#include "platform/Authorization.h"

namespace pane::disk_encryption {

bool bootVolumeUsesOlderEncryption();

// True when the directory accepted the administrator (GUID and password) and
// found the user; journalled either way.
bool resetPassword(const Authorization& authorization, const std::string& adminGUID,
                   const Secret& adminPassword, const std::string& userGUID, const Secret& newPassword);

} // namespace pane::disk_encryption
