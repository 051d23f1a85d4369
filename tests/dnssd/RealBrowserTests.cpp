// The browser over the system's DNS service discovery daemon, against an
// avahi-daemon started for each test in a network namespace of its own: a
// published LDAP service is found, resolved and named from the machine's
// host-name table, a withdrawn one leaves the list, and without a daemon the
// search reports that it could not start.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoopScheduler.h"
#include "platform/AccountAdministration.h"
#include "server/EcholetServersController.h"
#include "support/AvahiDaemons.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Runs the scheduler's main queue on the test thread through steps that each
// wait for a condition of the controller's state, read on the main queue.
class Steps {
public:
    struct Step {
        std::string waitsFor;
        std::function<bool()> done;
        std::function<void()> then;
    };
    explicit Steps(RunLoopScheduler& scheduler) : scheduler_(scheduler) {}
    void add(std::string waitsFor, std::function<bool()> done, std::function<void()> then = {}) {
        steps_.push_back({std::move(waitsFor), std::move(done), std::move(then)});
    }
    // The condition that did not come within `seconds`, or "" when all did.
    std::string run(const std::function<void()>& start, double seconds) {
        deadline_ = scheduler_.now() + seconds;
        Scheduler::main().async([this, start] {
            start();
            check();
        });
        scheduler_.run();
        return next_ < steps_.size() ? steps_[next_].waitsFor : "";
    }

private:
    void check() {
        while (next_ < steps_.size() && steps_[next_].done()) {
            if (steps_[next_].then)
                steps_[next_].then();
            ++next_;
        }
        if (next_ == steps_.size() || scheduler_.now() > deadline_) {
            scheduler_.stop();
            return;
        }
        Scheduler::main().asyncAfter(0.02, [this] { check(); });
    }

    RunLoopScheduler& scheduler_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double deadline_ = 0;
};

class RealBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        DiscoverySection discovery; // the system's browser
        discovery.hostNames = {{"169.254.77.10", {"dirhost", "dir.example.test."}}};
        machine =
            MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).discovery(discovery).build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        stopInMainQueue();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    void startDaemons() {
        if (!AvahiDaemons::installed())
            GTEST_SKIP()
                << "avahi-daemon, dbus-daemon, unshare or ip is not installed (scripts/setup adds them)";
        daemons = std::make_unique<AvahiDaemons>();
        if (daemons->namespaceRefused())
            GTEST_SKIP() << "this machine does not let the test make a network namespace: "
                         << daemons->failure();
        ASSERT_EQ(daemons->failure(), "");
    }
    void stopInMainQueue() {
        if (EcholetServersController::hasShared())
            EcholetServersController::shared().stopBrowsing();
    }
    static EcholetServersController& controller() { return EcholetServersController::shared(); }
    static bool listed(const std::string& text) {
        for (const auto& entry : controller().servers.peek())
            if (entry->displayName.peek() == text)
                return true;
        return false;
    }

    // Outlives the controller, which the tear-down drops with its daemon connection.
    RunLoopScheduler scheduler{2};
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<AvahiDaemons> daemons;
};

TEST_F(RealBrowserTest, APublishedServiceIsFoundResolvedAndNamedFromTheHostTable) {
    startDaemons();
    ASSERT_EQ(daemons->publish("Directory of the test", "dirhost.local", "169.254.77.10", 389), "");
    Steps steps(scheduler);
    steps.add("its host name in the list", [] { return listed("dir.example.test"); });
    EXPECT_EQ(steps.run([] { controller().startBrowsing(); }, 20.0), "");
    ASSERT_EQ(controller().servers.peek().size(), 1u);
    EXPECT_EQ(controller().servers.peek().front()->id, "Directory of the test");
    EXPECT_TRUE(controller().isBrowsing);
}

TEST_F(RealBrowserTest, AWithdrawnServiceLeavesTheList) {
    startDaemons();
    ASSERT_EQ(daemons->publish("Leaving", "leaving.local", "169.254.77.11", 389), "");
    ASSERT_EQ(daemons->publish("Staying", "staying.local", "169.254.77.12", 389), "");
    Steps steps(scheduler);
    steps.add(
        "both services", [] { return listed("Leaving") && listed("Staying"); },
        [this] { daemons->unpublish("Leaving"); });
    steps.add("the withdrawn one gone", [] { return !listed("Leaving"); });
    EXPECT_EQ(steps.run([] { controller().startBrowsing(); }, 20.0), "");
    EXPECT_TRUE(listed("Staying"));
    EXPECT_FALSE(controller().nameToServer.contains("Leaving"));
}

TEST_F(RealBrowserTest, WithoutADaemonTheSearchReportsThatItCouldNotStart) {
    AvahiDaemons::useBusAddress(); // a bus address with nothing behind it
    Steps steps(scheduler);
    steps.add("the refusal", [] { return !controller().isBrowsing; });
    EXPECT_EQ(steps.run([] { controller().startBrowsing(); }, 20.0), "");
    EXPECT_TRUE(controller().servers.peek().empty());
}

} // namespace
