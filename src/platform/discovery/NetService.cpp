/*
 * Runs one resolution at a time, with the look-up itself left to the subclass. Each start gets a
 * new attempt number and a timer; whichever of result, failure or time-out comes first ends the
 * attempt, and later reports with its number are ignored.
 */
#include "platform/discovery/NetService.h"

namespace pane {

SocketAddressBlock ipv4AddressBlock(const std::uint8_t (&address)[4], std::uint16_t port) {
    SocketAddressBlock block(16, 0);
    block[0] = 16;
    block[1] = socketFamilyIPv4;
    // The port goes in high byte first: 8080 is 0x1F90, stored as 31 and 144.
    block[2] = static_cast<std::uint8_t>(port >> 8);
    block[3] = static_cast<std::uint8_t>(port & 0xff);
    for (std::size_t index = 0; index < 4; ++index)
        block[4 + index] = address[index];
    return block;
}

NetService::NetService(std::string name, std::string type, std::string domain)
    : name_(std::move(name)), type_(std::move(type)), domain_(std::move(domain)) {}

void NetService::resolveWithTimeout(double seconds) {
    stop();
    resolving_ = true;
    const auto attempt = ++attempt_;
    timeout_ = WorkItem::make([weak = weak_from_this(), attempt] {
        if (const auto service = weak.lock())
            service->failed(attempt, NetServiceError::timedOut);
    });
    // The timer is set before the look-up starts, so an outcome reported during startResolving()
    // can already cancel it.
    Scheduler::main().asyncAfter(seconds, timeout_);
    startResolving(attempt);
}

void NetService::stop() {
    if (!resolving_)
        return;
    finish();
    cancelResolving();
}

void NetService::finish() {
    resolving_ = false;
    if (timeout_)
        timeout_->cancel();
    timeout_.reset();
}

void NetService::resolved(std::uint64_t attempt, std::vector<SocketAddressBlock> blocks) {
    if (!current(attempt))
        return;
    // The attempt is closed and the addresses are stored before the delegate is told, so the
    // delegate can read them or start a new resolution from within the call.
    finish();
    cancelResolving();
    addresses_ = std::move(blocks);
    if (const auto told = delegate())
        told->netServiceDidResolveAddress(*this);
}

void NetService::failed(std::uint64_t attempt, std::int64_t code) {
    if (!current(attempt))
        return;
    finish();
    cancelResolving();
    if (const auto told = delegate())
        told->netServiceDidNotResolve(*this, NetServiceError{code});
}

} // namespace pane
