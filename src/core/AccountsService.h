#pragma once
// The settings service object that holds the service host. It lives below the
// controllers because the pending-transaction model reports through it.

#include <memory>
#include <mutex>

#include "foundation/SharedInstance.h"
#include "platform/SettingsHost.h"

namespace pane {

// The one statically allocated service object: kept at one address, so every
// scene build hands the host the same object.
class AccountsService : public KeptSharedInstance<AccountsService> {
public:
    // The host may set its objects from any thread, so they are guarded.
    std::shared_ptr<ServiceHost> serviceHost() const;
    void setServiceHost(std::shared_ptr<ServiceHost> host);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ServiceHost> serviceHost_;
};

} // namespace pane
