// The LDAP backend: directory servers that no script answers for. Every call
// blocks, on the service's thread. No credentials go out before the connection
// is as secure as the request demands.

#include <sys/time.h>

#include <algorithm>
#include <cctype>

#include <ldap.h>

#include "foundation/Base64.h"
#include "platform/AccountAdministration.h"
#include "platform/CertificateTrust.h"
#include "platform/DirectoryBindingBackends.h"
#include "platform/LdapNames.h"
#include "platform/Machine.h"
#include "platform/sections/DirectoryBindingSection.h"

namespace pane::binding_backends {

namespace {

constexpr const char* activeDirectoryCapability = "1.2.840.113556.1.4.800";
// Both are in seconds. A full request through runLdap may wait 10 for a server's reply, while the
// check in ldapStatus gives up after 2.
constexpr double requestTimeout = 10.0;
constexpr double statusTimeout = 2.0;

// Without a machine or a stored section this answers a default-constructed one, so callers can
// search its pins and endpoints with no null check. It reads the machine anew at each call.
DirectoryBindingSection sectionNow() {
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DirectoryBindingSection>() : std::nullopt;
    return section.value_or(DirectoryBindingSection{});
}

// A host name or address; anything else could change the URI it is put in.
bool plainAddress(const std::string& address) {
    // Colons and brackets are let through for ports and IPv6 literals, so "[::1]:389" passes,
    // while "a/b" or "a?b" is refused because it would reach into the path or query of the URI.
    // The cast matters: std::isalnum is undefined for a negative char.
    return !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' ||
               c == '[' || c == ']';
    });
}

// The LDAP library reports its own failures, such as a server that is down, as negative numbers;
// results sent by a server are zero or positive. A refusal therefore does not count as a
// connection failure.
bool connectionFailure(int status) {
    return status < 0;
}

timeval timeoutOf(double seconds) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds);
    // The fraction left after the whole seconds becomes microseconds: 2.5 gives tv_sec 2 and
    // tv_usec 500000.
    value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(value.tv_sec)) * 1e6);
    return value;
}

struct RootDSE {
    int status = LDAP_OTHER;
    std::vector<std::string> namingContexts;
    bool activeDirectory = false;
};

// Owns one LDAP handle, released by the destructor, which is why copying is deleted. The other
// methods hand ld_ to the library unchecked, so a caller must see ok() return true before using
// them.
class Connection {
public:
    Connection(const std::string& uri, double seconds) : timeout_(timeoutOf(seconds)) {
        // This parses the URI and makes the handle without contacting the server. An unreachable
        // server shows up later, as a negative status of the first operation.
        if (ldap_initialize(&ld_, uri.c_str()) != LDAP_SUCCESS) {
            ld_ = nullptr;
            return;
        }
        // StartTLS is an LDAPv3 extended operation and the library starts out with version 2, so
        // the version has to be set before the first operation.
        int version = LDAP_VERSION3;
        ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
        // The first limit bounds connecting, the second the wait for a reply in the synchronous
        // calls. Without them a silent server could block the service's thread.
        ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &timeout_);
        ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &timeout_);
        // The library follows referrals by default, which would take a request to servers other
        // than the one secured. With this off, a referral comes back as an ordinary result.
        int referrals = 0;
        ldap_set_option(ld_, LDAP_OPT_REFERRALS, &referrals);
    }
    ~Connection() {
        if (ld_)
            ldap_unbind_ext_s(ld_, nullptr, nullptr);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return ld_ != nullptr; }

    // The certificate is read, not judged here: the caller decides whether to
    // trust it before anything else is sent.
    int startTLS() {
        // ALLOW lets the handshake finish even with a certificate that fails verification, so that
        // peerCertificate can read it afterwards.
        int allow = LDAP_OPT_X_TLS_ALLOW;
        int newContext = 0;
        ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &allow);
        // A new TLS context picks up the option set just before, so this must stay after it and
        // ahead of the handshake. The value 0 asks for a client context.
        ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &newContext);
        return ldap_start_tls_s(ld_, nullptr, nullptr);
    }

    // Gives the server's certificate in DER form, or none when the connection has no TLS session.
    // Call it after startTLS has succeeded.
    std::optional<BindingBytes> peerCertificate() {
        berval certificate{};
        if (ldap_get_option(ld_, LDAP_OPT_X_TLS_PEERCERT, &certificate) != LDAP_OPT_SUCCESS ||
            !certificate.bv_val)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(certificate.bv_val);
        BindingBytes der(bytes, bytes + certificate.bv_len);
        // The library allocated this buffer for the caller, so it is freed here, once the bytes
        // are copied into der.
        ber_memfree(certificate.bv_val);
        return der;
    }

    // An empty name with an empty password is an anonymous bind. The const_cast is there because
    // berval has no const pointer; the password is not copied here.
    int simpleBind(const std::string& dn, const std::string& password) {
        berval credentials{};
        credentials.bv_len = password.size();
        credentials.bv_val = const_cast<char*>(password.data());
        return ldap_sasl_bind_s(ld_, dn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    }

    // Reads the entry at the empty DN, in which a server describes itself. The same answer serves
    // as a reachability test, as the source of the naming contexts and as the test for Active
    // Directory. On failure the status is kept and the other fields keep their defaults.
    RootDSE readRootDSE() {
        RootDSE dse;
        char namingContexts[] = "namingContexts";
        char capabilities[] = "supportedCapabilities";
        char* attributes[] = {namingContexts, capabilities, nullptr};
        LDAPMessage* answer = nullptr;
        dse.status = ldap_search_ext_s(ld_, "", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0, nullptr,
                                       nullptr, &timeout_, 1, &answer);
        if (dse.status == LDAP_SUCCESS) {
            if (LDAPMessage* entry = ldap_first_entry(ld_, answer)) {
                dse.namingContexts = values(entry, namingContexts);
                const auto found = values(entry, capabilities);
                dse.activeDirectory =
                    std::find(found.begin(), found.end(), activeDirectoryCapability) != found.end();
            }
        }
        // The library can hand back a message even when the search fails, so it is freed outside
        // the success branch.
        if (answer)
            ldap_msgfree(answer);
        return dse;
    }

    // The modification structures point into local arrays, which is sound because the call is
    // synchronous and returns before they go out of scope. The name is copied because the API
    // takes non-const strings.
    int addDevice(const std::string& dn, const std::string& name) {
        char objectClass[] = "objectClass";
        char device[] = "device";
        char cn[] = "cn";
        std::string nameCopy = name;
        char* classValues[] = {device, nullptr};
        char* nameValues[] = {nameCopy.data(), nullptr};
        LDAPMod classMod{LDAP_MOD_ADD, objectClass, {classValues}};
        LDAPMod nameMod{LDAP_MOD_ADD, cn, {nameValues}};
        LDAPMod* mods[] = {&classMod, &nameMod, nullptr};
        return ldap_add_ext_s(ld_, dn.c_str(), mods, nullptr, nullptr);
    }

    int remove(const std::string& dn) { return ldap_delete_ext_s(ld_, dn.c_str(), nullptr, nullptr); }

private:
    std::vector<std::string> values(LDAPMessage* entry, const char* attribute) {
        std::vector<std::string> found;
        // The list is null when the entry lacks the attribute, and the result is then empty.
        // Lengths are taken from the berval, so a value holding a zero byte is kept whole.
        berval** list = ldap_get_values_len(ld_, entry, attribute);
        for (int index = 0; list && list[index]; ++index)
            found.emplace_back(list[index]->bv_val, list[index]->bv_len);
        if (list)
            ldap_value_free_len(list);
        return found;
    }

    LDAP* ld_ = nullptr;
    timeval timeout_;
};

BindingError errorFor(std::int64_t code) {
    return {code, defaultDescription(code)};
}

// An LDAP result of a bind or a write, as the binding service's code.
std::int64_t codeOf(int status) {
    switch (status) {
    case LDAP_SUCCESS:
        return 0;
    case LDAP_INVALID_CREDENTIALS:
        return binding_code::authenticationFailed;
    // These three results mean that the server wants another or a stronger kind of bind, not that
    // the password was wrong.
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_UNWILLING_TO_PERFORM:
    case LDAP_STRONG_AUTH_REQUIRED:
        return binding_code::authBindingRequired;
    case LDAP_ALREADY_EXISTS:
        return binding_code::recordExists;
    case LDAP_INSUFFICIENT_ACCESS:
        return binding_code::credentialsCannotChangeRecord;
    default:
        // Other server results are moved up by 5100 so that the number stays recognisable: no such
        // object, 32, becomes 5132.
        return status < 0 ? binding_code::serverUnreachable : 5100 + status;
    }
}

// The certificate counts when the store trusts it for the address, when it is
// the one pinned for the address, or when the request adds it.
bool certificateAccepted(const BindingBytes& der, const std::string& address, bool addCertificates) {
    if (certificate_trust::trustsForSSLServer(der, address))
        return true;
    const auto pins = sectionNow().pins;
    const auto pinned = pins.find(address);
    // Once an address has a pin, the pin decides: a different certificate is refused even if the
    // request would add certificates. Pins are base64 text, the form addServer stores, so both
    // sides are compared as text.
    if (pinned != pins.end())
        return pinned->second == base64::encode(der);
    return addCertificates;
}

// A code of 0 lets the caller go on. The certificate is set only when it was accepted, since
// addServer pins whatever it finds here.
struct Secured {
    std::int64_t code = 0;
    std::optional<BindingBytes> certificate;
};

Secured secure(Connection& connection, const BindingRequest::Options& options, const std::string& address) {
    // Automatic SSL overrides the demand: useSSL with autoSSL gives false, useSSL alone gives
    // true.
    const bool sslRequired = options.useSSL.value_or(false) && !options.autoSSL.value_or(false);
    const int status = connection.startTLS();
    // LDAP_CONNECT_ERROR is negative too, but the library also uses it for a failed TLS handshake,
    // so it is handled below as missing TLS and not as an unreachable server.
    if (connectionFailure(status) && status != LDAP_CONNECT_ERROR)
        return {binding_code::serverUnreachable, std::nullopt};
    if (status != LDAP_SUCCESS)
        return {sslRequired ? binding_code::noSSL : 0, std::nullopt};
    auto certificate = connection.peerCertificate();
    const bool accepted =
        certificate && certificateAccepted(*certificate, address, options.addCertificates.value_or(false));
    if (!accepted && sslRequired)
        return {binding_code::noSSL, std::nullopt};
    return {0, accepted ? certificate : std::nullopt};
}

std::int64_t authenticate(Connection& connection, const BindingRequest::Options& options) {
    if (options.userName.empty())
        return codeOf(connection.simpleBind("", ""));
    std::string dn = options.userName;
    // A plain name is placed under the first naming context the server lists: "ada" under
    // dc=example,dc=com becomes cn=ada,dc=example,dc=com. A full DN is used as given and saves the
    // extra search.
    if (!ldap_names::isDN(dn)) {
        const auto dse = connection.readRootDSE();
        const auto parent = dse.namingContexts.empty() ? std::string() : dse.namingContexts.front();
        dn = ldap_names::childDN("cn", options.userName, parent).value_or(std::string());
    }
    return codeOf(connection.simpleBind(dn, options.password.reveal()));
}

std::int64_t writeComputer(Connection& connection, const std::string& namingContext, const std::string& name,
                           bool force) {
    // The record belongs in the Computers unit under the naming context. If either DN cannot be
    // built, the function ends before anything is sent.
    const auto computers = ldap_names::childDN("ou", "Computers", namingContext);
    const auto dn = computers ? ldap_names::childDN("cn", name, *computers) : std::nullopt;
    if (!dn)
        return binding_code::credentialsCannotChangeRecord;
    int status = connection.addDevice(*dn, name);
    // Force comes into play only after the server reports a duplicate: the old record is deleted
    // and the add repeated. Without force the duplicate is reported as recordExists; a failed
    // delete returns its own status.
    if (status == LDAP_ALREADY_EXISTS && force) {
        status = connection.remove(*dn);
        if (status == LDAP_SUCCESS)
            status = connection.addDevice(*dn, name);
    }
    return codeOf(status);
}

void fetchInformation(const BindingRequestRef& request, Connection& connection) {
    const int tls = connection.startTLS();
    std::optional<BindingBytes> certificate =
        tls == LDAP_SUCCESS ? connection.peerCertificate() : std::nullopt;
    const auto dse = connection.readRootDSE();
    // A certificate alone proves that a server answered, so the request fails only when the search
    // got no reply and there is no certificate either. A server that refuses the search still
    // yields results, with the Active Directory flag false.
    if (connectionFailure(dse.status) && !certificate) {
        request->fail(errorFor(binding_code::serverUnreachable));
        return;
    }
    // The order is fixed: flag, string, certificate bytes. The simulated backend's default results
    // have the same three places.
    request->finish(
        std::vector<BindingValue>{dse.activeDirectory, std::string(), certificate.value_or(BindingBytes{})});
}

// Each step ends the request on failure, so the machine's section is changed only after securing,
// authenticating, reading the root entry and any computer record have succeeded.
void addServer(const BindingRequestRef& request, Connection& connection, const std::string& uri) {
    const auto options = request->options();
    const auto address = request->address();
    request->reportProgress(0.25, "Securing the connection");
    const auto secured = secure(connection, options, address);
    if (secured.code != 0)
        return request->fail(errorFor(secured.code));
    request->reportProgress(0.5, "Authenticating");
    if (const auto code = authenticate(connection, options); code != 0)
        return request->fail(errorFor(code));
    const auto dse = connection.readRootDSE();
    if (dse.status != LDAP_SUCCESS)
        return request->fail(errorFor(codeOf(dse.status)));
    // A computer record needs a named user and a computer ID, so an anonymous add writes none.
    if (!options.userName.empty() && !options.clientComputerID.empty()) {
        request->reportProgress(0.75, "Writing the computer record");
        const auto parent = dse.namingContexts.empty() ? std::string() : dse.namingContexts.front();
        if (const auto code = writeComputer(connection, parent, options.clientComputerID,
                                            options.forceBind.value_or(false));
            code != 0)
            return request->fail(errorFor(code));
    }
    // With no accepted certificate the pin is none, and recordSuccess then leaves an earlier pin
    // for the address as it is.
    const auto pin =
        secured.certificate ? std::optional<std::string>(base64::encode(*secured.certificate)) : std::nullopt;
    recordSuccess(*request, uri, pin);
    request->finish();
}

} // namespace

std::string uriFor(const std::string& address) {
    const auto endpoints = sectionNow().endpoints;
    const auto found = endpoints.find(address);
    return found != endpoints.end() ? found->second : "ldap://" + address + "/";
}

// Answers 1 when the server replied and 2 when the handle could not be made or no reply came.
std::int64_t ldapStatus(const std::string& uri) {
    Connection connection(uri, statusTimeout);
    if (!connection.ok())
        return 2;
    // Any answer, a refusal included, shows the server is there.
    return connectionFailure(connection.readRootDSE().status) ? 2 : 1;
}

void runLdap(const BindingRequestRef& request) {
    // Stopping to use a server only changes this computer's configuration.
    if (request->kind() == BindingRequest::Kind::remove) {
        recordSuccess(*request);
        request->finish();
        return;
    }
    const auto address = request->address();
    if (!plainAddress(address))
        return request->fail(errorFor(binding_code::serverUnreachable));
    const auto uri = uriFor(address);
    Connection connection(uri, requestTimeout);
    if (!connection.ok())
        return request->fail(errorFor(binding_code::serverUnreachable));
    // Bind and unbind are sent to the simulated backend by run, and remove has returned above, so
    // what is left for the else branch is an add.
    if (request->kind() == BindingRequest::Kind::serverInfo)
        fetchInformation(request, connection);
    else
        addServer(request, connection, uri);
}

} // namespace pane::binding_backends
