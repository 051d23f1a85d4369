/*
 * Checks how a reveal key such as "showinfo*user:ana" is parsed, when the resulting request runs,
 * and which account it opens. A key becomes a pending request or is ignored with a notice. Pending
 * requests wait for the lists they need, then search users and groups and set selectedAccount; a
 * password request also asks for the password sheet after a delay. Parsing is tested before the
 * first load, while requests are still waiting, and searching after it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/ControllerFixture.h"

namespace pane::testing {
namespace {

using TaskType = AccountsController::RevealTask::TaskType;
using Strings = std::vector<std::string>;

class DeepLinks : public ControllerFixture {
protected:
    // Replaces the base machine entirely. The names collide on purpose: two users are called "Sam
    // Lee", "sam" is both a user and a group, a normal user has the short name "guest" beside the
    // real guest account, and "deal%" contains a percent sign that starts no escape.
    void build(MachineBuilder& builder) override {
        builder.admin("ana", "Ana Moreau", 501)
            .user("sam", "Sam Lee", 502)
            .user("samuel", "Sam Lee", 503)
            .user("chloe", "Chloé Laurent", 504)
            .user("guest", "Guest Impostor", 505)
            .user("deal%", "Deal Maker", 506)
            .guest(true)
            .group("studio", "Studio", 700)
            .group("design", "Design Team", 701)
            .group("sam", "Sam's Band", 702)
            .loggedIn("ana");
    }

    // The short name of the account whose sheet is open; "" for none.
    std::string selected() {
        const auto account = controller().selectedAccount.peek();
        return account ? account->unixName() : std::string();
    }
    // Unlike load(), this leaves the queue alone, so a test can hand in keys before the first
    // load.
    AccountsController& controller() { return AccountsController::shared(); }
};

// A key, and the request it becomes or the notice it is ignored with.
struct GrammarCase {
    std::string key;
    // Empty when the key must be ignored; then only the notice is checked.
    std::optional<TaskType> type;
    // No name and an empty name are different results: "changepassword" gives none, while
    // "changepassword*" gives "".
    std::optional<std::string> name;
    std::optional<std::string> hint;
    std::string notice;
};

TEST_F(DeepLinks, KeysBecomeRequestsByTheGrammarOrAreIgnoredWithANotice) {
    const auto show = TaskType::showInfo;
    const auto password = TaskType::changePassword;
    // A key splits at "*" into action and target, and anything after a second "*" is dropped. The
    // action ignores case. For showinfo the target splits again at ":" into a lowercased hint and
    // a name, before percent-decoding, so "user:%3Asam" gives the name ":sam". Text that doesn't
    // decode to valid UTF-8 is kept whole, as with "deal%" and "%E9t%C3%A9". A password request
    // has no hint, so "user:chloe" is all name.
    const std::vector<GrammarCase> cases = {
        {"showinfo", show, std::nullopt, "user", ""},
        {"SHOWINFO", show, std::nullopt, "user", ""},
        {"showinfo*ana", show, "ana", std::nullopt, ""},
        {"showinfo*Sam%20Lee", show, "Sam Lee", std::nullopt, ""},
        {"ShowInfo*User:Sam%20Lee", show, "Sam Lee", "user", ""},
        {"showinfo*group:studio", show, "studio", "group", ""},
        {"showinfo*GROUP:Design%20Team", show, "Design Team", "group", ""},
        {"showinfo*user:", show, std::nullopt, "user", ""},
        {"showinfo*user:sam:more", show, "sam", "user", ""},
        {"showinfo*user:%3Asam", show, ":sam", "user", ""},
        {"showinfo*deal%", show, "deal%", std::nullopt, ""},
        {"showinfo*%E9t%C3%A9", show, "%E9t%C3%A9", std::nullopt, ""},
        {"showinfo*%C3%89mile", show, "Émile", std::nullopt, ""},
        {"showinfo*ana*ignored", show, "ana", std::nullopt, ""},
        {"showinfo*group:", std::nullopt, std::nullopt, std::nullopt, "No account name provided. Ignoring.."},
        {"showinfo*", std::nullopt, std::nullopt, std::nullopt, "No account name provided. Ignoring.."},
        {"showinfo*abcd:x", std::nullopt, std::nullopt, std::nullopt,
         "Unrecognized type hint: abcd. Ignoring.."},
        {"showinfo*ABCD:", std::nullopt, std::nullopt, std::nullopt,
         "Unrecognized type hint: abcd. Ignoring.."},
        {"showinfo*:ana", std::nullopt, std::nullopt, std::nullopt, "Unrecognized type hint: . Ignoring.."},
        {"changepassword", password, std::nullopt, std::nullopt, ""},
        {"ChangePassword*chloe", password, "chloe", std::nullopt, ""},
        {"changepassword*user:chloe", password, "user:chloe", std::nullopt, ""},
        {"changepassword*", password, "", std::nullopt, ""},
        {"changepassword*Sam%20Lee", password, "Sam Lee", std::nullopt, ""},
        {"changepassword*50%", password, "50%", std::nullopt, ""},
        {"reveal*ana", std::nullopt, std::nullopt, std::nullopt,
         "Unknown action: reveal from key: reveal*ana."},
        {"ÉDIT*x", std::nullopt, std::nullopt, std::nullopt, "Unknown action: édit from key: ÉDIT*x."},
        {"", std::nullopt, std::nullopt, std::nullopt, "Unknown action:  from key: ."},
    };
    // Before the first load every request waits, so each shows as it was parsed.
    auto& c = controller();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.key);
        log.clear();
        // The pending list grows through the whole loop, so each key is judged by the difference
        // it makes: one more request, or none.
        const auto before = c.pendingRevealTasksForTesting().size();
        c.revealElement(expected.key);
        const auto pending = c.pendingRevealTasksForTesting();
        if (!expected.type) {
            EXPECT_EQ(pending.size(), before);
            EXPECT_TRUE(log.contains(LogLevel::notice, expected.notice)) << log.joined();
            continue;
        }
        // Must hold before back() is read; otherwise the checks below would look at an earlier
        // key's request.
        ASSERT_EQ(pending.size(), before + 1);
        EXPECT_EQ(pending.back()->type, *expected.type);
        EXPECT_EQ(pending.back()->name, expected.name);
        EXPECT_EQ(pending.back()->hint, expected.hint);
        // An accepted key is silent, so even an unrelated log record fails the case.
        EXPECT_TRUE(log.records().empty()) << log.joined();
    }
}

struct SearchCase {
    std::string key;
    std::string opens; // the short name of the account shown; "" for none
    std::string notice;
};

TEST_F(DeepLinks, ShowRequestsFindUsersThenGroupsAsTheirHintAllows) {
    // The accounts opened show the search order. Without a hint the users are tried first, then
    // the groups, and both short and full names match: "Sam's%20Band" opens the group "sam". A
    // hint limits the search to its own kind, so "user:studio" and "group:ana" find nothing. The
    // guest account wins over the user whose short name is "guest"; the two are told apart by the
    // capital in "Guest".
    const std::vector<SearchCase> cases = {
        {"showinfo", "ana", ""},
        {"showinfo*user:", "ana", ""},
        {"showinfo*ana", "ana", ""},
        // A full name: the first holder in list order, and never a group.
        {"SHOWINFO*User:Sam%20Lee", "sam", ""},
        {"showinfo*Chlo%C3%A9%20Laurent", "chloe", ""},
        {"showinfo*samuel", "samuel", ""},
        // Users come before groups of the same name, unless the hint says group.
        {"showinfo*sam", "sam", ""},
        {"showinfo*group:sam", "sam", ""},
        {"showinfo*Sam's%20Band", "sam", ""},
        {"showinfo*group:studio", "studio", ""},
        {"showinfo*Design%20Team", "design", ""},
        {"showinfo*user:deal%", "deal%", ""},
        // The guest, by any case of its name or by the name the list shows.
        {"showinfo*guest", "Guest", ""},
        {"showinfo*GUEST", "Guest", ""},
        {"showinfo*user:gUeSt", "Guest", ""},
        {"showinfo*Guest%20User", "Guest", ""},
        {"showinfo*user:studio", "", "Could not find account with name studio and type hint user."},
        {"showinfo*group:ana", "", "Could not find account with name ana and type hint group."},
        {"showinfo*group:guest", "", "Could not find account with name guest and type hint group."},
        {"showinfo*nobody", "", "Could not find account with name nobody and type hint <no hint>."},
    };
    auto& c = load();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.key);
        // A failed request leaves the selection alone, so it is cleared here; otherwise the
        // previous case's account would stay and "" could not be expected.
        c.selectedAccount = nullptr;
        log.clear();
        c.revealElement(expected.key);
        scheduler.runUntilIdle();
        EXPECT_EQ(selected(), expected.opens);
        if (!expected.notice.empty()) {
            EXPECT_TRUE(log.contains(LogLevel::notice, expected.notice)) << log.joined();
        }
    }
    // Of the two "sam"s, a bare name finds the user and the hint the group.
    c.revealElement("showinfo*sam");
    scheduler.runUntilIdle();
    // The short name is "sam" in both cases, so only the type of the selected account tells the
    // user from the group.
    EXPECT_TRUE(asUser(c.selectedAccount.peek()));
    c.revealElement("showinfo*group:sam");
    scheduler.runUntilIdle();
    EXPECT_TRUE(asGroup(c.selectedAccount.peek()));
}

// With the guest model gone, the same key that opened "Guest" in the search table falls through to
// the ordinary user whose short name is "guest".
TEST_F(DeepLinks, WithoutAGuestModelTheGuestsNameIsAUsersName) {
    auto& c = load();
    c.guest = nullptr;
    c.revealElement("showinfo*guest");
    scheduler.runUntilIdle();
    EXPECT_EQ(selected(), "guest");
    EXPECT_TRUE(asUser(c.selectedAccount.peek()));
}

TEST_F(DeepLinks, WithoutALoggedInUserModelTheOwnSheetIsNotFound) {
    auto& c = load();
    // Both keys below leave out the name and so mean the logged-in user. Without that model there
    // is nothing to open, and the notices print the absent name as <nil>.
    c.me = nullptr;
    c.revealElement("showinfo");
    c.revealElement("changepassword");
    scheduler.runUntilIdle();
    EXPECT_EQ(selected(), "");
    EXPECT_TRUE(log.contains(LogLevel::notice, "Could not find account with name <nil> and type hint user."));
    EXPECT_TRUE(log.contains(LogLevel::notice, "Could not find user with name <nil>."));
}

TEST_F(DeepLinks, AFailedRequestLeavesTheSelection) {
    auto& c = load();
    c.revealElement("showinfo*chloe");
    scheduler.runUntilIdle();
    // One key for each way to fail: an unknown account, an unknown hint, an unknown user for a
    // password request, and an unknown action.
    for (const std::string key : {"showinfo*nobody", "showinfo*abcd:x", "changepassword*nobody", "bogus"}) {
        c.revealElement(key);
        scheduler.runUntilIdle();
        // Longer than the delay of the password sheet. No sheet callback is set here, so a request
        // that wrongly went on would log "Show password is nil.", which is ruled out below.
        scheduler.advance(1);
        EXPECT_EQ(selected(), "chloe") << key;
    }
    EXPECT_TRUE(log.contains(LogLevel::notice, "Could not find user with name nobody."));
    EXPECT_FALSE(log.contains("Show password is nil."));
}

// The two showinfo keys have no hint and need the groups as well, while the password request needs
// only the users. It therefore overtakes "studio", though it arrived second. The two that wait for
// the groups keep their order.
TEST_F(DeepLinks, KeysBeforeTheFirstLoadRunWhenTheirListsAreLoadedInArrivalOrder) {
    auto& c = controller();
    c.revealElement("showinfo*studio");
    c.revealElement("changepassword*chloe");
    c.revealElement("showinfo*design");
    Strings opened;
    // Starts as true, so the check fails if "chloe" is never seen as the selection.
    bool groupsWereLoadedAtThePasswordRequest = true;
    // Runs one task at a time, because draining the whole queue would show only the last selection
    // and hide the order.
    while (scheduler.runNext()) {
        const auto now = selected();
        // Records a selection only when it differs from the last one, since several tasks may run
        // while the same sheet stays open.
        if (!now.empty() && (opened.empty() || opened.back() != now)) {
            opened.push_back(now);
            if (now == "chloe")
                groupsWereLoadedAtThePasswordRequest = c.groupsAreLoaded();
        }
    }
    EXPECT_EQ(opened, (Strings{"chloe", "studio", "design"}));
    EXPECT_FALSE(groupsWereLoadedAtThePasswordRequest) << "a password request needs only the users";
    EXPECT_TRUE(c.pendingRevealTasksForTesting().empty());
}

TEST_F(DeepLinks, APasswordRequestOpensThePasswordSheetAfterTwoTenthsOfASecond) {
    auto& c = load();
    int opened = 0;
    c.showPasswordSheet = [&] { ++opened; };
    c.revealElement("changepassword*chloe");
    // Selects the user without moving the clock, so the steps after it measure the delay from this
    // point.
    scheduler.runUntilIdle();
    EXPECT_EQ(selected(), "chloe");
    // The clock stands at 0.19 seconds, just short of the delay, and the next step brings it to
    // 0.2. The further second shows that the sheet is asked for once and not again.
    scheduler.advance(0.19);
    EXPECT_EQ(opened, 0);
    scheduler.advance(0.01);
    EXPECT_EQ(opened, 1);
    scheduler.advance(1);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(log.contains("Show password is nil."));
}

TEST_F(DeepLinks, APasswordRequestWithoutAShownUserSectionLogsAndKeepsTheUserSelected) {
    auto& c = load();
    // The showPasswordSheet callback is left unset, as when no user section is on screen. The
    // selection happens at once and the notice appears only when the delay ends.
    c.revealElement("changepassword");
    scheduler.runUntilIdle();
    EXPECT_EQ(selected(), "ana");
    scheduler.advance(0.2);
    EXPECT_TRUE(log.contains(LogLevel::notice, "Show password is nil."));
    EXPECT_EQ(selected(), "ana");
}

} // namespace
} // namespace pane::testing
