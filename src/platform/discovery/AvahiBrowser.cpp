/*
 * Connects the browser and service classes to the Avahi client library. A search or resolution
 * gives Avahi a raw pointer to a context that holds a weak owner and a number; the callback posts
 * copies of both to the main queue, where an owner that still lives hands the outcome to its base
 * class, which drops outdated numbers. A browser shares its connection with the services it
 * reports. Browsers and resolvers are created and freed under Connection::Lock, and a context must
 * outlive the Avahi object that points to it.
 */
#include "platform/discovery/AvahiBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <map>

#include "foundation/Scheduler.h"

namespace pane {

namespace avahi {

// The daemon connection: a threaded poll and a client on it. Stopped and
// freed when the last browser or service that uses it goes.
class Connection {
public:
    // On each early return the destructor frees whatever was made so far. The constructor is
    // private, so make_shared cannot be used here.
    static std::shared_ptr<Connection> open() {
        auto connection = std::shared_ptr<Connection>(new Connection());
        connection->poll_ = avahi_threaded_poll_new();
        if (!connection->poll_)
            return nullptr;
        int error = 0;
        // Without the AVAHI_CLIENT_NO_FAIL flag, creation fails when no daemon is running, which
        // is how a search learns that it cannot start. The poll's thread is not running yet, so no
        // lock is needed.
        connection->client_ = avahi_client_new(
            avahi_threaded_poll_get(connection->poll_), static_cast<AvahiClientFlags>(0),
            [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
        if (!connection->client_ || avahi_threaded_poll_start(connection->poll_) < 0)
            return nullptr;
        connection->started_ = true;
        return connection;
    }
    // The thread stops first, so no callback can run while the client is freed, and the poll goes
    // last because the client depends on it. Avahi forbids stopping the poll from its own thread,
    // so the last reference must not be dropped there.
    ~Connection() {
        if (started_)
            avahi_threaded_poll_stop(poll_);
        if (client_)
            avahi_client_free(client_);
        if (poll_)
            avahi_threaded_poll_free(poll_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    AvahiClient* client() const { return client_; }
    // Calls into the client from outside the poll's thread hold this.
    class Lock {
    public:
        // Keeps only the raw poll pointer, so the connection must outlive the lock. Avahi's
        // callbacks already run with this lock held and must not take it again.
        explicit Lock(const Connection& connection) : poll_(connection.poll_) {
            avahi_threaded_poll_lock(poll_);
        }
        ~Lock() { avahi_threaded_poll_unlock(poll_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* poll_;
    };

private:
    Connection() = default;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool started_ = false;
};

namespace {
// The daemon's callbacks only post; a program shutting down has no queue left.
void post(Work work) {
    if (Scheduler::installed())
        Scheduler::main().async(std::move(work));
}
} // namespace

// One search. Its fields change on the poll's thread, under the poll's lock.
struct BrowseContext {
    // The poll's thread copies this but must not lock it: it could then become the last owner and
    // run the browser's destructor, which takes a lock that thread already holds.
    std::weak_ptr<NetServiceBrowser> owner;
    std::uint64_t search = 0;
    AvahiServiceBrowser* browser = nullptr;
    // The daemon reports a service once per interface: the pane hears of it
    // on the first report and of its leaving on the last.
    std::map<std::string, int> seen;

    void event(AvahiBrowserEvent event, const char* name, const char* type, const char* domain) {
        if (event == AVAHI_BROWSER_FAILURE) {
            // The failed browser is not freed here; the refusal reaches stopSearch() on the main
            // queue, which frees it.
            post([weak = owner, number = search] {
                if (const auto owning = weak.lock())
                    std::static_pointer_cast<AvahiBrowser>(owning)->reportRefused(number);
            });
            return;
        }
        // Avahi's other events mark the progress of the search and carry no service.
        if ((event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) || !name || !type || !domain)
            return;
        const bool gone = event == AVAHI_BROWSER_REMOVE;
        auto& count = seen[name];
        count += gone ? -1 : 1;
        // For a service on two interfaces, the count goes to 1 and 2, and only the 1 is posted; on
        // leaving it goes to 1 and 0, and only the 0 is posted.
        if ((gone && count > 0) || (!gone && count != 1))
            return;
        // Without the entry, a service that returns counts from 1 again and is reported anew.
        if (gone)
            seen.erase(name);
        // The names are copied because Avahi's pointers are good only during the callback.
        post([weak = owner, number = search, service = std::string(name), kind = std::string(type),
              where = std::string(domain), gone] {
            if (const auto owning = weak.lock())
                std::static_pointer_cast<AvahiBrowser>(owning)->report(number, service, kind, where, gone);
        });
    }
};

// One resolution; freed on the main queue under the poll's lock.
struct ResolveContext {
    std::weak_ptr<NetService> owner;
    std::uint64_t attempt = 0;
    AvahiServiceResolver* resolver = nullptr;
};

} // namespace avahi

namespace {
void browsed(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name,
             const char* type, const char* domain, AvahiLookupResultFlags, void* context) {
    static_cast<avahi::BrowseContext*>(context)->event(event, name, type, domain);
}

// The address is already in network order, so copying its bytes as they lie in memory gives the
// right sequence on any host. The port is passed on in host order.
SocketAddressBlock blockOf(const AvahiAddress& address, std::uint16_t port) {
    std::uint8_t four[4];
    const std::uint32_t network = address.data.ipv4.address; // in network order
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&network);
    for (std::size_t index = 0; index < 4; ++index)
        four[index] = bytes[index];
    return ipv4AddressBlock(four, port);
}

void resolvedCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char*, const char*, const char*, const char*, const AvahiAddress* address,
                      std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* context) {
    const auto* resolving = static_cast<avahi::ResolveContext*>(context);
    // Only an IPv4 address counts as found, since the block built from it has the IPv4 layout;
    // anything else is reported as a failure.
    const bool found = event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET;
    std::vector<SocketAddressBlock> blocks;
    if (found)
        blocks.push_back(blockOf(*address, port));
    // The work takes copies and not the context, which may be freed before the main queue gets to
    // it.
    avahi::post([weak = resolving->owner, attempt = resolving->attempt, found, blocks] {
        const auto service = weak.lock();
        if (!service)
            return;
        auto& own = static_cast<AvahiNetService&>(*service);
        if (found)
            own.reportResolved(attempt, blocks);
        else
            own.reportFailed(attempt);
    });
}
} // namespace

AvahiNetService::AvahiNetService(std::shared_ptr<avahi::Connection> connection, std::string name,
                                 std::string type, std::string domain)
    : NetService(std::move(name), std::move(type), std::move(domain)), connection_(std::move(connection)) {}

// The resolver must be freed here, because the base destructor can no longer reach this class's
// override.
AvahiNetService::~AvahiNetService() {
    cancelResolving();
}

void AvahiNetService::startResolving(std::uint64_t attempt) {
    cancelResolving();
    auto context = std::make_unique<avahi::ResolveContext>();
    // This is empty unless a shared_ptr owns the service, and then every outcome would be dropped.
    context->owner = weak_from_this();
    context->attempt = attempt;
    if (connection_) {
        // The lock is held until the resolver is stored, so its callback cannot run before the
        // context is complete.
        avahi::Connection::Lock lock(*connection_);
        context->resolver =
            avahi_service_resolver_new(connection_->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                       name().c_str(), type().c_str(), domain().c_str(), AVAHI_PROTO_INET,
                                       static_cast<AvahiLookupFlags>(0), resolvedCallback, context.get());
    }
    // Reached with no connection or when Avahi refuses. The failure is posted, not reported
    // directly, so the delegate hears of it after resolveWithTimeout() has returned.
    if (!context->resolver) {
        avahi::post([weak = weak_from_this(), attempt] {
            if (const auto service = weak.lock())
                static_cast<AvahiNetService&>(*service).reportFailed(attempt);
        });
        return;
    }
    resolving_ = std::move(context);
}

// Once the resolver is freed under the lock, no callback can still use the context, so it can go.
// Reports already posted carry their own attempt number, which the base class checks.
void AvahiNetService::cancelResolving() {
    if (!resolving_)
        return;
    {
        avahi::Connection::Lock lock(*connection_);
        avahi_service_resolver_free(resolving_->resolver);
    }
    resolving_.reset();
}

void AvahiNetService::reportResolved(std::uint64_t attempt, std::vector<SocketAddressBlock> blocks) {
    resolved(attempt, std::move(blocks));
}

void AvahiNetService::reportFailed(std::uint64_t attempt) {
    failed(attempt, NetServiceError::notFound);
}

AvahiBrowser::AvahiBrowser() = default;

// As with the service, the browser must be freed while this class's stopSearch() can still be
// reached.
AvahiBrowser::~AvahiBrowser() {
    stopSearch();
}

// Expects that no search is running, which searchForServicesOfType() ensures by stopping first;
// replacing a live context below would leave its Avahi browser pointing at freed memory.
void AvahiBrowser::startSearch(std::uint64_t search, const std::string& type, const std::string& domain) {
    // The connection is kept from one search to the next. A failed attempt leaves it null, so a
    // daemon started later is found by the next search.
    if (!connection_)
        connection_ = avahi::Connection::open();
    if (!connection_) {
        avahi::post([weak = weak_from_this(), search] {
            if (const auto browser = weak.lock())
                std::static_pointer_cast<AvahiBrowser>(browser)->reportRefused(search);
        });
        return;
    }
    auto context = std::make_unique<avahi::BrowseContext>();
    context->owner = weak_from_this();
    context->search = search;
    {
        avahi::Connection::Lock lock(*connection_);
        context->browser =
            avahi_service_browser_new(connection_->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.c_str(),
                                      domain.empty() ? nullptr : domain.c_str(),
                                      static_cast<AvahiLookupFlags>(0), browsed, context.get());
    }
    if (!context->browser) {
        // The daemon went away since the connection was made: try a new one next time.
        connection_.reset();
        avahi::post([weak = weak_from_this(), search] {
            if (const auto browser = weak.lock())
                std::static_pointer_cast<AvahiBrowser>(browser)->reportRefused(search);
        });
        return;
    }
    // Moving the unique_ptr leaves the context at the same address, which Avahi already holds as
    // the callback's argument.
    browsing_ = std::move(context);
}

// The connection stays open for the next search and for services that still resolve over it.
void AvahiBrowser::stopSearch() {
    if (!browsing_)
        return;
    {
        avahi::Connection::Lock lock(*connection_);
        avahi_service_browser_free(browsing_->browser);
    }
    browsing_.reset();
}

void AvahiBrowser::report(std::uint64_t search, const std::string& name, const std::string& type,
                          const std::string& domain, bool gone) {
    // Each report makes a new object, so the service reported gone is not the one reported found.
    // Delegates must match them by name, type and domain, not by pointer.
    auto service = std::make_shared<AvahiNetService>(connection_, name, type, domain);
    if (gone)
        removed(search, service, false);
    else
        found(search, service, false);
}

void AvahiBrowser::reportRefused(std::uint64_t search) {
    refused(search, NetServiceError::unknown);
}

} // namespace pane
