// The checks before a user is deleted: who must keep the disk-encryption token,
// the password sheet that grants it to the administrator, and the
// device-location release.

#include "accounts/ControllerFixture.h"
#include "platform/DeviceLocation.h"
#include "shared/Authentication.h"
#include "support/FakePrompt.h"

namespace pane::testing {
namespace {

// Gives the controller a window to attach its sheets to. The scripted presenter below ignores the
// window number.
class SheetWindow final : public PlatformWindow {
public:
    int windowNumber() const override { return 7; }
};

// Answers the device-location sheet as a person would.
class ScriptedDeviceLocation final : public DeviceLocationPresenter {
public:
    // Installs itself for its own lifetime and uninstalls in the destructor, so no pointer to a
    // destroyed presenter is left behind.
    ScriptedDeviceLocation() { DeviceLocationPresenter::install(this); }
    ~ScriptedDeviceLocation() override { DeviceLocationPresenter::install(nullptr); }
    void present(int, const std::string& userName, std::function<void(bool)> answer) override {
        shownFor.push_back(userName);
        // Answers before present() returns. With release left at false this counts as cancelling.
        answer(release);
    }
    bool release = false;
    std::vector<std::string> shownFor;
};

// Holds the arguments of a completion. Tests keep it in an optional, where an empty one means that
// the completion has not run.
struct Answer {
    bool succeeded = false;
    std::optional<PlatformError> error;
};

class DeletionChecksTest : public ControllerFixture {
protected:
    void build(MachineBuilder& builder) override {
        ControllerFixture::build(builder);
        builder.user("sam", "Sam Lee", 504).user("samuel", "Sam Lee", 505);
        // The security section is handed over while the machine is being built, so a test must
        // fill it before SetUp runs.
        builder.userSecurity(security);
    }
    void SetUp() override {
        ControllerFixture::SetUp();
        // Set after the base SetUp, which resets the process state first. Zoe is the administrator
        // who receives the token in these tests.
        Authentication::unlockUserName = "zoe";
        Authentication::unlockPassword = Secret(MachineBuilder::passwordFor("zoe"));
    }
    // Looks up by short name, because "Sam Lee" is the full name of two users. An unknown name
    // gives null.
    std::shared_ptr<User> user(AccountsController& controller, const std::string& name) {
        for (const auto& entry : controller.users.peek())
            if (entry->unixName() == name)
                return entry;
        return nullptr;
    }
    // Reads the machine's current section rather than the fixture's copy, so tokens granted during
    // a test show up. A machine without the section counts as having no holders.
    std::vector<std::string> tokenHolders() const {
        return machine->section<UserSecuritySection>().value_or(UserSecuritySection{}).tokenHolders;
    }
    AccountsController& open() {
        auto& controller = load();
        // Both checks need this window; without it they log an error and never call back.
        controller.detailSheetWindow = window;
        return controller;
    }
    std::optional<Answer> askToken(AccountsController& controller, const std::string& name) {
        std::optional<Answer> answer;
        controller.showLocalAutenticationToDeleteIfNeeded(user(controller, name), [&](bool ok, auto error) {
            answer = Answer{ok, error};
        });
        // Drained before returning, because the completion writes to the local answer. If it
        // hasn't run by then, the result is empty.
        scheduler.runUntilIdle();
        return answer;
    }

    UserSecuritySection security;
    std::shared_ptr<SheetWindow> window = std::make_shared<SheetWindow>();
    ScriptedPrompt prompt;
};

TEST_F(DeletionChecksTest, TheTokenHolderThatMustSurvive) {
    struct Case {
        std::vector<std::string> holders;
        std::optional<std::int64_t> expected;
    };
    // Expected results by holders: when the administrator is among them, her uid 501; a single
    // other user, that user's uid; two others, no value, as neither is the sole one; nobody, -1.
    // The guest doesn't count as a holder, so it gives -1 too.
    const Case cases[] = {
        {{"zoe", "adam"}, 501}, {{"adam"}, 502}, {{"adam", "bea"}, std::nullopt}, {{}, -1}, {{"Guest"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holders.size());
        // The fixture has already built a machine with no holders. Taking it down and setting it
        // up again is what puts the new list into effect.
        ControllerFixture::TearDown();
        security.tokenHolders = c.holders;
        DeletionChecksTest::SetUp();
        auto& controller = load();
        EXPECT_EQ(controller.soleTokenHolderUID(), c.expected);
    }
}

TEST_F(DeletionChecksTest, NoUsersGivesNoHolder) {
    auto& controller = load();
    // Both are cleared, so neither the logged-in user nor the list can supply a holder.
    controller.me = nullptr;
    controller.users = std::vector<std::shared_ptr<User>>{};
    EXPECT_EQ(controller.soleTokenHolderUID(), -1);
}

TEST_F(DeletionChecksTest, OnlyTheSoleOtherHolderIsAskedForAPasswordWhichGrantsTheAdministratorTheToken) {
    ControllerFixture::TearDown();
    security.tokenHolders = {"adam"};
    DeletionChecksTest::SetUp();
    auto& controller = open();

    // Bea holds no token, so her deletion may go ahead without a prompt. Asking for her first also
    // shows that the single request counted later belongs to Adam.
    const auto other = askToken(controller, "bea");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->succeeded);
    EXPECT_TRUE(prompt.requests.empty());

    prompt.answerWith("Adam", MachineBuilder::passwordFor("adam"));
    const auto holder = askToken(controller, "adam");
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].title, "To delete user “Adam” you need to enter their password.");
    EXPECT_EQ(prompt.requests[0].userName, "Adam");
    EXPECT_FALSE(prompt.requests[0].userNameEditable);
    EXPECT_EQ(prompt.requests[0].confirmTitle, "Allow");
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->succeeded);
    // Adam keeps his token and Zoe is added after him, so the administrator still has one once
    // Adam is gone.
    EXPECT_EQ(tokenHolders(), (std::vector<std::string>{"adam", "zoe"}));
}

// Both failures must reach the completion with an error, and the holder list is read at the end to
// show that neither attempt changed it.
TEST_F(DeletionChecksTest, ACancelledOrRefusedPasswordReportsItsErrorAndGrantsNothing) {
    ControllerFixture::TearDown();
    security.tokenHolders = {"adam"};
    DeletionChecksTest::SetUp();
    auto& controller = open();

    prompt.cancel();
    const auto cancelled = askToken(controller, "adam");
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->succeeded);
    EXPECT_EQ(cancelled->error->code, authorization_status::canceled);

    prompt.answerWith("Adam", "wrong");
    const auto refused = askToken(controller, "adam");
    ASSERT_TRUE(refused);
    // Checked before the error is read: a refusal must carry a description that can be shown,
    // while a cancellation is known by its code.
    EXPECT_FALSE(refused->succeeded);
    EXPECT_FALSE(refused->error->localizedDescription.empty());
    EXPECT_EQ(tokenHolders(), std::vector<std::string>{"adam"});
}

TEST_F(DeletionChecksTest, AFullNameTwoUsersShareIsRefusedByTheNode) {
    ControllerFixture::TearDown();
    security.tokenHolders = {"sam"};
    DeletionChecksTest::SetUp();
    auto& controller = open();
    // The password is the right one for "sam", but the prompt passes on the full name, which
    // "samuel" shares. The name doesn't settle on one user, so the grant fails and the holders
    // stay as they were.
    prompt.answerWith("Sam Lee", MachineBuilder::passwordFor("sam"));

    const auto answer = askToken(controller, "sam");

    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->succeeded);
    EXPECT_EQ(tokenHolders(), std::vector<std::string>{"sam"});
}

TEST_F(DeletionChecksTest, WithoutTheDetailSheetWindowBothChecksLogAndNeverComplete) {
    // Uses load() and not open(), so the detail sheet window is never set.
    auto& controller = load();
    bool completed = false;
    controller.showLocalAutenticationToDeleteIfNeeded(user(controller, "adam"),
                                                      [&](bool, auto) { completed = true; });
    controller.showSeekrinDeviceUIIfNeeded(user(controller, "adam"), [&](bool, auto) { completed = true; });
    scheduler.runUntilIdle();
    // Neither completion runs, not even with a failure, so a caller can't rely on being called
    // back in this state.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(
        log.contains(LogLevel::error,
                     "Detail sheet window is nil. This method should not be called outside detail sheet."));
}

TEST_F(DeletionChecksTest, AMarkedUserGetsTheDeviceLocationSheetAndCancelIsAnErrorOnTheMainQueue) {
    ControllerFixture::TearDown();
    security.deviceLocationUsers = {"adam"};
    DeletionChecksTest::SetUp();
    ScriptedDeviceLocation sheet;
    auto& controller = open();
    // Kept apart, so that the answer for the marked user can't be mistaken for the one for the
    // user who needs no sheet.
    std::optional<Answer> marked;
    std::optional<Answer> unmarked;
    controller.showSeekrinDeviceUIIfNeeded(user(controller, "adam"), [&](bool ok, auto error) {
        EXPECT_TRUE(Scheduler::onMainThread());
        marked = Answer{ok, error};
    });
    controller.showSeekrinDeviceUIIfNeeded(user(controller, "bea"), [&](bool ok, auto error) {
        unmarked = Answer{ok, error};
    });
    // Even though the presenter answers at once, nothing may arrive before the queue runs; the
    // completion is always a later step for the caller.
    EXPECT_FALSE(marked);
    scheduler.runUntilIdle();

    // Bea isn't marked, so she succeeds without a sheet and doesn't appear in the list.
    EXPECT_EQ(sheet.shownFor, std::vector<std::string>{"adam"});
    ASSERT_TRUE(marked && unmarked);
    EXPECT_FALSE(marked->succeeded);
    EXPECT_FALSE(marked->error->localizedDescription.empty());
    EXPECT_TRUE(unmarked->succeeded);

    // The same user is asked about again, now with consent. The new answer overwrites the failed
    // one, so the final check can pass only if the second completion ran.
    sheet.release = true;
    controller.showSeekrinDeviceUIIfNeeded(user(controller, "adam"), [&](bool ok, auto error) {
        marked = Answer{ok, error};
    });
    scheduler.runUntilIdle();
    EXPECT_TRUE(marked->succeeded);
}

} // namespace
} // namespace pane::testing
