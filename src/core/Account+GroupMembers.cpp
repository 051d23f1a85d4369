// Group::loadMembers: resolves the names and nested GUIDs of a group record to
// the models the accounts cache holds, so a member is the very object the lists
// show.

#include <iterator>

#include "core/Account.h"
#include "core/AccountsCache.h"
#include "foundation/Scheduler.h"
#include "foundation/UUID.h"

namespace pane {

void Group::loadMembers() {
    if (kind() != Kind::group)
        return;
    // Lookups of an earlier call that are still under way must not append to the
    // lists this call starts afresh.
    const auto generation = ++membersGeneration_;
    userMembers.modify([](auto& members) { members.clear(); });
    groupMembers.modify([](auto& members) { members.clear(); });

    auto record = groupRecord();
    if (!record)
        return;
    auto self = std::static_pointer_cast<Group>(shared_from_this());

    if (auto names = record->arrayOfMemberNames()) {
        // One hop back for all the names: a group of many members would otherwise
        // queue a task for each.
        Task::detached(Priority::userInitiated, [self, names = std::move(*names), generation]() mutable {
            Scheduler::main().async([self, names = std::move(names), generation] {
                if (self->membersGeneration_ != generation)
                    return;
                std::vector<AccountRef> found;
                found.reserve(names.size());
                for (const auto& name : names) {
                    if (auto user = AccountsCache::shared().user(name))
                        found.push_back(std::move(user));
                }
                if (found.empty())
                    return;
                self->userMembers.modify([&](auto& members) {
                    members.insert(members.end(), std::make_move_iterator(found.begin()),
                                   std::make_move_iterator(found.end()));
                });
            });
        });
    }

    auto guids = record->arrayOfNestedGUIDs();
    if (!guids)
        return;
    for (const auto& text : *guids) {
        auto uuid = UUID::parse(text);
        if (!uuid)
            continue;
        auto nested = GroupRecord::findGroupByGUID(*uuid);
        if (!nested)
            continue;
        Task::detached(Priority::userInitiated, [self, nested = std::move(nested), generation] {
            auto name = nested->name();
            if (!name)
                return;
            Scheduler::main().async([self, name = std::move(*name), generation] {
                if (self->membersGeneration_ != generation)
                    return;
                if (auto group = AccountsCache::shared().group(name))
                    self->groupMembers.modify([&](auto& members) { members.push_back(group); });
            });
        });
    }
}

} // namespace pane
