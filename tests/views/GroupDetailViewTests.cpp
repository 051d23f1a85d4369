// The group's detail sheet: its name field and the membership toggles.

#include <algorithm>
#include <functional>

#include "platform/DirectoryAdministration.h"
#include "platform/SystemBeep.h"
#include "views/GroupDetailView.h"
#include "views/SheetFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// Fixture for a group's sheet, where each candidate member is a toggle named "member-" plus its
// short name. Models are looked up in the controller's lists, while memberships are read from the
// machine's records; the two are kept apart because the sheet's lists are emptied and refilled
// around a write. A test usually calls showPane, opens a group by name, flips a member and
// compares both sides with the machine's journal.
class GroupSheet : public SheetFixture {
protected:
    // The tests lean on these names and numbers: chloe is the one member of "family", sam (502) is
    // a user who could be added, and "kids" and "team" give the sheet other groups to list. Zoe is
    // the administrator who answers the prompts.
    void defaultMachine(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501)
            .user("sam", "Sam", 502)
            .user("chloe", "Chloe", 503)
            .guest(true)
            .group("family", "Family", 600, {"chloe"})
            .group("kids", "Kids", 601)
            .group("team", "Team", 602)
            .loggedIn("zoe");
    }
    std::shared_ptr<pane::Group> group(const std::string& name) {
        // Returns the very object the controller's list holds, which a later test compares by
        // address. An unknown name gives null; open would then select nothing, and its assertion
        // on the sheet fails.
        for (const auto& candidate : controller().groups.peek())
            if (candidate->unixName() == name)
                return candidate;
        return nullptr;
    }
    AccountRef user(const std::string& name) {
        for (const auto& candidate : controller().users.peek())
            if (candidate->unixName() == name)
                return candidate;
        return nullptr;
    }
    void open(const std::string& name) {
        controller().selectedAccount = group(name);
        ui->settle();
        ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    }
    Found member(const std::string& shortName) const { return ui->sheet().identified("member-" + shortName); }
    std::vector<std::string> members(const std::string& groupName) const {
        // Taken from the record in its stored order. The comparisons rely on that order, as in
        // {"chloe", "sam"} after sam is added.
        return machine->groupByName(groupName)->members;
    }
    // Every membership toggle of the sheet, on or off.
    std::vector<bool> toggles() const {
        std::vector<bool> states;
        for (const auto& toggle : ui->sheet().all(Role::toggle))
            states.push_back(toggle.isOn());
        return states;
    }
    // Writes the nesting straight to the machine, with no prompt and no controller, so it belongs
    // before showPane, which then loads it. The call below takes the containing group first:
    // nest("kids", "family") passes the guid of "family", then that of "kids". It returns
    // something that tests true on failure, hence ASSERT_FALSE.
    void nest(const std::string& member, const std::string& into) {
        DirectoryAdministration administration(machine);
        ASSERT_FALSE(administration.addGroupToGroup(MachineBuilder::authorizationFor("zoe"),
                                                    machine->groupByName(into)->guid,
                                                    machine->groupByName(member)->guid));
    }
};

// `rows` lists the expected toggles in order, and an empty list means that the whole section is
// missing. `after` runs once the pane has loaded and before the sheet opens; by default it is an
// empty function and is skipped.
struct PresenceCase {
    std::string what;
    std::function<void(MachineBuilder&)> machine;
    std::string section;
    std::vector<std::string> rows; // short names; none: no section
    std::function<void(AccountsController&)> after = {};
};

} // namespace

TEST_F(GroupSheet, TheMemberSectionsNeedTwoCandidatesAndLeaveOutTheGuestAndTheShownGroup) {
    // The guest and the shown group count as candidates but get no row. Zoe and the guest make two
    // users, so the section appears with zoe alone; "family" and "kids" make two groups, so it
    // appears with "kids" alone. A single entry gives no section.
    const std::vector<PresenceCase> cases{
        {"users: the logged-in user alone",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).group("family", "Family", 600).loggedIn("zoe"); },
         "user-members",
         {},
         // The list always ends with the guest's row once loaded.
         [](AccountsController& c) { c.users = {c.me.peek()}; }},
        {"users: the logged-in user and the guest",
         [](MachineBuilder& b) {
             b.admin("zoe", "Zoe", 501).guest(true).group("family", "Family", 600).loggedIn("zoe");
         },
         "user-members",
         {"zoe"}},
        {"groups: the shown one alone",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).group("family", "Family", 600).loggedIn("zoe"); },
         "group-members",
         {}},
        {"groups: the shown one and another",
         [](MachineBuilder& b) {
             b.admin("zoe", "Zoe", 501)
                 .group("family", "Family", 600)
                 .group("kids", "Kids", 601)
                 .loggedIn("zoe");
         },
         "group-members",
         {"kids"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // Set between TearDown and SetUp, so that the machine is built from this case's
        // description.
        arrange = c.machine;
        SetUp();
        showPane();
        if (c.after)
            c.after(controller());
        open("family");
        // Fatal, because the code below looks for rows inside the section and needs it to be
        // there.
        ASSERT_EQ(shows(c.section), !c.rows.empty()) << ui->outline();
        if (c.rows.empty())
            continue;
        // The search stays inside one section, since the sheet's other member section has toggles
        // of its own that would spoil the count.
        const auto rows = ui->sheet().within(ui->sheet().identified(c.section)).all(Role::toggle);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].identifier(), "member-" + c.rows[i]);
            EXPECT_TRUE(rows[i].enabled());
        }
    }
}

TEST_F(GroupSheet, AUserRowShowsNameAndDetailsAndTheMembership) {
    showPane();
    open("family");
    EXPECT_EQ(ui->sheet().section("User Members").identifier(), "user-members");
    // A row's texts come in a fixed order, the name and then the details. The guest exists on this
    // machine, so its absence below is the section's doing.
    EXPECT_EQ(member("chloe").texts(), (std::vector<std::string>{"Chloe", "Standard"}));
    EXPECT_TRUE(member("chloe").isOn());
    EXPECT_FALSE(member("sam").isOn());
    EXPECT_FALSE(ui->sheet().has(Role::toggle, "Guest User"));
}

TEST_F(GroupSheet, TurningAUserOnWritesAfterThePromptAndShowsOnOnceTheMembersReload) {
    showPane();
    open("family");
    // No answer is scripted, so the prompt stays up and the sheet can be inspected between the tap
    // and the write.
    ASSERT_TRUE(ui->toggle(member("sam")));
    ASSERT_TRUE(answers->open) << "the prompt is up";
    EXPECT_EQ(answers->requests[0].windowNumber, ui->frontWindow());
    EXPECT_FALSE(member("sam").isOn()) << "nothing changes while the prompt is up";

    PromptAnswer answer;
    answer.cancelled = false;
    answer.userName = "zoe";
    answer.password = Secret("zoe-pw");
    answers->open(std::move(answer));
    // Up to the write: the member lists are emptied with it.
    while (members("family").size() < 2 && scheduler.runNext()) {
    }
    ASSERT_EQ(members("family"), (std::vector<std::string>{"chloe", "sam"}));
    // Draws the present state without running queued tasks. A settle would let the refill land and
    // hide the moment when even chloe, still a member, reads off.
    host->render();
    const auto states = toggles();
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](bool on) { return on; }))
        << "every toggle reads off until the refill lands";

    ui->settle();
    EXPECT_TRUE(member("sam").isOn());
    EXPECT_TRUE(member("chloe").isOn());
    EXPECT_EQ(machine->journal().last()->operation, "addUserToGroup");
}

TEST_F(GroupSheet, ACancelledPromptLeavesTheMemberAndWritesNothing) {
    showPane();
    open("family");
    // Counted after the sheet is open, so that entries made while setting up do not matter.
    const auto journalled = machine->journal().size();
    answers->cancel();
    // The toggle accepts the tap, hence true, but the cancelled prompt leaves the membership as it
    // was.
    ASSERT_TRUE(ui->toggle(member("chloe")));
    EXPECT_TRUE(member("chloe").isOn());
    EXPECT_EQ(members("family"), (std::vector<std::string>{"chloe"}));
    EXPECT_EQ(machine->journal().size(), journalled);
}

TEST_F(GroupSheet, ANestedGroupShowsOnThroughItsRecordAndTurnsOff) {
    nest("kids", "family");
    showPane();
    open("family");
    const auto shown = group("family");
    ASSERT_EQ(shown->groupMembers.peek().size(), 1u);
    EXPECT_TRUE(member("kids").isOn());
    // A model made apart from the list's, on a record of its own.
    shown->groupMembers.modify([](auto& members) {
        members = {std::make_shared<pane::Group>(GroupRecord::findGroupByName("kids"))};
    });
    ui->settle();
    ASSERT_NE(shown->groupMembers.peek()[0].get(), group("kids").get());
    EXPECT_TRUE(member("kids").isOn());
    EXPECT_FALSE(member("team").isOn());
    EXPECT_FALSE(ui->sheet().within(ui->sheet().identified("group-members")).has(Role::toggle, "Family"));

    answers->answerWith("zoe", "zoe-pw");
    ASSERT_TRUE(ui->toggle(member("kids")));
    EXPECT_FALSE(member("kids").isOn());
    // The nesting was made on the machine and not through the sheet, and it is taken out again
    // there: no nested group is left, and the journal names the removal.
    EXPECT_TRUE(machine->groupByName("family")->nestedGroups.empty());
    EXPECT_EQ(machine->journal().last()->operation, "removeGroupFromGroup");
}

TEST_F(GroupSheet, AMembershipEqualToTheRecordsWritesAndReloadsNothing) {
    showPane();
    open("family");
    const auto shown = group("family");
    const auto journalled = machine->journal().size();
    // Watches the member list itself. A reload would change the list and be counted, even if the
    // same members came back.
    NotificationCounter reloads(shown->userMembers);
    // Holds an authorization in advance, so that a missing one cannot be the reason nothing is
    // written.
    AuthenticationConfiguration::shared().hold(
        std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
    // Both calls ask for what the record already says: sam is not a member and is set to off,
    // chloe is one and is set to on.
    controller().setMembership(shown, user("sam"), false);
    controller().setMembership(shown, user("chloe"), true);
    scheduler.runUntilIdle();
    EXPECT_EQ(machine->journal().size(), journalled);
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(GroupSheet, ACandidateOfKindInvalidWritesNothing) {
    showPane();
    open("family");
    const auto journalled = machine->journal().size();
    // Built on sam's real record, and sam is not yet a member, so adding him would be a true
    // change. With the authorization held as well, the kind is the only thing left to stop the
    // write.
    auto invalid = std::make_shared<User>(UserRecord::findUserByID(502, false));
    invalid->setKind(Account::Kind::invalid);
    AuthenticationConfiguration::shared().hold(
        std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
    controller().setMembership(group("family"), invalid, true);
    scheduler.runUntilIdle();
    EXPECT_EQ(machine->journal().size(), journalled);
    EXPECT_EQ(members("family"), (std::vector<std::string>{"chloe"}));
}

TEST_F(GroupSheet, TheNameFieldRefusesABadCharacterAndLosesItsWarningAtTheNextEdit) {
    showPane();
    open("family");
    EXPECT_FALSE(ui->sheet().textField("Group name").focused()) << "the field starts without focus";
    ui->type("Group name", "Fam:ily");
    EXPECT_EQ(ui->sheet().textField("Group name").value(), "Family");
    EXPECT_EQ(system_beep::count(), 1);

    // Planted directly in the controller, since the test is about how the warning is shown and
    // cleared and not about what causes it. The valid edit below has to remove it.
    controller().groupNameWarning = std::string("The name is taken.");
    ui->settle();
    EXPECT_EQ(ui->sheet().identified("group-name-warning").title(), "The name is taken.");
    EXPECT_EQ(ui->sheet().identified("group-name-warning").color(), Color::red);
    ui->type("Group name", "Family One");
    EXPECT_FALSE(shows("group-name-warning"));
}
