#pragma once
// The account-administration service's record operations beyond reading: a
// user's administrator flag, a group's members and nested groups, and the
// list of process owners. Each write goes through the directory's write
// service as the administrator whose authorization the shared authentication
// configuration holds; without one the service refuses (and journals) it.
// The directory posts its change notifications; the machine is saved.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "platform/AccountRecords.h"
#include "platform/Authorization.h"
#include "platform/PlatformError.h"

namespace pane::record_administration {

// The authorization the shared configuration holds, or an empty one that
// names nobody (which every write refuses).
std::shared_ptr<const Authorization> heldAuthorization();

// A user's administrator flag is its membership of the "admin" group.
std::optional<PlatformError> setAdministrator(const UserRecord& user, bool administrator);

bool hasMember(const GroupRecord& group, const UserRecord& member);
std::optional<PlatformError> addMember(const GroupRecord& group, const UserRecord& member);
std::optional<PlatformError> removeMember(const GroupRecord& group, const UserRecord& member);
bool hasNestedGroup(const GroupRecord& group, const GroupRecord& member);
std::optional<PlatformError> addNestedGroup(const GroupRecord& group, const GroupRecord& member);
std::optional<PlatformError> removeNestedGroup(const GroupRecord& group, const GroupRecord& member);

// The user IDs that own running processes, as listed (entries unchecked); none
// when the machine keeps no list.
std::optional<nlohmann::json> processOwners();

} // namespace pane::record_administration
