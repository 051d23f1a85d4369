#pragma once
// Name writes of the directory records, as the detail sheet makes them: a user
// record's full name is set and the record committed; a group record is opened,
// its real name set, and closed. Each goes through the directory's write service
// as the administrator whose authorization the shared authentication
// configuration holds: without one the write is refused, and journalled as
// such. A write answers once the machine is saved; the directory's notifier
// then posts the change.

#include <optional>
#include <string>

#include "platform/AccountRecords.h"
#include "platform/PlatformError.h"

namespace pane::record_names {

std::optional<PlatformError> setFullNameAndCommit(const UserRecord& record, const std::string& fullName);
std::optional<PlatformError> setRealNameAndClose(const GroupRecord& record, const std::string& realName);

} // namespace pane::record_names
