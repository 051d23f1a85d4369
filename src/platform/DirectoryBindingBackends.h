#pragma once
// Inside the directory-binding service: the two backends a started request
// runs on, and what a successful change does to the machine.

#include <optional>
#include <string>

#include "platform/DirectoryBinding.h"

namespace pane::binding_backends {

// On a service thread: refuses an unauthorized request, then picks a backend.
void run(const BindingRequestRef& request);

// Answers from the machine's scripts; whether the address is scripted.
bool isSimulated(const BindingRequest& request);
void runSimulated(const BindingRequestRef& request);

// Over LDAP, blocking, on a service thread.
void runLdap(const BindingRequestRef& request);
// The LDAP URI an address is reached at.
std::string uriFor(const std::string& address);
// 1 when an anonymous root-DSE read answers within two seconds, else 2.
std::int64_t ldapStatus(const std::string& uri);

// After a successful add, bind, remove or unbind: the configured servers change
// and the search policy with them. `uri` and `pin` only for a server over LDAP.
void recordSuccess(const BindingRequest& request, const std::string& uri = {},
                   const std::optional<std::string>& pin = std::nullopt);

std::string defaultDescription(std::int64_t code);

} // namespace pane::binding_backends
