/*
 * Answers UUID lookups, connection checks and search-policy changes from the machine's network
 * directory section. A query comes from byUUID, which wants an authority, and is filled by
 * execute, which reads the section anew on each run and puts matching users before matching
 * groups. The query keeps its last results; the section itself is fetched from the machine in use
 * at the time of the call.
 */
#include "platform/Identities.h"

#include "platform/AccountAdministration.h"
#include "platform/DirectoryNotifications.h"
#include "platform/DynamicStore.h"
#include "platform/Machine.h"
#include "platform/SearchPolicyTrigger.h"
#include "platform/sections/MachineSections.h"

namespace pane {

namespace {
std::optional<NetworkDirectorySection> directory() {
    const auto machine = AccountAdministration::machine();
    return machine ? machine->section<NetworkDirectorySection>() : std::nullopt;
}

void find(const std::vector<NetworkDirectorySection::Identity>& entries, NetworkIdentity::Kind kind,
          const UUID& uuid, std::vector<NetworkIdentity>& out) {
    for (const auto& entry : entries) {
        // Compared as parsed values, not as text. An entry whose GUID does not parse is skipped,
        // and the search goes on after a match.
        const auto parsed = UUID::parse(entry.guid);
        if (parsed && *parsed == uuid)
            out.push_back({kind, *parsed, entry.fullName, entry.name});
    }
}
} // namespace

std::shared_ptr<const NetworkIdentityAuthority> NetworkIdentityAuthority::defaultAuthority() {
    // Checked on each call, ahead of the static, so an authority made earlier is not handed out
    // once no machine is in use.
    if (!AccountAdministration::machine())
        return nullptr;
    static const auto authority = std::make_shared<const NetworkIdentityAuthority>();
    return authority;
}

std::shared_ptr<IdentityQuery>
IdentityQuery::byUUID(const UUID& uuid, const std::shared_ptr<const NetworkIdentityAuthority>& authority) {
    return authority ? std::make_shared<IdentityQuery>(uuid) : nullptr;
}

bool IdentityQuery::execute() {
    // Cleared first, so a run that fails leaves no results of an earlier one.
    results_.clear();
    const auto section = directory();
    if (!section || !section->connected)
        return false;
    find(section->users, NetworkIdentity::Kind::user, uuid_, results_);
    find(section->groups, NetworkIdentity::Kind::group, uuid_, results_);
    return true;
}

namespace network_directory {

bool isConnectedToNetwork() {
    const auto section = directory();
    return section && section->connected;
}

void setSearchPolicy(std::vector<std::string> policy) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    bool changed = false;
    machine->updateSection<NetworkDirectorySection>([&](NetworkDirectorySection& section) {
        // Compared before the move empties `policy`.
        changed = section.searchPolicy != policy;
        section.searchPolicy = std::move(policy);
    });
    if (changed)
        SearchPolicyTrigger::searchPolicyChanged();
}

} // namespace network_directory

} // namespace pane
