/*
 * Guards the rights and the held authorization with one mutex; the getters return copies made
 * under it, so a later registerRights() doesn't alter a list already handed out.
 */
#include "platform/AuthenticationConfiguration.h"

namespace pane {

void AuthenticationConfiguration::registerRights(std::vector<std::string> rights) {
    std::lock_guard lock(mutex_);
    rights_ = std::move(rights);
}

std::vector<std::string> AuthenticationConfiguration::rights() const {
    std::lock_guard lock(mutex_);
    return rights_;
}

void AuthenticationConfiguration::hold(std::shared_ptr<Authorization> authorization) {
    std::lock_guard lock(mutex_);
    held_ = std::move(authorization);
}

std::shared_ptr<Authorization> AuthenticationConfiguration::heldAuthorization() const {
    std::lock_guard lock(mutex_);
    return held_;
}

// Drops only the configuration's own reference: an Authorization lives on while a caller still
// holds it, and the rights stay registered.
void AuthenticationConfiguration::destroyCredentials() {
    auto& configuration = shared();
    std::lock_guard lock(configuration.mutex_);
    configuration.held_.reset();
}

} // namespace pane
