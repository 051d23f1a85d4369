#include "core/AccountsService.h"

namespace pane {

namespace {
// Built into the program's data, so every scene build hands the host the same object.
AccountsService sharedService;
} // namespace

AccountsService& AccountsService::shared() {
    return sharedService;
}

std::shared_ptr<ServiceHost> AccountsService::serviceHost() const {
    std::lock_guard lock(mutex_);
    return serviceHost_;
}

void AccountsService::setServiceHost(std::shared_ptr<ServiceHost> host) {
    std::lock_guard lock(mutex_);
    serviceHost_ = std::move(host);
}

} // namespace pane
