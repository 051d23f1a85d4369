#pragma once
// The account-administration service's shared authentication configuration:
// the rights its authenticated operations ask for, and the credentials they
// obtained, which destroyCredentials() forgets.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Authorization.h"

namespace pane {

class AuthenticationConfiguration {
public:
    static AuthenticationConfiguration& shared();

    void registerRights(std::vector<std::string> rights);
    std::vector<std::string> rights() const;

    void hold(std::shared_ptr<Authorization> authorization);
    std::shared_ptr<Authorization> heldAuthorization() const;
    static void destroyCredentials();

    void resetForTesting();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> rights_;
    std::shared_ptr<Authorization> held_;
};

} // namespace pane
