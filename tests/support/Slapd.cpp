/*
 * Runs a private slapd with a generated configuration, a random root password and an empty
 * database, and seeds it with a base entry and a Computers unit. Construction makes the
 * certificates and the password first because the configuration refers to both, then tries ports
 * until a server answers, and seeds last. A failed step leaves its reason in failure_. Each later
 * operation opens its own short-lived connection, and pid_ is the shared sign of whether a server
 * is running, with -1 for none.
 */
#include "support/Slapd.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <ldap.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "foundation/Base64.h"

extern char** environ;

namespace pane::testing {

namespace {

constexpr const char* slapdProgram = "/usr/sbin/slapd";
constexpr const char* schemaFolder = "/etc/ldap/schema";
constexpr const char* moduleFolder = "/usr/lib/ldap";

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    RAND_bytes(bytes.data(), static_cast<int>(count));
    return bytes;
}

// The {SSHA} form slapd checks a simple bind's password against.
std::string saltedHash(const std::string& password) {
    const auto salt = randomBytes(8);
    std::vector<std::uint8_t> input(password.begin(), password.end());
    input.insert(input.end(), salt.begin(), salt.end());
    std::vector<std::uint8_t> digest(SHA_DIGEST_LENGTH);
    SHA1(input.data(), input.size(), digest.data());
    // The salt follows the 20-byte digest, giving 28 bytes before Base64. slapd takes the bytes
    // after the digest as the salt and repeats the hash over password and salt, so both must be
    // joined in this order.
    digest.insert(digest.end(), salt.begin(), salt.end());
    return "{SSHA}" + base64::encode(digest);
}

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed again so that slapd can take the port. Returns 0 if either
// call fails.
int freePort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// Owns one LDAP handle and closes it on leaving the scope. ldap_initialize only prepares the
// handle; the network is first used by the operation that follows, so a handle here does not mean
// a server is listening.
struct Connection {
    LDAP* ld = nullptr;
    explicit Connection(const std::string& uri) {
        if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS)
            ld = nullptr;
        int version = LDAP_VERSION3;
        if (ld)
            ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    }
    ~Connection() {
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
    int bind(const std::string& dn, const std::string& password) const {
        // The structure wants a mutable pointer, hence the cast. It carries its own length, so the
        // password needs no terminating null.
        berval credentials{password.size(), const_cast<char*>(password.data())};
        return ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    }
};

// Takes the values by copy because the C structures need mutable pointers into the strings. Those
// copies live until the synchronous add returns.
int addEntry(LDAP* ld, const std::string& dn,
             std::vector<std::pair<std::string, std::vector<std::string>>> values) {
    // Both vectors get their full size up front. Growing them in the loop would move the elements
    // and leave the pointers already collected dangling.
    std::vector<LDAPMod> mods(values.size());
    std::vector<std::vector<char*>> lists(values.size());
    std::vector<LDAPMod*> pointers;
    for (std::size_t index = 0; index < values.size(); ++index) {
        for (auto& value : values[index].second)
            lists[index].push_back(value.data());
        // The library knows the end of a value list, and of the attribute list below, only by its
        // null pointer.
        lists[index].push_back(nullptr);
        mods[index].mod_op = LDAP_MOD_ADD;
        mods[index].mod_type = values[index].first.data();
        mods[index].mod_values = lists[index].data();
        pointers.push_back(&mods[index]);
    }
    pointers.push_back(nullptr);
    return ldap_add_ext_s(ld, dn.c_str(), pointers.data(), nullptr, nullptr);
}

} // namespace

bool Slapd::installed() {
    return std::filesystem::exists(slapdProgram);
}

Slapd::Slapd(Options options) {
    if (!installed()) {
        failure_ = "slapd is not installed";
        return;
    }
    certificates_ = TestCertificates::make(folder_.path(), {"ldap.test"}, {"127.0.0.1"});
    rootPassword_ = base64::encode(randomBytes(12));
    std::filesystem::create_directory(folder_ / "db");
    writeConfiguration(options);
    // Another program may take the port between the look-up and slapd's bind.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = freePort();
        // Either way a failed attempt ends with pid_ at -1, which the loop takes as leave to try
        // another port: awaitAnswer clears it when the process ended, and stop clears it when the
        // server ran but never answered.
        if (spawn() && !awaitAnswer())
            stop();
    }
    if (pid_ < 0) {
        failure_ = "slapd did not start";
        return;
    }
    seed();
}

Slapd::~Slapd() {
    stop();
}

// The port is left out and given on the command line instead, so one file serves all attempts. The
// root password stands here as a salted hash, which lets seed bind as the root user before the
// directory has a single entry.
void Slapd::writeConfiguration(const Options& options) {
    const auto dir = folder_.path().string();
    std::string text;
    for (const auto* schema : {"core", "cosine", "inetorgperson"})
        text += std::string("include ") + schemaFolder + "/" + schema + ".schema\n";
    text += std::string("modulepath ") + moduleFolder + "\nmoduleload back_mdb\n";
    text += "pidfile " + dir + "/slapd.pid\nargsfile " + dir + "/slapd.args\n";
    if (options.tls) {
        text += "TLSCACertificateFile " + certificates_.caFile.string() + "\n";
        text += "TLSCertificateFile " + certificates_.certFile.string() + "\n";
        text += "TLSCertificateKeyFile " + certificates_.keyFile.string() + "\n";
    }
    // Refuses anonymous binds and unauthenticated operations. The readiness check still works,
    // since it counts a refusal as an answer.
    if (options.requireAuthentication)
        text += "disallow bind_anon\nrequire authc\n";
    // The size is in bytes: 10485760 is 10 MiB.
    text += "database mdb\nmaxsize 10485760\n";
    text += std::string("suffix \"") + base + "\"\nrootdn \"" + rootDN + "\"\n";
    text += "rootpw " + saltedHash(rootPassword_) + "\n";
    text += "directory " + dir + "/db\n";
    writeFile(folder_ / "slapd.conf", text);
}

bool Slapd::spawn() {
    const auto configuration = (folder_ / "slapd.conf").string();
    const auto listen = uri();
    // With -d, slapd stays in the foreground even at level 0. Without it the server would detach,
    // and pid_ would name a parent that had already exited.
    std::vector<std::string> arguments{slapdProgram, "-d", "0", "-f", configuration, "-h", listen};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, slapdProgram, nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    pid_ = pid;
    return true;
}

// Any answer to a root-DSE read, a refusal included, means it listens.
bool Slapd::awaitAnswer() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // it ended: most likely the port was taken
            return false;
        }
        Connection connection(uri());
        LDAPMessage* answer = nullptr;
        // Limits a single search to one second, so a server that accepts the connection but stays
        // silent cannot use up the whole deadline in one attempt.
        timeval timeout{1, 0};
        const int result = connection.ld
                               ? ldap_search_ext_s(connection.ld, "", LDAP_SCOPE_BASE, "(objectClass=*)",
                                                   nullptr, 0, nullptr, nullptr, &timeout, 1, &answer)
                               : LDAP_SERVER_DOWN;
        if (answer)
            ldap_msgfree(answer);
        // The client library's own errors are negative, such as LDAP_SERVER_DOWN at -1, while
        // result codes sent by a server are zero or above. A negative result is retried after 20
        // ms.
        if (result >= 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The process is still running here and pid_ is still set, so the caller has to stop it.
    return false;
}

void Slapd::seed() {
    Connection connection(uri());
    if (connection.bind(rootDN, rootPassword_) != LDAP_SUCCESS) {
        failure_ = "cannot bind as the root user";
        return;
    }
    // The base entry has to come first, because the server rejects an entry whose parent does not
    // exist.
    const int baseAdded =
        addEntry(connection.ld, base,
                 {{"objectClass", {"dcObject", "organization"}}, {"dc", {"ldap"}}, {"o", {"Test"}}});
    const int ouAdded = addEntry(connection.ld, std::string("ou=Computers,") + base,
                                 {{"objectClass", {"organizationalUnit"}}, {"ou", {"Computers"}}});
    if (baseAdded != LDAP_SUCCESS || ouAdded != LDAP_SUCCESS)
        failure_ = "cannot seed the directory";
}

// Looks up the entry as the root user, so access rules cannot hide it. A failed bind or search
// also gives false, so false alone does not prove that the entry is absent.
bool Slapd::exists(const std::string& dn) const {
    Connection connection(uri());
    if (connection.bind(rootDN, rootPassword_) != LDAP_SUCCESS)
        return false;
    LDAPMessage* answer = nullptr;
    const int result = ldap_search_ext_s(connection.ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)",
                                         nullptr, 0, nullptr, nullptr, nullptr, 1, &answer);
    // The entries are counted only after a successful search. The base scope covers just the named
    // entry, so one is the most it can return.
    const bool found = result == LDAP_SUCCESS && ldap_count_entries(connection.ld, answer) == 1;
    if (answer)
        ldap_msgfree(answer);
    return found;
}

// Asks slapd to end and polls for up to 5 s, then kills it. Both paths reap the process, and
// clearing pid_ turns a later call into a no-op.
void Slapd::stop() {
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

} // namespace pane::testing
