#pragma once
// A service that DNS service discovery found: its instance name, type and
// domain, and its resolution into socket addresses. Outcomes reach the
// delegate on the main queue; a resolution that has not ended when its
// time-out passes fails. After stop() no report reaches anyone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Scheduler.h"

namespace pane {

class NetService;

// A socket address as the platform lays it out: a length byte, a family byte,
// then the family's fields. IPv4 (family 2): 16 bytes, the port in bytes 2–3,
// the address in bytes 4–7, eight bytes that are not read.
using SocketAddressBlock = std::vector<std::uint8_t>;
inline constexpr std::uint8_t socketFamilyIPv4 = 2;
SocketAddressBlock ipv4AddressBlock(const std::uint8_t (&address)[4], std::uint16_t port);

// What a failed search or resolution reports.
struct NetServiceError {
    std::int64_t code = 0;
    static constexpr std::int64_t unknown = -72000;
    static constexpr std::int64_t notFound = -72008;
    static constexpr std::int64_t timedOut = -72007;
};

class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(NetService& service) = 0;
    virtual void netServiceDidNotResolve(NetService& service, const NetServiceError& error) = 0;
};

class NetService : public std::enable_shared_from_this<NetService> {
public:
    virtual ~NetService() = default;
    NetService(const NetService&) = delete;
    NetService& operator=(const NetService&) = delete;

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }

    void setDelegate(std::weak_ptr<NetServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NetServiceDelegate> delegate() const { return delegate_.lock(); }

    // On the main queue. A second call starts over.
    void resolveWithTimeout(double seconds);
    // The blocks of the last resolution, or none before one succeeded.
    const std::optional<std::vector<SocketAddressBlock>>& addresses() const { return addresses_; }
    void stop();

protected:
    NetService(std::string name, std::string type, std::string domain);

    // The backend's look-up for resolution `attempt`; its outcome goes to
    // resolved() or failed() on the main queue with that attempt.
    virtual void startResolving(std::uint64_t attempt) = 0;
    virtual void cancelResolving() = 0;
    void resolved(std::uint64_t attempt, std::vector<SocketAddressBlock> blocks);
    void failed(std::uint64_t attempt, std::int64_t code);

private:
    bool current(std::uint64_t attempt) const { return resolving_ && attempt == attempt_; }
    void finish();

    std::string name_, type_, domain_;
    std::weak_ptr<NetServiceDelegate> delegate_;
    std::optional<std::vector<SocketAddressBlock>> addresses_;
    std::uint64_t attempt_ = 0;
    bool resolving_ = false;
    WorkItemRef timeout_;
};

} // namespace pane
