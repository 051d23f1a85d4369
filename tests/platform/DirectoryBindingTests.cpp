/*
 * Exercises directory binding requests against scripted answers kept in a machine section. The
 * fixture builds a machine with one administrator and installs it process-wide; a test scripts the
 * answer for an address and kind, configures a request, attaches its handlers or observers, and
 * only then starts it or reports progress. Most tests drive a TestScheduler by hand, so delays
 * pass only when the test advances the clock. The last test uses a RunLoopScheduler, where answers
 * and cancels really overlap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/RunLoopScheduler.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryBinding.h"
#include "platform/SearchPolicyTrigger.h"
#include "platform/sections/DirectoryBindingSection.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

class DirectoryBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process state is reset on both sides of a test, since the machine is installed through a
        // static setter and would otherwise outlive the fixture.
        resetProcessStateForTesting();
        machine = MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }
    // Stores the answer under address, then kind, so a second call with the same pair replaces the
    // first. The address has to equal the request's server name, as "dir.test" does in these
    // tests.
    void script(const std::string& address, const std::string& kind, nlohmann::json answer) {
        machine->updateSection<DirectoryBindingSection>(
            [&](DirectoryBindingSection& s) { s.simulated[address][kind] = std::move(answer); });
    }
    static std::shared_ptr<Authorization> authorization() {
        return std::make_shared<Authorization>(MachineBuilder::authorizationFor("ana"));
    }
    // Counts which handlers ran.
    struct Ends {
        // Atomic because the threaded test runs these handlers off the main thread.
        std::atomic<int> errors{0}, finishes{0}, cancels{0};
        // The handlers capture this, so the Ends object must stay at the same address for as long
        // as the request can still call them.
        void watch(const BindingRequestRef& request) {
            request->addErrorHandler([this](const BindingRequestRef&) { ++errors; });
            request->addFinishHandler([this](const BindingRequestRef&) { ++finishes; });
            request->addCancelHandler([this](const BindingRequestRef&) { ++cancels; });
        }
        int total() const { return errors + finishes + cancels; }
    };

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(DirectoryBindingTest, ACancelledRequestEndsOnlyInItsCancelHandler) {
    TestScheduler scheduler;
    script("dir.test", "add", {{"latency", 2.0}});
    auto request = BindingRequest::make(BindingRequest::Kind::add);
    request->setServerName("dir.test");
    request->setAuth(authorization());
    Ends ends;
    ends.watch(request);
    request->start();
    // Lets the started request get under way before the cancel; the clock has not moved, so the
    // answer with its latency of 2.0 is still pending.
    scheduler.runUntilIdle();
    request->cancel();
    // A repeated cancel must not run the cancel handler again, hence the count of 1 below.
    request->cancel();
    // Advances by exactly the scripted latency, so the answer falls due after the request has
    // already ended.
    scheduler.advance(2.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(ends.cancels, 1);
    EXPECT_EQ(ends.total(), 1);
    EXPECT_TRUE(machine->section<DirectoryBindingSection>()->servers.empty())
        << "the late answer changed nothing";
}

TEST_F(DirectoryBindingTest, ProgressTellsChangesOnlyAndNothingOnceInvalidated) {
    TestScheduler scheduler;
    auto request = BindingRequest::make(BindingRequest::Kind::add);
    int percentTold = 0, statusTold = 0;
    auto percent = request->observePercentComplete([&] { ++percentTold; });
    auto status = request->observeProgressStatus([&] { ++statusTold; });
    // These equal the values a new request starts with, so neither observer is told.
    request->reportProgress(0.0, "");
    EXPECT_EQ(percentTold + statusTold, 0) << "no initial value";
    request->reportProgress(0.5, "Binding");
    request->reportProgress(0.5, "Binding");
    // Percent and status are compared separately. Of the three reports at 0.5, the first changes
    // both, the second neither and this one only the status, giving 1 percent call and 2 status
    // calls.
    request->reportProgress(0.5, "Writing");
    EXPECT_EQ(percentTold, 1);
    EXPECT_EQ(statusTold, 2);
    percent.invalidate();
    status.invalidate();
    request->reportProgress(0.9, "Late");
    EXPECT_EQ(percentTold, 1);
    EXPECT_EQ(statusTold, 2);
}

TEST_F(DirectoryBindingTest, TheSetterLogKeepsTheOrderAndNeverThePassword) {
    auto request = BindingRequest::make(BindingRequest::Kind::bind);
    request->setDomainName("CORP.TEST");
    request->setPassword(Secret("domain-pw"));
    request->setUserName("administrator");
    request->setAuth(nullptr);
    EXPECT_EQ(request->setterLog(),
              (std::vector<std::string>{"setDomainName: CORP.TEST", "setPassword: <set>",
                                        "setUserName: administrator", "setAuth: <none>"}));
}

TEST_F(DirectoryBindingTest, ARequestWithoutAnAuthorizationIsRefused) {
    TestScheduler scheduler;
    // A successful answer is scripted so that the error below comes from the missing authorization
    // and not from an unknown server.
    script("dir.test", "remove", nlohmann::json::object());
    auto request = BindingRequest::make(BindingRequest::Kind::remove);
    request->setServerName("dir.test");
    Ends ends;
    ends.watch(request);
    request->start();
    scheduler.runUntilIdle();
    EXPECT_EQ(ends.errors, 1);
    ASSERT_TRUE(request->error().has_value());
    EXPECT_EQ(request->error()->code, binding_code::notAuthorized);
}

TEST_F(DirectoryBindingTest, ASuccessfulChangeTellsTheSearchPolicyTriggersOnTheMainQueue) {
    TestScheduler scheduler;
    script("dir.test", "add", nlohmann::json::object());
    int told = 0;
    auto trigger = SearchPolicyTrigger::create(0xF, [&] { ++told; });
    // Adding 100 makes a call to the cancelled trigger unmistakable: told would be 101 instead of
    // 1.
    auto cancelled = SearchPolicyTrigger::create(0xF, [&] { told += 100; });
    cancelled->cancel();
    auto request = BindingRequest::make(BindingRequest::Kind::add);
    request->setServerName("dir.test");
    request->setAuth(authorization());
    request->start();
    scheduler.runUntilIdle();
    EXPECT_EQ(told, 1);
    ASSERT_EQ(machine->section<DirectoryBindingSection>()->servers.size(), 1u);
    EXPECT_EQ(machine->section<DirectoryBindingSection>()->servers.front().name, "dir.test");
}

// The service's threads: handlers run off the main thread, exactly once, even
// with a cancel racing the answer.
TEST_F(DirectoryBindingTest, HandlersRunOnceOnTheServiceThreadsWhileCancelsRace) {
    RunLoopScheduler scheduler(3);
    script("dir.test", "add", {{"progress", {{0.5, "Adding"}}}});
    const auto mainThread = std::this_thread::get_id();
    constexpr int count = 20;
    std::vector<std::unique_ptr<Ends>> ends;
    std::atomic<int> ended{0};
    std::atomic<bool> offMain{true};
    for (int index = 0; index < count; ++index) {
        auto request = BindingRequest::make(BindingRequest::Kind::add);
        request->setServerName("dir.test");
        request->setAuth(authorization());
        // Held by pointer because the handlers keep the address of each Ends, which must not move
        // when the vector grows.
        ends.push_back(std::make_unique<Ends>());
        ends.back()->watch(request);
        const auto done = [&](const BindingRequestRef&) {
            offMain = offMain && std::this_thread::get_id() != mainThread;
            // The atomic increment returns each value once, so a single handler sees 20 and stops
            // the loop; the stop is queued to the main scheduler instead of being called from a
            // service thread.
            if (++ended == count)
                Scheduler::main().async([&] { scheduler.stop(); });
        };
        request->addFinishHandler(done);
        request->addCancelHandler(done);
        request->addErrorHandler(done);
        request->start();
        // Even indexes, 10 of the 20 requests, get a cancel queued to the main scheduler. The
        // lambda holds its own reference, which keeps the request alive after this iteration ends.
        if (index % 2 == 0)
            Scheduler::main().async([request] { request->cancel(); });
    }
    scheduler.run();
    EXPECT_TRUE(offMain);
    // Either outcome is accepted for a raced request, so the test checks the total over the three
    // handlers and not which one ran.
    for (const auto& end : ends)
        EXPECT_EQ(end->total(), 1);
}

} // namespace
