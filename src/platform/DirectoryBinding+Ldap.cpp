// The LDAP backend: directory servers that no script answers for.

#include "platform/DirectoryBindingBackends.h"

namespace pane::binding_backends {

std::string uriFor(const std::string& address) {
    return "ldap://" + address + "/";
}

std::int64_t ldapStatus(const std::string&) {
    return 2;
}

void runLdap(const BindingRequestRef& request) {
    // Stopping to use a server only changes this computer's configuration.
    if (request->kind() == BindingRequest::Kind::remove) {
        recordSuccess(*request);
        request->finish();
        return;
    }
    request->fail({binding_code::serverUnreachable, defaultDescription(binding_code::serverUnreachable)});
}

} // namespace pane::binding_backends
