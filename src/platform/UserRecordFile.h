#pragma once
// How a user entry's advanced attributes (aliases, authentication authority,
// linked online-account names) and its picture flags ("userCanChangePicture",
// "isNewUser") are kept in the machine file. Each is written
// only when set, so a file without them reads and saves unchanged.

#include <nlohmann/json_fwd.hpp>

#include "platform/Machine.h"

namespace pane {

class MachineFileReader;

void readAdvancedAttributes(const MachineFileReader& reader, UserData& user);
void writeAdvancedAttributes(const UserData& user, nlohmann::json& out);

} // namespace pane
