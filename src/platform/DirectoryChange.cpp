#include "platform/DirectoryChange.h"

#include <stdexcept>
#include <system_error>

#include "foundation/Log.h"

namespace pane {

namespace fs = std::filesystem;

void DirectoryChange::addUser(const UserData& user) {
    machine_.addUser(user);
    undo_.push_back([this, guid = user.guid] { machine_.removeUser(guid); });
}

void DirectoryChange::updateUser(const UserData& user) {
    auto before = machine_.userByGUID(user.guid);
    if (!before || !machine_.updateUser(user))
        throw std::invalid_argument("no user has the GUID " + user.guid);
    undo_.push_back([this, before = *before] { machine_.updateUser(before); });
}

void DirectoryChange::removeUser(const std::string& guid) {
    auto before = machine_.userByGUID(guid);
    if (!before || !machine_.removeUser(guid))
        throw std::invalid_argument("no user has the GUID " + guid);
    undo_.push_back([this, before = *before] { machine_.addUser(before); });
}

void DirectoryChange::addGroup(const GroupData& group) {
    machine_.addGroup(group);
    undo_.push_back([this, guid = group.guid] { machine_.removeGroup(guid); });
}

void DirectoryChange::updateGroup(const GroupData& group) {
    auto before = machine_.groupByGUID(group.guid);
    if (!before || !machine_.updateGroup(group))
        throw std::invalid_argument("no group has the GUID " + group.guid);
    undo_.push_back([this, before = *before] { machine_.updateGroup(before); });
}

void DirectoryChange::removeGroup(const std::string& guid) {
    auto before = machine_.groupByGUID(guid);
    if (!before || !machine_.removeGroup(guid))
        throw std::invalid_argument("no group has the GUID " + guid);
    undo_.push_back([this, before = *before] { machine_.addGroup(before); });
}

void DirectoryChange::makeFolder(const fs::path& folder) {
    // The outermost folder that is missing now is the one to remove again.
    fs::path outermostMade;
    std::error_code problem;
    for (fs::path at = folder; !at.empty() && !fs::exists(at, problem); at = at.parent_path()) {
        outermostMade = at;
        if (at == at.parent_path())
            break;
    }
    fs::create_directories(folder, problem);
    if (problem)
        throw std::runtime_error("cannot make the folder " + folder.string() + ": " + problem.message());
    if (!fs::is_directory(folder, problem))
        throw std::runtime_error("cannot make the folder " + folder.string() + ": a file is in the way");
    if (!outermostMade.empty())
        undo_.push_back([outermostMade] {
            std::error_code ignored;
            fs::remove_all(outermostMade, ignored);
        });
}

void DirectoryChange::undo() noexcept {
    while (!undo_.empty()) {
        try {
            undo_.back()();
        } catch (const std::exception& failure) {
            logError(std::string("Could not take back a directory change: ") + failure.what());
        } catch (...) {
            logError("Could not take back a directory change.");
        }
        undo_.pop_back();
    }
}

} // namespace pane
