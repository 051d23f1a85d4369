#pragma once
// A directory server for the tests of the real LDAP path: slapd in a temporary
// folder, on a free loopback port, with a test CA's certificate for "ldap.test"
// and 127.0.0.1, the base entry and ou=Computers seeded, and a root password
// made for this run. Stopped and removed when dropped.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/TestCertificates.h"
#include "support/TestSupport.h"

namespace pane::testing {

class Slapd {
public:
    struct Options {
        bool tls = true;
        // "disallow bind_anon" and "require authc": only authenticated clients.
        bool requireAuthentication = false;
    };

    static constexpr const char* base = "dc=ldap,dc=test";
    static constexpr const char* rootDN = "cn=admin,dc=ldap,dc=test";

    // Whether slapd is installed here.
    static bool installed();

    explicit Slapd(Options options);
    Slapd() : Slapd(Options{}) {}
    ~Slapd();
    Slapd(const Slapd&) = delete;
    Slapd& operator=(const Slapd&) = delete;

    // Empty when it runs; otherwise why it could not start.
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }
    std::string uri() const { return "ldap://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& rootPassword() const { return rootPassword_; }
    const TestCertificates& certificates() const { return certificates_; }

    // Reads with the root credentials: whether an entry exists.
    bool exists(const std::string& dn) const;
    // SIGTERM, then SIGKILL after five seconds.
    void stop();

private:
    void writeConfiguration(const Options& options);
    bool spawn();
    bool awaitAnswer();
    void seed();

    TemporaryFolder folder_;
    TestCertificates certificates_;
    std::string rootPassword_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string failure_;
};

} // namespace pane::testing
