#pragma once
// The simulated network-service browser: the services the machine file's
// "discovery" section scripts, found, resolved and gone on the scheduler's
// clock (virtual in tests).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Scheduler.h"
#include "platform/discovery/NetServiceBrowser.h"
#include "platform/sections/DiscoverySection.h"

namespace pane {

class SimulatedNetService final : public NetService {
public:
    SimulatedNetService(DiscoverySection::Service script, std::string type, std::string domain);

private:
    void startResolving(std::uint64_t attempt) override;
    void cancelResolving() override;
    std::vector<SocketAddressBlock> blocks() const;

    DiscoverySection::Service script_;
    WorkItemRef pending_;
};

class SimulatedBrowser final : public NetServiceBrowser {
public:
    SimulatedBrowser() = default;

private:
    void startSearch(std::uint64_t search, const std::string& type, const std::string& domain) override;
    void stopSearch() override;
    void after(double seconds, Work work);

    std::vector<WorkItemRef> pending_;
};

} // namespace pane
