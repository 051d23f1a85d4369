/*
 * Turns the machine's change reports into notifications on the center. The constructor copies the
 * users, groups and family settings, then registers changed(), which looks up the new record,
 * compares it with the copy and replaces the copy. The copies are needed because only a kind and
 * an ID are read from a report, while the notifications depend on what differs from before. The
 * mutex guards the copies during a report and is released before anything is posted.
 */
#include "platform/DirectoryNotifier.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/DirectoryNotifications.h"

namespace pane {

namespace {
using namespace directory_notifications;

Notification aboutUser(std::string_view name, std::int64_t uid) {
    return {std::string(name), NotificationUserInfo{{"uid", uid}}};
}
Notification aboutGroup(std::string_view name, std::int64_t gid) {
    return {std::string(name), NotificationUserInfo{{"gid", gid}}};
}
Notification aboutGuest() {
    return {std::string(guestUserStatusDidChange), std::nullopt};
}

// Where the guest configuration keeps the family settings: by user GUID.
std::map<std::string, GuestSection::FamilySettings> familySettingsOf(const Machine& machine) {
    // A missing section reads as an empty map, so a section that appears or vanishes compares as
    // settings added or removed.
    const auto section = machine.section<GuestSection>();
    return section ? section->familySettings : std::map<std::string, GuestSection::FamilySettings>{};
}
} // namespace

DirectoryNotifier::DirectoryNotifier(std::shared_ptr<Machine> machine, NotificationCenter& center)
    : machine_(std::move(machine)), center_(center) {
    // Without a machine no listener is registered, so changed() and its helpers can use machine_
    // unchecked.
    if (!machine_)
        return;
    // The copies are filled before the listener is added, so accounts already present are not
    // announced and the first change has an old record to compare with.
    for (auto& user : machine_->users())
        users_.emplace(user.uid, std::move(user));
    for (auto& group : machine_->groups())
        groups_.emplace(group.gid, std::move(group));
    familySettings_ = familySettingsOf(*machine_);
    listener_ = machine_->addChangeListener([this](const MachineChange& change) { changed(change); });
}

DirectoryNotifier::~DirectoryNotifier() {
    // The listener captures this object, so it must not stay registered after the object is gone.
    if (machine_)
        machine_->removeChangeListener(listener_);
}

// One update can give several notifications, all carrying the ID from the new record.
std::vector<Notification> DirectoryNotifier::userChanges(const UserData& before, const UserData& after) {
    std::vector<Notification> out;
    const auto uid = after.uid;
    if (before.fullName != after.fullName)
        out.push_back(aboutUser(fullUserNameDidChange, uid));
    // A new user ID is announced as a name change: going from 501 to 502 with the same name gives
    // one userNameDidChange with 502.
    if (before.name != after.name || before.uid != after.uid)
        out.push_back(aboutUser(userNameDidChange, uid));
    if (before.disabled != after.disabled) {
        // The guest is switched on and off through the guest configuration.
        if (after.guest)
            out.push_back(aboutGuest());
        else
            out.push_back(aboutUser(after.disabled ? userWasDisabled : userWasEnabled, uid));
    }
    if (before.picture != after.picture || before.pictureData != after.pictureData)
        out.push_back(aboutUser(userPictureDidChange, uid));
    return out;
}

std::vector<Notification> DirectoryNotifier::groupChanges(const GroupData& before, const GroupData& after) {
    std::vector<Notification> out;
    const auto gid = after.gid;
    if (before.name != after.name)
        out.push_back(aboutGroup(groupNameDidChange, gid));
    if (before.realName != after.realName)
        out.push_back(aboutGroup(groupRealNameDidChange, gid));
    // A difference in one or more of the three lists gives a single notification.
    if (before.members != after.members || before.nestedGroups != after.nestedGroups ||
        before.memberGUIDs != after.memberGUIDs)
        out.push_back(aboutGroup(groupMembershipDidChange, gid));
    return out;
}

// Called with the mutex held, on a change of any section; when the family settings are the same as
// before, it returns nothing.
std::vector<Notification> DirectoryNotifier::familySettingsChanges() {
    auto now = familySettingsOf(*machine_);
    // The set joins the GUIDs of both maps, so removed settings are found as well as new ones and
    // a GUID in both is handled once.
    std::set<std::string> guids;
    for (const auto& [guid, settings] : familySettings_)
        guids.insert(guid);
    for (const auto& [guid, settings] : now)
        guids.insert(guid);
    std::vector<Notification> out;
    for (const auto& guid : guids) {
        const auto before = familySettings_.find(guid);
        const auto after = now.find(guid);
        const bool had = before != familySettings_.end();
        const bool has = after != now.end();
        // Skips a GUID whose settings are in both maps and equal. One that is only in the new map
        // has `had` false and `has` true, and is announced.
        if (had == has && (!had || before->second == after->second))
            continue;
        // Settings can name a GUID that has no user on the machine; the change is then announced
        // without a user ID.
        if (auto user = machine_->userByGUID(guid))
            out.push_back(aboutUser(userParentalControlsDidChange, user->uid));
        else
            out.push_back({std::string(userParentalControlsDidChange), std::nullopt});
    }
    // Replaced after the loop, which still needs the old map for its comparisons.
    familySettings_ = std::move(now);
    return out;
}

void DirectoryNotifier::changed(const MachineChange& change) {
    std::vector<Notification> out;
    {
        std::lock_guard lock(mutex_);
        switch (change.kind) {
        case MachineChange::Kind::userAdded:
            // The record is read from the machine now; if the user is already gone, nothing is
            // announced or copied.
            if (auto user = machine_->userByID(change.id)) {
                out.push_back(aboutUser(userWasAdded, user->uid));
                if (user->guest)
                    out.push_back(aboutGuest());
                users_[user->uid] = std::move(*user);
            }
            break;
        case MachineChange::Kind::userRemoved: {
            // The user can no longer be looked up, so the ID comes from the report and the guest
            // flag from the copy. A user without a copy is still announced as removed.
            out.push_back(aboutUser(userWasRemoved, change.id));
            auto gone = users_.find(change.id);
            if (gone != users_.end()) {
                if (gone->second.guest)
                    out.push_back(aboutGuest());
                users_.erase(gone);
            }
            break;
        }
        case MachineChange::Kind::userChanged:
            if (auto user = machine_->userByID(change.id)) {
                // A new user ID moves the entry: find the old one by its GUID.
                auto before = std::find_if(users_.begin(), users_.end(), [&](const auto& entry) {
                    return entry.second.guid == user->guid;
                });
                // A user without a copy gives no notification here, but is stored below so that
                // the next change can be compared.
                if (before != users_.end()) {
                    out = userChanges(before->second, *user);
                    // Erased first because the key may differ: after a change from 501 to 502, the
                    // entry under 501 would otherwise stay behind.
                    users_.erase(before);
                }
                users_[user->uid] = std::move(*user);
            }
            break;
        case MachineChange::Kind::groupAdded:
            if (auto group = machine_->groupByID(change.id)) {
                out.push_back(aboutGroup(groupWasAdded, group->gid));
                groups_[group->gid] = std::move(*group);
            }
            break;
        case MachineChange::Kind::sectionChanged:
            // The report does not say here which section changed, so the family settings are
            // compared each time.
            out = familySettingsChanges();
            break;
        case MachineChange::Kind::groupRemoved:
            out.push_back(aboutGroup(groupWasRemoved, change.id));
            groups_.erase(change.id);
            break;
        case MachineChange::Kind::groupChanged:
            if (auto group = machine_->groupByID(change.id)) {
                auto before = std::find_if(groups_.begin(), groups_.end(), [&](const auto& entry) {
                    return entry.second.guid == group->guid;
                });
                if (before != groups_.end()) {
                    out = groupChanges(before->second, *group);
                    // Administrators are the members of the admin group.
                    if (before->second.name == Machine::adminGroupName ||
                        group->name == Machine::adminGroupName) {
                        // A group counts as having administrators only while it bears the admin
                        // name. Renaming it away therefore announces every former member that is
                        // still a user, and renaming a group to that name announces its members.
                        const auto wasAdmin = before->second.name == Machine::adminGroupName;
                        const auto isAdmin = group->name == Machine::adminGroupName;
                        const std::set<std::string> old =
                            wasAdmin ? std::set<std::string>(before->second.members.begin(),
                                                             before->second.members.end())
                                     : std::set<std::string>{};
                        const std::set<std::string> now =
                            isAdmin ? std::set<std::string>(group->members.begin(), group->members.end())
                                    : std::set<std::string>{};
                        std::vector<std::string> changedNames;
                        // Keeps the names found on one side only: from {a, b} to {b, c} it gives a
                        // and c, while b is left out. The algorithm needs sorted input, which the
                        // sets provide.
                        std::set_symmetric_difference(old.begin(), old.end(), now.begin(), now.end(),
                                                      std::back_inserter(changedNames));
                        for (const auto& name : changedNames) {
                            // A member name that matches no user is skipped, as there is no ID to
                            // announce.
                            if (auto user = machine_->userByName(name))
                                out.push_back(aboutUser(userAdminStatusDidChange, user->uid));
                        }
                    }
                    // Erased only now, because the comparisons above read the old group through
                    // this iterator.
                    groups_.erase(before);
                }
                groups_[group->gid] = std::move(*group);
            }
            break;
        }
    }
    // Posted with the mutex released, so an observer that changes the machine, and so brings on
    // another report, does not deadlock here.
    for (auto& notification : out)
        center_.post(std::move(notification));
}

} // namespace pane
