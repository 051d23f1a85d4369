#pragma once
// What the host settings application offers an extension: the service host
// opens and closes host transactions (the host will not end the extension while
// one is open); the settings host is the host object itself.

#include <optional>
#include <string>

namespace pane {

class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    virtual void openTransaction(const std::string& reason,
                                 const std::optional<std::string>& description) = 0;
    virtual void closeTransaction() = 0;
};

class SettingsHost {
public:
    virtual ~SettingsHost() = default;
};

} // namespace pane
