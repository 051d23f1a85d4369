/*
 * Arranges groups by reading a copy from the machine, changing it and writing it back, so a
 * helper's effect is seen by the controller and by later reads alike. Tests arrange the directory
 * and the groups first, then call started(), which obtains the controller and lets its queued work
 * finish. ScriptedPicker holds the picker's callback until the test picks or cancels, which lets a
 * test look at the state while the picker is open.
 */
#pragma once
// The login fixture with what network users need: the platform's hidden groups,
// a network directory with two users and a group, short ways to arrange the
// access groups' nesting and to read the writes made.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "login/LoginFixture.h"
#include "platform/Identities.h"
#include "platform/IdentityPicker.h"
#include "platform/sections/NetworkDirectorySection.h"

namespace pane::testing {

inline constexpr const char* annGUID = "A1A1A1A1-0000-4000-8000-000000000001";
inline constexpr const char* benGUID = "B2B2B2B2-0000-4000-8000-000000000002";
inline constexpr const char* crewGUID = "C3C3C3C3-0000-4000-8000-000000000003";

// Answers the identity picker as a person would, on the window it was shown on.
class ScriptedPicker final : public IdentityPicker::Presenter {
public:
    // The presenter is registered by raw pointer, and the destructor clears it so that no later
    // picker reaches a destroyed object.
    ScriptedPicker() { IdentityPicker::Presenter::install(this); }
    ~ScriptedPicker() override { IdentityPicker::Presenter::install(nullptr); }
    // Returns without answering. The picker is kept by address, so it must live until pick is
    // called.
    void present(IdentityPicker& picker, int windowNumber, std::function<void(int)> done) override {
        ++shown;
        shownOn = windowNumber;
        configuration = picker.configuration;
        picker_ = &picker;
        done_ = std::move(done);
    }
    void pick(std::vector<PickedIdentity> identities) {
        // The identities go in before the callback runs, because the callback receives just a
        // response code and its receiver reads them from the picker.
        picker_->setIdentities(std::move(identities));
        // The exchange empties done_ before the call, so open() is already false inside the
        // callback, and a callback that presents again keeps its new one. With nothing open,
        // calling the empty function throws.
        std::exchange(done_, {})(IdentityPicker::ok);
    }
    void cancel() { std::exchange(done_, {})(IdentityPicker::cancel); }
    bool open() const { return static_cast<bool>(done_); }

    int shown = 0;
    int shownOn = -1;
    IdentityPicker::Configuration configuration;

private:
    IdentityPicker* picker_ = nullptr;
    std::function<void(int)> done_;
};

inline PickedIdentity networkUser(const char* guid, const char* fullName) {
    return {PickedIdentity::Kind::user, true, fullName, UUID::parse(guid)};
}

class NetworkUsersFixture : public LoginFixture {
protected:
    void build(MachineBuilder& builder) override {
        LoginFixture::build(builder);
        builder.group("localaccounts", "Local Accounts", 61).group("netaccounts", "Network Accounts", 62);
    }
    void SetUp() override {
        LoginFixture::SetUp();
        NetworkDirectorySection directory;
        directory.connected = true;
        directory.users = {{annGUID, "Ann Net", "ann"}, {benGUID, "Ben Net", "ben"}};
        directory.groups = {{crewGUID, "Crew", "crew"}};
        machine->setSection(directory);
    }

    // The GUID is made from the name, so a group called team gets G-team. The result is a copy;
    // changes to it need updateGroup.
    GroupData addGroup(const std::string& name, std::int64_t gid) {
        GroupData group{"G-" + name, name, name, gid, {}, {}};
        machine->addGroup(group);
        return group;
    }
    std::optional<GroupData> group(const std::string& name) const { return machine->groupByName(name); }
    // Nesting is recorded by the inner group's GUID, not its name. Both groups must exist, since
    // the lookups are dereferenced unchecked.
    void nest(const std::string& outer, const std::string& inner) {
        auto group = *machine->groupByName(outer);
        group.nestedGroups.push_back(machine->groupByName(inner)->guid);
        machine->updateGroup(group);
    }
    // A missing group reads as not nested, so a false answer does not prove that both groups
    // exist.
    bool nests(const std::string& outer, const std::string& inner) const {
        const auto o = machine->groupByName(outer);
        const auto i = machine->groupByName(inner);
        return o && i && std::count(o->nestedGroups.begin(), o->nestedGroups.end(), i->guid) > 0;
    }
    void addMemberGUID(const std::string& name, const std::string& guid) {
        auto group = *machine->groupByName(name);
        group.memberGUIDs.push_back(guid);
        machine->updateGroup(group);
    }

    // The controller made and its lookups stored.
    LoginController& started() {
        auto& controller = login();
        scheduler.runUntilIdle();
        return controller;
    }
    // The journal's operations from `from` on.
    std::vector<std::string> writesSince(std::size_t from) const {
        std::vector<std::string> out;
        const auto entries = machine->journal().entries();
        // A start at or past the end gives an empty list.
        for (std::size_t i = from; i < entries.size(); ++i)
            out.push_back(entries[i].operation);
        return out;
    }
    std::size_t journalSize() const { return machine->journal().entries().size(); }

    static constexpr const char* access = LoginController::accessGroupName;
    static constexpr const char* custom = LoginController::customGroupName;
};

} // namespace pane::testing
