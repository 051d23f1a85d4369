// The device-location sheet over the window the service names.

#include <gtest/gtest.h>

#include "platform-sheets/DeviceLocationSheet.h"
#include "platform/AccountAdministration.h"
#include "support/BlankView.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// Adam is in the second list of the user security section and bea is in neither, so one machine
// offers a user whose release asks through a sheet and one whose release does not.
class DeviceLocationSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state shared by the process is cleared before the new machine is installed. The
        // release and mark calls take a GUID and no machine, so the installed one has to be in
        // place before a test makes them.
        resetProcessStateForTesting();
        machine = MachineBuilder(folder.path())
                      .admin("zoe", "Zoe Admin", 501)
                      .user("adam", "Adam", 502)
                      .user("bea", "Bea", 503)
                      .userSecurity(UserSecuritySection{{}, {"adam"}})
                      .build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error: an outer value holding nothing means success. The callback writes to a local by
    // reference, so this helper suits a user who is answered while the window settles, not one who
    // has to tap a button first.
    std::optional<std::optional<PlatformError>> release(const std::string& name) {
        std::optional<std::optional<PlatformError>> answer;
        device_location::releaseRemovedUser(machine->userByName(name)->guid, *host.window(),
                                            [&](std::optional<PlatformError> error) { answer = error; });
        ui.settle();
        return answer;
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    DeviceLocationSheet sheet;
    ViewHost host{std::make_shared<BlankView>()};
    TestDriver ui{host, scheduler};
};
} // namespace

TEST_F(DeviceLocationSheetTest, CancelAnswersAnErrorWithADescriptionAndKeepsTheMark) {
    std::optional<std::optional<PlatformError>> answer;
    device_location::releaseRemovedUser(machine->userByName("adam")->guid, *host.window(),
                                        [&](std::optional<PlatformError> error) { answer = error; });
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    ASSERT_TRUE(ui.tap(ui.sheet().byId("device-location-cancel")));
    // The answer is read after the scheduler has run dry, so it may arrive later than the tap
    // itself.
    scheduler.runUntilIdle();

    // The first half proves that the callback ran, the second that it carried an error; testing
    // answer alone would also accept a success.
    ASSERT_TRUE(answer && *answer);
    EXPECT_FALSE((*answer)->localizedDescription.empty());
    EXPECT_TRUE(device_location::isMarked(machine->userByName("adam")->guid));
}

TEST_F(DeviceLocationSheetTest, ReleasingClearsTheMarkAndAnUnmarkedUserPassesWithoutASheet) {
    std::optional<std::optional<PlatformError>> answer;
    device_location::releaseRemovedUser(machine->userByName("adam")->guid, *host.window(),
                                        [&](std::optional<PlatformError> error) { answer = error; });
    ui.settle();
    ASSERT_TRUE(ui.tap(ui.sheet().byId("device-location-release")));
    scheduler.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(device_location::isMarked(machine->userByName("adam")->guid));

    // Bea is not in the list, so the answer comes with no tap at all.
    const auto unmarked = release("bea");
    EXPECT_FALSE(ui.sheetShown());
    ASSERT_TRUE(unmarked);
    EXPECT_FALSE(*unmarked);
}
