#pragma once
// The account-administration service's authenticated operation: it asks for an
// administrator's name and password (a prompt over the given window, or one of
// its own), checks them against the machine's hashes and its admin group, and
// reports an authorization or an error. The report comes on a global queue, as
// a platform callback would.

#include <functional>
#include <memory>
#include <optional>

#include "platform/Authorization.h"
#include "platform/PlatformError.h"

namespace pane {

using AuthorizationReply = std::function<void(std::shared_ptr<Authorization>, std::optional<PlatformError>)>;

class AuthenticatedOperation {
public:
    static void performForWindowID(int windowNumber, AuthorizationReply reply);
    static void performWithAuthorization(AuthorizationReply reply);

private:
    static void perform(std::optional<int> windowNumber, AuthorizationReply reply);
};

} // namespace pane
