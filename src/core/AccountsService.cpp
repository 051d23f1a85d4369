/*
 * Stores and returns the service host under one mutex; a reader's shared pointer keeps its host
 * alive through a replacement.
 */
#include "core/AccountsService.h"

namespace pane {

std::shared_ptr<ServiceHost> AccountsService::serviceHost() const {
    std::lock_guard lock(mutex_);
    return serviceHost_;
}

void AccountsService::setServiceHost(std::shared_ptr<ServiceHost> host) {
    std::lock_guard lock(mutex_);
    serviceHost_ = std::move(host);
}

} // namespace pane
