/*
 * Checks how the window server's session list decides which loaded users carry the logged-in mark.
 * The tests put a list in place or leave it out, load the controller through the fixture and read
 * the marks back in the order of its user list. A later change of the list reaches the users only
 * after a notification has been posted and the scheduler has run its queued tasks, so those tests
 * post, drain and then compare.
 */
#include <gtest/gtest.h>

#include "accounts/ControllerFixture.h"
#include "platform/WindowServer.h"

using namespace pane;
using nlohmann::json;
using pane::testing::ControllerFixture;
using pane::testing::MachineBuilder;

namespace {

class Sessions : public ControllerFixture {
protected:
    // Positions follow c.users, not the session list: with zoe, adam, bea and guest loaded, {true,
    // false, true, false} means zoe and bea.
    std::vector<bool> marks(AccountsController& c) {
        std::vector<bool> out;
        for (const auto& user : c.users.peek())
            out.push_back(user->loggedIn.peek());
        return out;
    }
    static json session(std::int64_t uid) { return {{window_server::sessionUserIDKey, uid}}; }
};

class TwoSessions : public Sessions {
protected:
    void build(MachineBuilder& builder) override {
        // The base class describes the machine first; the sessions added here belong to zoe (501)
        // and bea (503).
        Sessions::build(builder);
        builder.sessions({501, 503});
    }
};

TEST_F(TwoSessions, MarkedAfterTheFirstLoadAndRemarkedOnEveryConsoleChange) {
    auto& c = load(); // users: zoe, adam, bea, guest
    EXPECT_EQ(marks(c), (std::vector<bool>{true, false, true, false}));

    // bea logs out, adam logs in; either notification type re-marks.
    for (const auto type :
         {window_server::sessionConsoleDisconnected, window_server::sessionConsoleConnected}) {
        window_server::setSessionList(json::array({session(501), session(502)}));
        window_server::postNotification(type);
        scheduler.runUntilIdle();
        EXPECT_EQ(marks(c), (std::vector<bool>{true, true, false, false}));
        // Going back to the starting list makes the second notification type begin from the same
        // marks, so it has to cause both changes by itself.
        window_server::setSessionList(json::array({session(501), session(503)}));
        window_server::postNotification(type);
        scheduler.runUntilIdle();
        EXPECT_EQ(marks(c), (std::vector<bool>{true, false, true, false}));
    }
}

TEST_F(Sessions, TheClearingComesFirstTheMarkingInLaterTasks) {
    window_server::setSessionList(json::array({session(501)}));
    auto& c = load();
    // Attached after the load, so the marking done by the load is not counted.
    NotificationCounter zoeChanges(c.me.peek()->loggedIn);
    window_server::postNotification(window_server::sessionConsoleConnected);
    EXPECT_TRUE(c.me.peek()->loggedIn.peek()); // the callback itself changes nothing
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.me.peek()->loggedIn.peek());
    // The mark is true before and after, so only the count reveals the step through false.
    EXPECT_EQ(zoeChanges.count(), 2); // off, then on again
}

TEST_F(Sessions, MalformedEntriesAreLoggedWithTheirIndexAndSkipped) {
    // Each bad entry fails at a later stage: not an object, no ID key, an ID that is a string, and
    // an ID without a user. The valid 503 at the end shows that a bad entry does not stop the
    // loop.
    window_server::setSessionList(
        json::array({session(501), "not a session", json{{"other", 1}},
                     json{{window_server::sessionUserIDKey, "502"}}, session(999), session(503)}));
    auto& c = load();
    EXPECT_EQ(marks(c), (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not parse session at index 1."));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not parse session info at index 2."));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not parse session ID at index 3."));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not find user with uid 999."));
}

TEST_F(Sessions, AUserIDMustBeAWholeNumberInRange) {
    // 503.0 is accepted because its value is whole. 18446744073709551615 is 2^64 - 1, and 9.3e18
    // and -9.3e18 lie just outside the signed 64-bit range, which ends near 9.22e18, so converting
    // them first and checking afterwards would be too late.
    const json ids = json::array({503.0, 502.5, 1e30, -1e30, 18446744073709551615u, -9.3e18, 9.3e18});
    json list = json::array();
    for (const auto& id : ids)
        list.push_back({{window_server::sessionUserIDKey, id}});
    window_server::setSessionList(list);
    auto& c = load();
    // Only the whole number 503 marks a user; 502.5 is not adam's 502.
    EXPECT_EQ(marks(c), (std::vector<bool>{false, false, true, false}));
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(
            log.contains(LogLevel::error, "Could not parse session ID at index " + std::to_string(i) + "."))
            << ids[i].dump();
    // A rejected ID must not reach the user lookup, or a rounded or wrapped number would be
    // reported as a missing user.
    EXPECT_FALSE(log.contains("Could not find user"));
}

TEST_F(Sessions, NoSessionListMarksNothingAndLogsNothing) {
    auto& c = load();
    EXPECT_EQ(marks(c), (std::vector<bool>{false, false, false, false}));
    // The parse errors contain this word, so a missing list must not be treated as a malformed
    // one.
    EXPECT_FALSE(log.contains("session"));
}

} // namespace
