#pragma once
// Helpers shared by the test programs: the fresh process state every fixture
// starts from, temporary folders and a small builder for simulated machines.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace pane::testing {

// Puts the process back to how a program starts: every shared controller
// dropped, every shared table and service state made anew, no cached
// credentials. Fixtures call it when they set up and when they tear down.
void resetProcessStateForTesting();

// A fresh folder under the system's temporary folder, removed when dropped.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Builds machines in a few lines: users, groups, the logged-in user.
class MachineBuilder {
public:
    explicit MachineBuilder(std::filesystem::path rootFolder);

    // A standard user with a home folder under /Users and the password
    // "<name>-pw" (cheap to hash in tests, never a real one).
    MachineBuilder& user(const std::string& name, const std::string& fullName, std::int64_t uid);
    MachineBuilder& admin(const std::string& name, const std::string& fullName, std::int64_t uid);
    MachineBuilder& guest(bool enabled = false);
    // Changes the last added user.
    MachineBuilder& with(const std::function<void(UserData&)>& change);
    MachineBuilder& group(const std::string& name, const std::string& realName, std::int64_t gid,
                          std::vector<std::string> members = {});
    MachineBuilder& loggedIn(const std::string& name);
    std::unique_ptr<Machine> build();

    static std::string passwordFor(const std::string& name) { return name + "-pw"; }

private:
    std::filesystem::path root_;
    std::vector<UserData> users_;
    std::vector<GroupData> groups_;
    std::vector<std::string> admins_;
    std::string loginName_;
};

} // namespace pane::testing
