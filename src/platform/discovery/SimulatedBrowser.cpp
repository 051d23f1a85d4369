/*
 * Plays scripted services back as browser events. A search queues one work item for each service's
 * appearance and one for each scripted removal; a service, once asked to resolve, queues its own
 * outcome. The search or attempt number travels with the item and is handed to the base class with
 * the result. The items hold a plain this guarded by a weak pointer, so both classes must be owned
 * by a shared_ptr for anything to be delivered.
 */
#include "platform/discovery/SimulatedBrowser.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane {

namespace {
// Work due now runs with the queue's other work; later work waits on the clock.
void later(double seconds, const WorkItemRef& item) {
    if (seconds > 0)
        Scheduler::main().asyncAfter(seconds, item);
    else
        Scheduler::main().async(item);
}

// An IPv6 block in the system's layout: length, family, port, flow, address, scope.
SocketAddressBlock ipv6Block(const in6_addr& address, std::uint16_t port) {
    // Flow (bytes 4 to 7) and scope (24 to 27) keep the zero fill; the address takes bytes 8 to
    // 23. The port goes high byte first: 389 is 0x0185, so bytes 2 and 3 become 1 and 133.
    SocketAddressBlock block(28, 0);
    block[0] = 28;
    block[1] = static_cast<std::uint8_t>(AF_INET6);
    block[2] = static_cast<std::uint8_t>(port >> 8);
    block[3] = static_cast<std::uint8_t>(port & 0xff);
    for (std::size_t index = 0; index < 16; ++index)
        block[8 + index] = address.s6_addr[index];
    return block;
}

// An address text as its block; a text that is no address gives none.
std::optional<SocketAddressBlock> blockOf(const std::string& text, std::uint16_t port) {
    std::uint8_t four[4];
    if (inet_pton(AF_INET, text.c_str(), four) == 1)
        return ipv4AddressBlock(four, port);
    in6_addr six{};
    if (inet_pton(AF_INET6, text.c_str(), &six) == 1)
        return ipv6Block(six, port);
    return std::nullopt;
}
} // namespace

// Bases are initialised before members, so the name is read from the script while it is still
// whole; only then is the script moved into the member.
SimulatedNetService::SimulatedNetService(DiscoverySection::Service script, std::string type,
                                         std::string domain)
    : NetService(script.name, std::move(type), std::move(domain)), script_(std::move(script)) {}

std::vector<SocketAddressBlock> SimulatedNetService::blocks() const {
    std::vector<SocketAddressBlock> out;
    const auto port = static_cast<std::uint16_t>(script_.port);
    for (const auto& address : script_.addresses) {
        // Raw bytes pass through as scripted, with whatever port they contain; the script's port
        // applies to address texts alone. A text that does not parse is skipped, so the result can
        // be shorter than the script or empty.
        if (const auto* raw = std::get_if<DiscoverySection::Bytes>(&address))
            out.push_back(*raw);
        else if (const auto block = blockOf(std::get<std::string>(address), port))
            out.push_back(*block);
    }
    return out;
}

void SimulatedNetService::startResolving(std::uint64_t attempt) {
    using Resolution = DiscoverySection::Service::Resolution;
    // Nothing is queued in this case, so the attempt stays unanswered and there is nothing to
    // cancel.
    if (script_.resolution == Resolution::never)
        return;
    pending_ = WorkItem::make([this, weak = weak_from_this(), attempt] {
        if (!weak.lock())
            return;
        if (script_.resolution == Resolution::fails)
            failed(attempt, NetServiceError::notFound);
        else
            resolved(attempt, blocks());
    });
    later(script_.resolvedAfter, pending_);
}

void SimulatedNetService::cancelResolving() {
    // Letting go of the reference alone would not mark the item cancelled, so cancel comes first.
    if (pending_)
        pending_->cancel();
    pending_.reset();
}

void SimulatedBrowser::after(double seconds, Work work) {
    auto item = WorkItem::make(std::move(work));
    // Items that have run stay listed until the search stops, and are then cancelled along with
    // the waiting ones.
    pending_.push_back(item);
    later(seconds, item);
}

void SimulatedBrowser::startSearch(std::uint64_t search, const std::string& type, const std::string& domain) {
    const auto machine = AccountAdministration::machine();
    const auto section =
        machine ? machine->section<DiscoverySection>().value_or(DiscoverySection{}) : DiscoverySection{};
    const std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
    if (section.refusesSearch) {
        // Even a refusal goes through the queue, so it is reported from a work item and not from
        // inside this call.
        after(0, [this, weak, search] {
            if (weak.lock())
                refused(search, NetServiceError::unknown);
        });
        return;
    }
    for (const auto& script : section.services) {
        // Both items share this one object, so a removal reports the same instance that was found.
        auto service = std::make_shared<SimulatedNetService>(script, type, domain);
        after(script.foundAfter, [this, weak, search, service] {
            if (weak.lock())
                found(search, service, false);
        });
        // Both delays count from the start of the search: found after 1 and removed after 3 leaves
        // the service visible for two seconds.
        if (script.removedAfter)
            after(*script.removedAfter, [this, weak, search, service] {
                if (weak.lock())
                    removed(search, service, false);
            });
    }
}

void SimulatedBrowser::stopSearch() {
    for (const auto& item : pending_)
        item->cancel();
    pending_.clear();
}

} // namespace pane
