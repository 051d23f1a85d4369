// The guest's detail sheet: its three switches, what locks them, and their undo.

#include <functional>

#include "core/SharedPointsManager.h"
#include "platform/SystemServices.h"
#include "support/FakePrompt.h"
#include "ui/Elements.h"
#include "ui/Undo.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// The labels serve both as the text the sheet must show and as the key by which a switch is found,
// so they have to match the sheet's wording exactly.
const std::string loginLabel = "Allow guests to log in to this computer";
const std::string limitLabel = "Limit adult websites";
const std::string sharedLabel = "Allow guest users to connect to shared folders";
// The lock test puts this text into the controller itself and then expects it back as the
// shared-folders switch's help.
const std::string profileHelp = "This setting has been configured by a profile.";

// Fixture for the guest's sheet, where a switch takes effect as soon as its prompt is answered,
// without OK. Each switch can be read from two sides: `shown` finds the toggle in the sheet, while
// guestLoginOn, adultLimitOn and sharedFoldersOn ask the platform. Those three are public because
// the functions in the case table call them from outside the class. A test calls showPane, then
// openGuest, then turn, which scripts zoe's answer before flipping the switch.
class GuestSheet : public ViewFixture {
protected:
    void showPane(bool withUndo = true) {
        view = std::make_shared<AccountsView>();
        // Without undo the proxy is null both in the host and in the fixture, so such a test may
        // not call canUndo or read an action name.
        undoProxy = withUndo ? std::make_shared<UndoProxy>() : nullptr;
        host = std::make_unique<ViewHost>(view, undoProxy);
        ui = std::make_unique<TestDriver>(*host, scheduler);
        answers = std::make_unique<ScriptedPrompt>();
        ui->settle();
    }
    void TearDown() override {
        // The tests that loop over cases reach this before any showPane, when there is no script
        // to drop; reset then does nothing.
        answers.reset();
        ViewFixture::TearDown();
    }
    void openGuest() {
        controller().selectedAccount = controller().guest.peek();
        ui->settle();
        ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    }
    // Turns a switch with an administrator's answer ready.
    void turn(const std::string& label) {
        // Scripted first, because flipping the switch raises the prompt. If the toggle does not
        // take the tap, the driver's reason is printed.
        answers->answerWith("zoe", "zoe-pw");
        ASSERT_TRUE(ui->toggle(label)) << ui->refusal();
    }
    void undoWithAnswer() {
        answers->answerWith("zoe", "zoe-pw");
        ASSERT_TRUE(ui->undo());
    }
    Found shown(const std::string& label) const { return ui->sheet().toggle(label); }
    bool hasIdentified(const std::string& identifier) const {
        // A failed lookup throws, so presence is tested by catching NotFound alone; any other
        // exception still ends the test.
        try {
            ui->sheet().identified(identifier);
            return true;
        } catch (const NotFound&) {
            return false;
        }
    }

public:
    // What the machine holds now, for each switch.
    bool guestLoginOn() const {
        // The record stores the opposite of what the switch shows: login is on when the guest is
        // not disabled. A machine without a guest counts as off.
        for (const auto& user : machine->users())
            if (user.guest)
                return !user.disabled;
        return false;
    }
    bool adultLimitOn() const {
        // The limit has no flag of its own here: it is on when the record with id 201 has family
        // settings at all. That record has to exist, since it is dereferenced.
        return guest_configuration::familySettings(*UserRecord::findUserByID(201, false)).has_value();
    }
    static bool sharedFoldersOn() { return SharedPointsManager::sharedManager().isKWRGuestAccessEnabled(); }

protected:
    std::shared_ptr<UndoProxy> undoProxy;
    std::unique_ptr<ScriptedPrompt> answers;
};

// The two names are those of the undo action after the switch was turned on or off, so they
// describe the change just made and not the one the undo will make.
struct SwitchCase {
    std::string label;
    std::function<bool(const GuestSheet&)> onMachine;
    std::string nameWhenOn;
    std::string nameWhenOff;
    bool showsProgress;
};

const std::vector<SwitchCase> switchCases{
    {loginLabel, [](const GuestSheet& t) { return t.guestLoginOn(); }, "turning on Guest",
     "turning off Guest", true},
    {limitLabel, [](const GuestSheet& t) { return t.adultLimitOn(); },
     "turning on adult websites limit for Guest", "turning off adult websites limit for Guest", false},
    {sharedLabel, [](const GuestSheet&) { return GuestSheet::sharedFoldersOn(); },
     "turning on allow guest users to connect to shared folders",
     "turning off allow guest users to connect to shared folders", false},
};

} // namespace

TEST_F(GuestSheet, EachSwitchChangesThePlatformAndUndoesToTheOldValueAfterAnotherPrompt) {
    for (const auto& c : switchCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        showPane();
        openGuest();
        // Guest login starts on, so `before` is true: the first turn switches it off and registers
        // "turning off Guest", the second switches it on and registers "turning on Guest", and the
        // undo switches it off again. The other two start off and go the opposite way.
        const bool before = shown(c.label).isOn();
        ASSERT_EQ(c.onMachine(*this), before);
        // Whether the progress indicator stood beside the label while the platform changed.
        bool progressDuringChange = false;
        // The indicator is gone by the time the toggle returns, so the listener renders from
        // inside the change to catch it. The flag keeps its value once set, however many changes
        // are reported.
        const int listener = machine->addChangeListener([&](const MachineChange&) {
            host->render();
            progressDuringChange = progressDuringChange || hasIdentified("guest-login-progress");
        });

        turn(c.label);
        EXPECT_EQ(c.onMachine(*this), !before);
        EXPECT_EQ(shown(c.label).isOn(), !before);
        EXPECT_EQ(progressDuringChange, c.showsProgress);
        EXPECT_FALSE(hasIdentified("guest-login-progress")) << "the indicator goes with the change";
        EXPECT_EQ(undoProxy->undoActionName(), before ? c.nameWhenOff : c.nameWhenOn);
        ASSERT_EQ(answers->requests.size(), 1u);
        EXPECT_EQ(answers->requests[0].windowNumber, ui->frontWindow()) << "the prompt is on the sheet";

        // The second change brings the old value back, so the undo below has to land on the value
        // between the two changes and not on the starting one.
        turn(c.label);
        EXPECT_EQ(c.onMachine(*this), before);
        EXPECT_EQ(undoProxy->undoActionName(), before ? c.nameWhenOn : c.nameWhenOff);

        // The flag still holds what the two turns saw, so it is cleared to let the undo prove
        // itself.
        progressDuringChange = false;
        undoWithAnswer();
        // Removed before the next pass, because the listener refers to a local variable of this
        // one and TearDown is about to replace the machine.
        machine->removeChangeListener(listener);
        EXPECT_EQ(progressDuringChange, c.showsProgress) << "the undo shows the indicator too";
        EXPECT_EQ(c.onMachine(*this), !before) << "the undo sets the value the change found";
        // Two turns and one undo, each with a prompt of its own. With the second change undone,
        // the first one is on top again, which is why its name is expected next.
        EXPECT_EQ(answers->requests.size(), 3u) << "the undo asks again";
        EXPECT_EQ(undoProxy->undoActionName(), before ? c.nameWhenOff : c.nameWhenOn) << "no redo is added";
    }
}

TEST_F(GuestSheet, ACancelledPromptChangesAndRegistersNothing) {
    showPane();
    openGuest();
    for (const auto& label : {loginLabel, limitLabel, sharedLabel}) {
        SCOPED_TRACE(label);
        const bool before = shown(label).isOn();
        // Scripted anew for each switch. Three cancelled prompts make the three requests counted
        // at the end, and the platform keeps its starting state: login on, the limit and the
        // shared folders off.
        answers->cancel();
        ASSERT_TRUE(ui->toggle(label));
        EXPECT_EQ(shown(label).isOn(), before);
    }
    EXPECT_TRUE(guestLoginOn());
    EXPECT_FALSE(adultLimitOn());
    EXPECT_FALSE(sharedFoldersOn());
    EXPECT_FALSE(undoProxy->canUndo());
    EXPECT_EQ(answers->requests.size(), 3u);
}

TEST_F(GuestSheet, WithoutAnUndoProxyTheSwitchesStillWork) {
    showPane(false);
    openGuest();
    turn(sharedLabel);
    turn(limitLabel);
    // Has to come last: turning guest login off disables the limit's switch, which could then no
    // longer be turned.
    turn(loginLabel);
    EXPECT_TRUE(sharedFoldersOn());
    EXPECT_TRUE(adultLimitOn());
    EXPECT_FALSE(guestLoginOn());
}

// `arrange` changes the controller while the sheet is already open, as when a profile arrives. The
// three flags say which switches it must disable, and an empty note or help means that none may
// show.
struct LockCase {
    std::string what;
    std::function<void(AccountsController&)> arrange;
    bool loginDisabled;
    bool limitDisabled;
    bool sharedDisabled;
    std::string note;      // the text below the subtitle; "" none
    std::string loginHelp; // "" none
};

TEST_F(GuestSheet, TheLocksDisableTheirSwitchesWithANoteAndHelp) {
    const std::string profileWording = restrictionWording("profile");
    // The locks overlap without being equal. Managed guest settings lock login and the limit,
    // being the guest locks login alone, and forbidden local users lock login and the shared
    // folders. Only the first two put a note under the subtitle, and an unknown logged-in user
    // locks nothing.
    const std::vector<LockCase> cases{
        {"guest settings from a profile", [](AccountsController& c) { c.guestManaged = true; }, true, true,
         false, profileWording, profileWording},
        {"the pane used as the guest", [](AccountsController& c) { c.me = c.guest.peek(); }, true, false,
         false, "You cannot disable guest user.", "You cannot disable guest user."},
        {"local users forbidden by a profile",
         [](AccountsController& c) {
             c.createLocalUserManaged = true;
             c.createLocalUserHelp = profileHelp;
         },
         true, false, true, "", profileWording},
        {"the logged-in user not known yet", [](AccountsController& c) { c.me = nullptr; }, false, false,
         false, "", ""},
        {"nothing locked", [](AccountsController&) {}, false, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        showPane();
        openGuest();
        c.arrange(controller());
        // Brings the guest's state up to date with the arrangement before the sheet settles and
        // the switches are read.
        controller().updateGuestState();
        ui->settle();
        EXPECT_EQ(!shown(loginLabel).enabled(), c.loginDisabled);
        EXPECT_EQ(!shown(limitLabel).enabled(), c.limitDisabled);
        EXPECT_EQ(!shown(sharedLabel).enabled(), c.sharedDisabled);
        if (c.note.empty()) {
            EXPECT_FALSE(hasIdentified("guest-login-note"));
        } else {
            const auto note = ui->sheet().identified("guest-login-note");
            // The note's wording may sit in the node's text or in its title, so the title is used
            // when the text is empty.
            EXPECT_EQ(note.node().text.empty() ? note.title() : note.node().text, c.note);
            EXPECT_EQ(note.font(), Font::subheadline);
        }
        EXPECT_EQ(shown(loginLabel).help(), c.loginHelp);
        // The help text and the second line go with the lock: both are expected when the switch is
        // disabled, and neither when it is enabled.
        const bool sharedHelp = c.sharedDisabled;
        EXPECT_EQ(shown(sharedLabel).help(), sharedHelp ? profileHelp : std::string());
        EXPECT_EQ(hasIdentified("guest-kwr-help"), sharedHelp)
            << "the second line of the shared-folders switch";
    }
}

TEST_F(GuestSheet, WithGuestLoginOffTheLimitShowsOffAndIsDisabledWhateverItsState) {
    showPane();
    openGuest();
    controller().guestState = false;
    // Both stored values are tried, as neither may show through while guest login is off. The
    // shared folders below do not depend on guest login: they stay enabled and show their own
    // state.
    for (const bool limit : {true, false}) {
        controller().guestParentalControlState = limit;
        ui->settle();
        EXPECT_FALSE(shown(limitLabel).isOn());
        EXPECT_FALSE(shown(limitLabel).enabled());
    }
    controller().guestKWRState = true;
    ui->settle();
    EXPECT_TRUE(shown(sharedLabel).enabled());
    EXPECT_TRUE(shown(sharedLabel).isOn());
}

TEST_F(GuestSheet, UndoingTheLimitAfterGuestLoginWentOffStillSetsTheLimit) {
    showPane();
    openGuest();
    // Turned on and then off, so the newest action is one whose undo turns the limit on.
    turn(limitLabel);
    turn(limitLabel);
    ASSERT_FALSE(adultLimitOn());
    ASSERT_EQ(undoProxy->undoActionName(), "turning off adult websites limit for Guest");
    // Goes through the controller and not the switch. It adds no undo action, so the undo below
    // still meets the limit's.
    controller().setGuestEnabled(false);
    ui->settle();

    undoWithAnswer();
    // The undo writes to the platform although the switch is disabled. The sheet goes on showing
    // off, because that follows from guest login and not from the limit.
    EXPECT_TRUE(adultLimitOn());
    EXPECT_FALSE(shown(limitLabel).isOn()) << "guest login is off";
    EXPECT_FALSE(shown(limitLabel).enabled());
}

TEST_F(GuestSheet, AnUndoAfterAProfileLockArrivedDoesNothing) {
    struct Case {
        std::string label;
        std::function<void(AccountsController&)> lock;
    };
    // Each switch gets a lock that covers it: forbidden local users for login and shared folders,
    // managed guest settings for the limit.
    const std::vector<Case> cases{
        {loginLabel, [](AccountsController& c) { c.createLocalUserManaged = true; }},
        {limitLabel, [](AccountsController& c) { c.guestManaged = true; }},
        {sharedLabel, [](AccountsController& c) { c.createLocalUserManaged = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        showPane();
        openGuest();
        const bool before = shown(c.label).isOn();
        turn(c.label);
        ASSERT_EQ(shown(c.label).isOn(), !before);
        c.lock(controller());
        ui->settle();
        // An accepted answer is ready even though no prompt is expected. If the undo did ask, it
        // would go through, and the checks below would catch both the extra request and the
        // changed switch.
        answers->answerWith("zoe", "zoe-pw");
        ui->undo();
        EXPECT_EQ(shown(c.label).isOn(), !before);
        EXPECT_EQ(answers->requests.size(), 1u) << "no prompt for an undo that cannot apply";
        // The action is used up although it did nothing, so it is not offered again.
        EXPECT_FALSE(undoProxy->canUndo());
    }
}

TEST_F(GuestSheet, AnUndoAfterTheSheetClosedAsksWithoutAWindowAndAppliesTheOldValue) {
    showPane();
    openGuest();
    turn(loginLabel);
    ASSERT_FALSE(guestLoginOn());
    // Cancel closes the sheet but does not take back a switch already turned: the login stays off
    // until the undo below.
    ui->tap("Cancel");
    ASSERT_FALSE(ui->sheetShown());
    scheduler.runUntilIdle();

    undoWithAnswer();
    EXPECT_TRUE(guestLoginOn());
    EXPECT_TRUE(controller().guestState.peek());
    ASSERT_EQ(answers->requests.size(), 2u);
    // The first prompt was raised with the sheet up. By the second the sheet has gone, so the
    // request must carry no window number, yet the undo still asks and still applies.
    EXPECT_FALSE(answers->requests[1].windowNumber.has_value());
}

TEST_F(GuestSheet, TheIdentitySectionShowsTheNameVerbatimUnderACentredPicture) {
    showPane();
    openGuest();
    EXPECT_EQ(ui->sheet().identified("guest-name").title(), "Guest User");
    EXPECT_TRUE(ui->sheet().has(Role::text, "User name"));
    EXPECT_EQ(ui->sheet().identified("guest-header").layout("frame"), "auto×64");
    // The guest may have no picture. The view is then expected to be missing, and its size is
    // checked only when it is there, because looking it up otherwise would throw.
    const bool picture = controller().guest.peek()->picture.peek().has_value();
    EXPECT_EQ(hasIdentified("guest-picture"), picture);
    if (picture) {
        EXPECT_EQ(ui->sheet().identified("guest-picture").layout("frame"), "74×74");
    }
}
