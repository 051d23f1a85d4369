#pragma once
// The identity services over the network directory the machine is bound to:
// identities found by UUID in the default authority. Safe from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UUID.h"

namespace pane {

struct NetworkIdentity {
    enum class Kind { user, group };
    Kind kind = Kind::user;
    UUID uuid;
    std::string fullName;
    std::optional<std::string> posixName;
};

class NetworkIdentityAuthority {
public:
    // None when no machine is in use.
    static std::shared_ptr<const NetworkIdentityAuthority> defaultAuthority();
};

class IdentityQuery {
public:
    // None without an authority.
    static std::shared_ptr<IdentityQuery>
    byUUID(const UUID& uuid, const std::shared_ptr<const NetworkIdentityAuthority>& authority);
    // Runs synchronously; false when the directory cannot be asked (not connected).
    bool execute();
    const std::vector<NetworkIdentity>& results() const { return results_; }

    explicit IdentityQuery(UUID uuid) : uuid_(uuid) {}

private:
    UUID uuid_;
    std::vector<NetworkIdentity> results_;
};

namespace network_directory {
// Whether the computer is connected to its directory network.
bool isConnectedToNetwork();
// Changes the directory service's search policy; a change tells the dynamic
// store's watchers of the search-policy key.
void setSearchPolicy(std::vector<std::string> policy);
} // namespace network_directory

} // namespace pane
