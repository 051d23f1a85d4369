#pragma once
// The settings service object that holds the service host. It lives below the
// controllers because the pending-transaction model reports through it.

#include <memory>
#include <mutex>

#include "platform/SettingsHost.h"

namespace pane {

class AccountsService {
public:
    // The one statically allocated service object.
    static AccountsService& shared();

    // The host may set its objects from any thread, so they are guarded.
    std::shared_ptr<ServiceHost> serviceHost() const;
    void setServiceHost(std::shared_ptr<ServiceHost> host);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ServiceHost> serviceHost_;
};

} // namespace pane
