// What the identity services keep of a user record's identity.

#include <fmt/format.h>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"
#include "platform/sections/IdentitiesSection.h"

namespace pane {

// Switches one flag, whether a user's password may be reset through the identity, in the
// identities section, which is keyed by user GUID. The user must exist in the machine, but needs
// no identity entry beforehand. The step compares the flag with the wanted value and records a
// change only if they differ; perform does the checking, saving and journaling around it.
std::optional<PlatformError>
DirectoryAdministration::setIdentityPasswordReset(const Authorization& authorization,
                                                  const std::string& userGUID, bool allowed) {
    const auto target = describeUser(userGUID) + (allowed ? ": reset allowed" : ": reset not allowed");
    return perform(authorization, "setIdentityPasswordReset", target,
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       if (!machine_->userByGUID(userGUID))
                           return PlatformError{directory_status::notFound,
                                                fmt::format("No user has the GUID {}.", userGUID)};
                       const auto section =
                           machine_->section<IdentitiesSection>().value_or(IdentitiesSection{});
                       const auto found = section.identities.find(userGUID);
                       // A missing entry counts as not allowed, so disallowing for a user without
                       // one leaves no empty entry behind.
                       const bool now =
                           found != section.identities.end() && found->second.allowsPasswordReset;
                       if (now == allowed)
                           return std::nullopt;
                       change.updateSection<IdentitiesSection>([&](IdentitiesSection& identities) {
                           // The subscript creates the entry if it is missing and otherwise leaves
                           // its other fields as they were.
                           identities.identities[userGUID].allowsPasswordReset = allowed;
                       });
                       return std::nullopt;
                   });
}

} // namespace pane
