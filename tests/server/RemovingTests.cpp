/*
 * Exercises removing servers and cancelling requests directly on the controller. A removal sends a
 * request whose setter log shows what was passed on; its end updates the configured servers,
 * reports a failure if there was one and resets the form. The cancel tests stop a removal, a fetch
 * or a waiting confirmation at different moments and check that nothing arriving later changes the
 * state. Much depends on looking before or after the scheduler runs, since answers and handlers
 * are delivered there.
 */
#include "ServersFixture.h"

using namespace pane;
using namespace pane::testing;

namespace {

using Log = std::vector<std::string>;
using Server = ServersController::Server;

class RemovingTest : public ServersFixture {
protected:
    void SetUp() override {
        ServersFixture::SetUp();
        binding([](DirectoryBindingSection& s) {
            s.servers = {
                {"dir.test", 1, 1, true, ""}, {"CORP.TEST", 2, 1, true, ""}, {"127.0.0.1", 1, 1, true, ""}};
        });
        controller().startUpdating();
        scheduler.runUntilIdle();
    }
    // Throws for an unknown name, since a reference cannot say "none". The server belongs to the
    // controller's list, so use the reference before that list changes.
    const Server& listed(const std::string& name) {
        for (const auto& server : controller().servers.peek()) {
            if (server->name.peek() == name)
                return *server;
        }
        throw std::runtime_error("not listed: " + name);
    }
    Log removeAndRun(const std::string& name) {
        controller().remove(listed(name));
        // Read before the scheduler runs, because the controller lets go of the request when it
        // ends.
        auto sent = setterLogOfRunning();
        scheduler.runUntilIdle();
        return sent;
    }
    std::vector<std::string> configuredNames() {
        std::vector<std::string> names;
        for (const auto& server : section().servers)
            names.push_back(server.name);
        return names;
    }
};

TEST_F(RemovingTest, RemovingADirectoryServerSendsOnlyItsName) {
    script("dir.test", "remove", nlohmann::json::object());
    // Filled in to show that a directory server's removal leaves typed credentials out of the
    // request.
    controller().userName = "not-sent";
    controller().password = Secret("not-sent");
    EXPECT_EQ(removeAndRun("dir.test"),
              (Log{"setServerName: dir.test", "setForceUnbind: true", "setAuth: <authorization>"}));
    EXPECT_EQ(configuredNames(), (std::vector<std::string>{"CORP.TEST", "127.0.0.1"}));
    EXPECT_EQ(controller().servers.peek().size(), 2u) << "the list follows through the search policy";
    EXPECT_TRUE(controller().password.empty()) << "the end reset the form";
}

// The list shows "Local server", but the request must carry the configured address.
TEST_F(RemovingTest, TheLocalServerIsRemovedByItsAddress) {
    EXPECT_EQ(removeAndRun("Local server").front(), "setServerName: 127.0.0.1");
    EXPECT_EQ(configuredNames(), (std::vector<std::string>{"dir.test", "CORP.TEST"}));
}

// Nothing was typed, yet both setters are called. The log writes <set> for the password even
// though it is empty.
TEST_F(RemovingTest, UnbindingSendsTheCredentialsEvenWhenEmpty) {
    EXPECT_EQ(removeAndRun("CORP.TEST"), (Log{"setUserName: ", "setPassword: <set>", "setForceUnbind: true",
                                              "setAuth: <authorization>"}));
    EXPECT_EQ(configuredNames(), (std::vector<std::string>{"dir.test", "127.0.0.1"}));
}

// logged stands for the general error line, alert for an error shown to the user.
struct RemoveFailure {
    std::string server;
    std::int64_t code;
    bool logged;
    bool alert;
};

// Code 9003 is logged without an alert. Code 4001 depends on the kind of server: for dir.test it
// is an ordinary failure, logged and shown, while for CORP.TEST a special line about the remaining
// computer record replaces the general one and no alert appears.
TEST_F(RemovingTest, EachFailureIsLoggedAndShownAsTheTableSays) {
    const std::string unboundText = "Unbound from Active Directory without proper credentials. Computer "
                                    "record will remain in Active Directory.";
    const std::vector<RemoveFailure> cases = {
        {"dir.test", 9003, true, false}, {"dir.test", 5000, true, true},    {"dir.test", 4001, true, true},
        {"CORP.TEST", 9006, true, true}, {"CORP.TEST", 4001, false, false},
    };
    for (const auto& c : cases) {
        // Clears what the previous row left in the log and the error fields, so that rows
        // expecting nothing are not failed by it.
        logs.clear();
        controller().errorMessage = "";
        controller().removeServerError = std::nullopt;
        script(c.server, c.server == "dir.test" ? "remove" : "unbind",
               {{"code", c.code}, {"description", "Scripted failure."}});
        controller().serverDomain = "typed.test";
        removeAndRun(c.server);
        const auto label = c.server + " " + std::to_string(c.code);
        EXPECT_EQ(logs.contains(LogLevel::error, "Could not remove server: Scripted failure."), c.logged)
            << label;
        EXPECT_EQ(logs.contains(LogLevel::error, unboundText), c.server == "CORP.TEST" && c.code == 4001)
            << label;
        EXPECT_EQ(controller().removeServerError.peek().has_value(), c.alert) << label;
        EXPECT_EQ(controller().errorMessage.peek(), c.alert ? "Scripted failure." : "") << label;
        EXPECT_EQ(controller().serverDomain, "") << "the form is reset: " << label;
        EXPECT_EQ(controller().action.peek(), nullptr) << label;
        EXPECT_EQ(configuredNames().size(), 3u) << label;
    }
}

TEST_F(RemovingTest, RemovingWithoutAnAuthorizationIsRefusedEvenForTheRootUser) {
    binding([](DirectoryBindingSection& s) { s.effectiveUserID = 0; });
    Authentication::authorization = nullptr;
    EXPECT_EQ(removeAndRun("dir.test").back(), "setAuth: <none>");
    EXPECT_EQ(configuredNames().size(), 3u);
    ASSERT_TRUE(controller().removeServerError.peek().has_value());
    EXPECT_EQ(controller().removeServerError.peek()->code, binding_code::notAuthorized);
}

TEST_F(RemovingTest, CancellingWhileIdleResetsProgressSpinnerAndForm) {
    // Leftovers set by hand. With no request running there is no handler to tidy up, so cancel has
    // to reset them itself.
    controller().progressPercent = 0.4;
    controller().progressStatus = "Old";
    controller().showFetchInfoProgress = true;
    controller().serverDomain = "typed.test";
    controller().cancel();
    EXPECT_EQ(controller().progressPercent.peek(), -1.0);
    EXPECT_EQ(controller().progressStatus.peek(), "");
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
    EXPECT_EQ(controller().serverDomain, "");
}

TEST_F(RemovingTest, CancellingARemovalEndsItInItsCancelHandler) {
    script("dir.test", "remove", {{"latency", 5.0}, {"progress", {{0.5, "Removing"}}}});
    controller().remove(listed("dir.test"));
    // Kept here so that its error can still be read after the controller has let go of it.
    const auto request = controller().action.peek();
    scheduler.runUntilIdle();
    controller().cancel();
    // Checked before the scheduler runs again: the controller drops the action during the cancel
    // call.
    EXPECT_EQ(controller().action.peek(), nullptr);
    scheduler.advance(5.0);
    scheduler.runUntilIdle();
    EXPECT_FALSE(request->error().has_value()) << "ended by the cancel, not by the late answer";
    EXPECT_EQ(configuredNames().size(), 3u);
    EXPECT_EQ(controller().progressPercent.peek(), -1.0);
}

TEST_F(RemovingTest, CancellingARunningFetchEndsIt) {
    // The scripted answer would set the Active Directory flag, so finding it false after 5.5 s
    // shows that the answer was ignored.
    script("slow.test", "serverInfo", {{"latency", 5.0}, {"results", {true, "SLOW.TEST", certificate("")}}});
    controller().fetchServerInfo("slow.test");
    scheduler.advance(0.5);
    ASSERT_NE(controller().action.peek(), nullptr);
    controller().cancel();
    scheduler.advance(5.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().action.peek(), nullptr);
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
    EXPECT_FALSE(controller().newServerIsActiveDirectory.peek());
}

// Cancelling inside the half-second wait has to undo two things: the work item that would start
// the fetch, and the remembered confirmation that would add a server after it.
TEST_F(RemovingTest, CancellingAWaitingConfirmationDropsTheScheduledFetch) {
    script("dir.test", "add", nlohmann::json::object());
    controller().fetchServerInfo("dir.test");
    controller().addServer(); // waits for the information
    controller().cancel();
    EXPECT_FALSE(controller().joinAfterInfoReceived);
    EXPECT_EQ(controller().fetchInfoWorkItem, nullptr);
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().action.peek(), nullptr) << "no fetch started";
    EXPECT_EQ(configuredNames().size(), 3u) << "nothing was added with the emptied form";
}

// Cancelling queues the first request's handler, and the add starts before that handler runs. The
// handler must see that the action is no longer its own request; otherwise it would clear the
// running add and empty its form.
TEST_F(RemovingTest, ALateHandlerOfAnEarlierRequestLeavesTheRunningOneAlone) {
    script("dir.test", "remove", {{"latency", 5.0}});
    controller().remove(listed("dir.test"));
    const auto first = controller().action.peek();
    controller().cancel();
    script("other.test", "add", {{"latency", 9.0}});
    controller().serverDomain = "other.test";
    controller().addServer();
    const auto second = controller().action.peek();
    ASSERT_NE(second, nullptr);
    scheduler.runUntilIdle(); // the first request's cancel handler runs now
    EXPECT_EQ(controller().action.peek(), second);
    EXPECT_EQ(controller().serverDomain, "other.test") << "the running add's form was not reset";
    EXPECT_NE(first, second);
    // Lets the add reach its answer before the fixture is torn down.
    scheduler.advance(9.0);
    scheduler.runUntilIdle();
}

} // namespace
