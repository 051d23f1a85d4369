/*
 * Edits made through changeUser, changeGroup and setAdministrator go to the machine, and the
 * notifier turns them into posts that reach both the controller and this fixture's own observer.
 * The observer keeps the names in `posted`, while state() and joined() put the lists into text
 * that a test can compare in one go.
 */
#pragma once
// The controller fixture with the directory announcing every machine change on
// the distributed center, as the platform does, and a one-line summary of what
// the lists show.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/ControllerFixture.h"
#include "core/AccountNotifications.h"
#include "platform/DirectoryNotifier.h"
#include "platform/NotificationCenter.h"

namespace pane::testing {

class NotifiedFixture : public ControllerFixture {
protected:
    void SetUp() override {
        // The base comes first because the notifier needs the machine it sets up.
        ControllerFixture::SetUp();
        notifier = std::make_unique<DirectoryNotifier>(machine);
        for (const auto name : accountChangeNotifications)
            NotificationCenter::distributedCenter().addObserver(
                this, std::string(name), [this](const Notification& n) { posted.push_back(n.name); });
    }
    void TearDown() override {
        // The observers capture `this`, so they must be gone before the fixture is; a later post
        // would otherwise call into a destroyed object.
        NotificationCenter::distributedCenter().removeObserver(this);
        notifier.reset();
        ControllerFixture::TearDown();
    }

    // The edit works on a copy, and the machine learns of it only through updateUser. The user
    // must exist, as the lookup is dereferenced directly.
    void changeUser(const std::string& name, const std::function<void(UserData&)>& edit) {
        auto data = *machine->userByName(name);
        edit(data);
        machine->updateUser(data);
    }
    void changeGroup(const std::string& name, const std::function<void(GroupData&)>& edit) {
        auto data = *machine->groupByName(name);
        edit(data);
        machine->updateGroup(data);
    }
    void setAdministrator(const std::string& name, bool admin) {
        changeGroup(Machine::adminGroupName, [&](GroupData& group) {
            // Erasing first keeps the name from being listed twice when the user already is an
            // administrator, and makes removing a non-member harmless.
            std::erase(group.members, name);
            if (admin)
                group.members.push_back(name);
        });
    }

    template <typename T>
    static std::string joined(const std::vector<std::shared_ptr<T>>& list, bool byShortName) {
        std::string out;
        for (const auto& entry : list) {
            if (!out.empty())
                out += ", ";
            out += byShortName ? entry->unixName() : entry->displayName.peek();
        }
        return out;
    }

    // Users with their subtitles, administrators, groups, automatic-login
    // candidates and the guest's two states.
    static std::string state(AccountsController& c) {
        std::string users;
        for (const auto& user : c.users.peek()) {
            if (!users.empty())
                users += ", ";
            users += user->displayName.peek() + " [" + user->details.peek() + "]";
        }
        return "users: " + users + " | admins: " + joined(c.admins.peek(), true) +
               " | groups: " + joined(c.groups.peek(), false) +
               " | auto: " + joined(c.autoLoginUsers.peek(), true) + " | guest: login " +
               (c.guestState.peek() ? "on" : "off") + ", limit " +
               (c.guestParentalControlState.peek() ? "on" : "off");
    }

    std::unique_ptr<DirectoryNotifier> notifier;
    // Names of the account notifications posted, in order.
    std::vector<std::string> posted;
};

} // namespace pane::testing
