/*
 * Checks what the controller works out before an account is added: the disk space still missing,
 * the cached administrator's name and password, and the automatic-login warning. The fixture sets
 * the template size and free space on the machine, and a derived one reduces the accounts to the
 * logged-in user and the guest.
 */
#include "accounts/ControllerFixture.h"
#include "shared/Authentication.h"

using namespace pane;
using namespace pane::testing;

namespace {
class AddAccountSupport : public ControllerFixture {
protected:
    void disk(std::int64_t templateBytes, std::int64_t freeBytes) {
        machine->setSection(DiskSection{.homeTemplateBytes = templateBytes});
        auto volume = machine->bootVolume();
        // The capacity is never below the free space, and is at least 1 even when nothing is free.
        volume.capacityBytes = std::max<std::int64_t>(freeBytes, 1);
        volume.freeBytes = freeBytes;
        machine->setBootVolume(volume);
    }
};
} // namespace

TEST_F(AddAccountSupport, SpaceNeededIsTheTemplateAndATenthRoundedUpLessTheFreeSpace) {
    auto& controller = load();
    struct Case {
        std::int64_t templateBytes, freeBytes, missing;
    };
    // A template of 1,000,001 bytes with its tenth is 1,100,001.1, rounded up to 1,100,002, so
    // 1,100,001 free bytes leave 1 missing. A template of 10 needs 11, and 5 free leave 6.
    for (const auto& c : {Case{1'000'001, 1'100'002, 0}, Case{1'000'001, 1'100'001, 1},
                          Case{1'000'001, 0, 1'100'002}, Case{0, 0, 0}, Case{10, 5, 6}}) {
        disk(c.templateBytes, c.freeBytes);
        EXPECT_EQ(controller.additionalSpaceNeededForNewUser(), c.missing)
            << c.templateBytes << " template, " << c.freeBytes << " free";
    }
    // Without a users folder the root volume answers.
    std::filesystem::remove_all(folder.path() / "Users");
    disk(100, 50);
    // The need is 100 and a tenth, 110; less the 50 free, 60 are missing.
    EXPECT_EQ(controller.additionalSpaceNeededForNewUser(), 60);
}

TEST_F(AddAccountSupport, OptionsCarryTheCachedAdministratorOnlyWhenNameAndPasswordAreBothThere) {
    auto& controller = load();
    EXPECT_FALSE(controller.accountOptions().unlockUserName);
    Authentication::unlockUserName = "zoe";
    auto options = controller.accountOptions();
    EXPECT_FALSE(options.unlockUserName);
    EXPECT_FALSE(options.unlockPassword);
    Authentication::unlockPassword = Secret("zoe-pw");
    options = controller.accountOptions();
    EXPECT_EQ(options.unlockUserName, "zoe");
    EXPECT_EQ(options.unlockPassword->reveal(), "zoe-pw");
}

namespace {
class OnlyMeAndTheGuest : public AddAccountSupport {
protected:
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe", 501).guest(true).loggedIn("zoe");
    }
};
} // namespace

TEST_F(OnlyMeAndTheGuest, TheAutoLoginWarningIsForTheFirstFurtherUserOnly) {
    auto& controller = load();
    auto& login = LoginController::shared();
    EXPECT_FALSE(controller.accountOptions().warnAboutAutoLogin) << "automatic login is off";
    login.autoLoginUser = controller.me.get();
    EXPECT_TRUE(controller.accountOptions().warnAboutAutoLogin);
    addToMachine("adam", "Adam", 502);
    controller.addUser(502);
    // Automatic login is still set to zoe, but with adam listed the next user is no longer the
    // first further one.
    EXPECT_FALSE(controller.accountOptions().warnAboutAutoLogin);
}
