/*
 * Checks who may set the automatic login user and what is left on disk afterwards. The fixture
 * builds a machine in a temporary folder and installs it process-wide, and the login preferences
 * then act on whichever machine is installed. Storing a user succeeds after holdAdministrator has
 * put zoe's authorization in the shared configuration. The setters return an empty value on
 * success and an error otherwise, so ASSERT_FALSE around a call means that it worked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/LoginPreferences.h"
#include "platform/Preferences.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, which matters for the obscured password and the key. A file
// that cannot be opened reads as an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoginPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane::testing::resetProcessStateForTesting();
        machine = MachineBuilder(folder.path()).admin("zoe", "Zoe", 501).user("adam", "Adam", 502).build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        pane::testing::resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    void holdAdministrator() {
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
    }
    std::shared_ptr<LoginPreferences> prefs() { return LoginPreferences::sharedLoginPrefs(); }
    // resolve gives no path for one outside the machine's root, so this is for the fixed paths of
    // LoginPreferences.
    fs::path onDisk(const char* path) { return *machine->resolve(path); }

    // Declared before the machine, so the folder is made first and removed last.
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(LoginPreferencesTest, WritesNothingWithoutTheAdministratorsAuthorization) {
    const auto refused = prefs()->setAutomaticLoginUser("adam", Secret("adam-pw"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, authorization_status::denied);
    EXPECT_EQ(prefs()->automaticLoginUser(), std::nullopt);
    EXPECT_FALSE(fs::exists(onDisk(LoginPreferences::passwordFile)));
    // A refused attempt is journalled too, marked as not succeeded.
    EXPECT_FALSE(machine->journal().last()->succeeded());
}

TEST_F(LoginPreferencesTest, KeepsThePasswordObscuredOwnerOnlyWithAKeyOfThisMachine) {
    holdAdministrator();
    ASSERT_FALSE(prefs()->setAutomaticLoginUser("adam", Secret("adam-pw")));
    EXPECT_EQ(prefs()->automaticLoginUser(), "adam");
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    for (const char* file : {LoginPreferences::passwordFile, LoginPreferences::keyFile}) {
        ASSERT_TRUE(fs::exists(onDisk(file))) << file;
        // The mask leaves the permission bits alone, so both files must be exactly 0600.
        EXPECT_EQ(fs::status(onDisk(file)).permissions() & fs::perms::all, ownerOnly) << file;
    }
    const auto stored = readAll(onDisk(LoginPreferences::passwordFile));
    EXPECT_EQ(stored.find("adam-pw"), std::string::npos);
    // The password has seven bytes, so a bare copy of it would fail here.
    EXPECT_EQ(stored.size() % 12, 0u);
    EXPECT_EQ(prefs()->storedPassword()->reveal(), "adam-pw");
    // Neither the password nor the key may leak into the machine's own document.
    EXPECT_EQ(machine->toJson().dump().find("adam-pw"), std::string::npos);
    EXPECT_EQ(machine->toJson().dump().find(readAll(onDisk(LoginPreferences::keyFile))), std::string::npos);

    // Another machine obscures the same password differently.
    TemporaryFolder otherFolder;
    std::shared_ptr<Machine> other = MachineBuilder(otherFolder.path()).admin("zoe", "Zoe", 501).build();
    // From here prefs() writes to the other machine. The authorization held above still counts,
    // and the first file's bytes were already read into stored.
    AccountAdministration::setMachine(other);
    ASSERT_FALSE(prefs()->setAutomaticLoginUser("zoe", Secret("adam-pw")));
    EXPECT_NE(readAll(*other->resolve(LoginPreferences::passwordFile)), stored);
}

TEST_F(LoginPreferencesTest, OffAndAUserWithoutPasswordRemoveTheFile) {
    holdAdministrator();
    // Store a password first, so that there is a file whose removal can be seen.
    ASSERT_FALSE(prefs()->setAutomaticLoginUser("adam", Secret("adam-pw")));
    ASSERT_FALSE(prefs()->setAutomaticLoginUser("Guest", std::nullopt));
    EXPECT_EQ(prefs()->automaticLoginUser(), "Guest");
    EXPECT_FALSE(fs::exists(onDisk(LoginPreferences::passwordFile)));

    ASSERT_FALSE(prefs()->setAutomaticLoginUser("adam", Secret("adam-pw")));
    // Without a user, both the name and the password file must go.
    ASSERT_FALSE(prefs()->setAutoLoginUser(std::nullopt, std::nullopt));
    EXPECT_EQ(prefs()->automaticLoginUser(), std::nullopt);
    EXPECT_FALSE(fs::exists(onDisk(LoginPreferences::passwordFile)));
    EXPECT_EQ(machine->journal().last()->operation, "setAutoLoginUser");
}

} // namespace
