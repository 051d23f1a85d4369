/*
 * Chooses the browser backend and filters what it reports. Each search gets a new number, and a
 * report reaches the delegate only while a search is running and the number is the latest, so work
 * still queued from a stopped search has no effect.
 */
#include "platform/discovery/NetServiceBrowser.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/discovery/AvahiBrowser.h"
#include "platform/discovery/SimulatedBrowser.h"
#include "platform/sections/DiscoverySection.h"

namespace pane {

// Without a machine or a discovery section the choice falls to Avahi. Both backends are made as
// shared pointers, which weak_from_this() needs.
std::shared_ptr<NetServiceBrowser> NetServiceBrowser::make() {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DiscoverySection>() : std::nullopt;
    if (section && section->browser == DiscoverySection::Browser::simulated)
        return std::make_shared<SimulatedBrowser>();
    return std::make_shared<AvahiBrowser>();
}

void NetServiceBrowser::searchForServicesOfType(const std::string& type, const std::string& domain) {
    stop();
    searching_ = true;
    // Numbers start at 1 and are not reused: if search 1 is replaced by search 2, a late report
    // numbered 1 fails the check.
    startSearch(++search_, type, domain);
}

void NetServiceBrowser::stop() {
    if (!searching_)
        return;
    searching_ = false;
    stopSearch();
}

void NetServiceBrowser::found(std::uint64_t search, const std::shared_ptr<NetService>& service,
                              bool moreComing) {
    if (!current(search))
        return;
    if (const auto told = delegate())
        told->netServiceBrowserDidFindService(*this, service, moreComing);
}

void NetServiceBrowser::removed(std::uint64_t search, const std::shared_ptr<NetService>& service,
                                bool moreComing) {
    if (!current(search))
        return;
    if (const auto told = delegate())
        told->netServiceBrowserDidRemoveService(*this, service, moreComing);
}

// A refusal ends the search, so the backend is cleaned up as in stop(). This happens before the
// delegate is told, which lets it start another search from within the call.
void NetServiceBrowser::refused(std::uint64_t search, std::int64_t code) {
    if (!current(search))
        return;
    searching_ = false;
    stopSearch();
    if (const auto told = delegate())
        told->netServiceBrowserDidNotSearch(*this, NetServiceError{code});
}

} // namespace pane
