#pragma once
// DNS service discovery for the tests of the real browser: a dbus-daemon with
// a system-bus configuration of our own and an avahi-daemon on it, both in a
// network and mount namespace of their own (a veth pair with link-local
// addresses, since the daemon ignores loopback, and a tmpfs over /run), so
// nothing leaves the namespace and no system service is touched. The test
// process reaches the bus through DBUS_SYSTEM_BUS_ADDRESS, a socket in a
// folder of its own. Stopped by pid when dropped.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace pane::testing {

class AvahiDaemons {
public:
    // Whether avahi-daemon, dbus-daemon, unshare and ip are installed here.
    static bool installed();
    // The bus address this process's clients use; set in the environment
    // before any test code runs a client, and the same for every fixture of the
    // process (the client libraries may keep the first address they read).
    static std::string busAddress();
    // Points the process at the bus address with no daemon behind it.
    static void useBusAddress();

    AvahiDaemons();
    ~AvahiDaemons();
    AvahiDaemons(const AvahiDaemons&) = delete;
    AvahiDaemons& operator=(const AvahiDaemons&) = delete;

    // Empty when both daemons answer; otherwise why they could not start.
    const std::string& failure() const { return failure_; }
    // The namespace could not be made here (no privilege): the tests skip.
    bool namespaceRefused() const { return namespaceRefused_; }

    // Publishes an "_ldap._tcp" service on a host of its own with one IPv4
    // address; empty once the daemon established it, otherwise the problem.
    std::string publish(const std::string& name, const std::string& host, const std::string& address,
                        std::uint16_t port);
    // Withdraws a published service.
    void unpublish(const std::string& name);
    void stop();

private:
    struct Publisher;
    void writeConfiguration();
    bool spawn();
    bool awaitDaemons();
    std::string daemonLog() const;

    TemporaryFolder folder_;
    pid_t pid_ = -1;
    std::string failure_;
    bool namespaceRefused_ = false;
    std::unique_ptr<Publisher> publisher_;
};

} // namespace pane::testing
