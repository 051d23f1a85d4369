#pragma once
// The platform's administrator prompt: its texts, the name it suggests, and
// the check that keeps it open until an administrator's name and password are
// typed or it is cancelled.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Secret.h"
#include "platform/PromptPresenter.h"

namespace pane {

class Machine;

inline constexpr const char* administratorRefusal = "The administrator name or password is incorrect.";

bool isAdministratorPassword(const Machine& machine, const std::string& name, const Secret& password);

PromptRequest administratorPromptRequest(const std::shared_ptr<Machine>& machine,
                                         std::optional<int> windowNumber, std::string confirmTitle);

} // namespace pane
