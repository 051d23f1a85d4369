#pragma once
// The network-service browser over the system's DNS service discovery daemon
// (libavahi-client on a threaded poll). The daemon's callbacks run on the
// poll's thread and only post to the main queue; everything the pane sees
// happens there. Without a daemon a search reports that it could not start.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/discovery/NetServiceBrowser.h"

namespace pane {

namespace avahi {
class Connection;
struct BrowseContext;
struct ResolveContext;
} // namespace avahi

class AvahiNetService final : public NetService {
public:
    AvahiNetService(std::shared_ptr<avahi::Connection> connection, std::string name, std::string type,
                    std::string domain);
    ~AvahiNetService() override;

    // On the main queue, from the daemon's callbacks.
    void reportResolved(std::uint64_t attempt, std::vector<SocketAddressBlock> blocks);
    void reportFailed(std::uint64_t attempt);

private:
    void startResolving(std::uint64_t attempt) override;
    void cancelResolving() override;

    std::shared_ptr<avahi::Connection> connection_;
    std::unique_ptr<avahi::ResolveContext> resolving_;
};

class AvahiBrowser final : public NetServiceBrowser {
public:
    AvahiBrowser();
    ~AvahiBrowser() override;

private:
    friend struct avahi::BrowseContext;
    void startSearch(std::uint64_t search, const std::string& type, const std::string& domain) override;
    void stopSearch() override;
    // On the main queue.
    void report(std::uint64_t search, const std::string& name, const std::string& type,
                const std::string& domain, bool gone);
    void reportRefused(std::uint64_t search);

    std::shared_ptr<avahi::Connection> connection_;
    std::unique_ptr<avahi::BrowseContext> browsing_;
};

} // namespace pane
