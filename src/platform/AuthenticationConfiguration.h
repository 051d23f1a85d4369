#pragma once
// The account-administration service's shared authentication configuration:
// the rights its authenticated operations ask for, and the credentials they
// obtained, which destroyCredentials() forgets.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/SharedInstance.h"
#include "platform/Authorization.h"

namespace pane {

// One instance, kept where it is because any thread may use it;
// resetSharedForTesting() makes it anew, without rights or credentials.
class AuthenticationConfiguration : public KeptSharedInstance<AuthenticationConfiguration> {
public:
    void registerRights(std::vector<std::string> rights);
    std::vector<std::string> rights() const;

    void hold(std::shared_ptr<Authorization> authorization);
    std::shared_ptr<Authorization> heldAuthorization() const;
    static void destroyCredentials();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> rights_;
    std::shared_ptr<Authorization> held_;
};

} // namespace pane
