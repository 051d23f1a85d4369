/*
 * Applies user, group and folder changes one step at a time and keeps a reversal for each step
 * that took effect. The record methods look up the present record first, then give apply() the
 * change, a test of whether it was stored, and its reversal. undo() runs the reversals from the
 * back, so that each meets the state its own step left. They reach the machine through this
 * object, so the machine must outlive it.
 */
#include "platform/DirectoryChange.h"

#include <stdexcept>
#include <system_error>

#include "foundation/Log.h"

namespace pane {

namespace fs = std::filesystem;

void DirectoryChange::apply(const std::function<void()>& step, const std::function<bool()>& stored,
                            std::function<void()> undo) {
    try {
        step();
    } catch (...) {
        // A change listener may throw after the machine stored the change.
        if (stored())
            undo_.push_back(std::move(undo));
        // Rethrown whether or not the change was stored; the caller decides when to call undo().
        throw;
    }
    undo_.push_back(std::move(undo));
}

void DirectoryChange::addUser(const UserData& user) {
    const bool taken = machine_.userByGUID(user.guid).has_value();
    // Without `taken`, a refused add of a GUID already in use would look stored, and undo would
    // remove the user who was there before.
    apply([&] { machine_.addUser(user); }, [&] { return !taken && machine_.userByGUID(user.guid); },
          [this, guid = user.guid] { machine_.removeUser(guid); });
}

void DirectoryChange::updateUser(const UserData& user) {
    auto before = machine_.userByGUID(user.guid);
    if (!before)
        throw std::invalid_argument("no user has the GUID " + user.guid);
    // The test compares the whole record, and undo writes the whole old copy back, not single
    // fields.
    apply(
        [&] {
            if (!machine_.updateUser(user))
                throw std::invalid_argument("no user has the GUID " + user.guid);
        },
        [&] { return machine_.userByGUID(user.guid) == user; },
        [this, before = *before] { machine_.updateUser(before); });
}

void DirectoryChange::removeUser(const std::string& guid) {
    // Copied before the removal, because undo adds the user again from this copy.
    auto before = machine_.userByGUID(guid);
    if (!before)
        throw std::invalid_argument("no user has the GUID " + guid);
    apply(
        [&] {
            if (!machine_.removeUser(guid))
                throw std::invalid_argument("no user has the GUID " + guid);
        },
        [&] { return !machine_.userByGUID(guid); }, [this, before = *before] { machine_.addUser(before); });
}

void DirectoryChange::addGroup(const GroupData& group) {
    const bool taken = machine_.groupByGUID(group.guid).has_value();
    apply([&] { machine_.addGroup(group); }, [&] { return !taken && machine_.groupByGUID(group.guid); },
          [this, guid = group.guid] { machine_.removeGroup(guid); });
}

void DirectoryChange::updateGroup(const GroupData& group) {
    auto before = machine_.groupByGUID(group.guid);
    if (!before)
        throw std::invalid_argument("no group has the GUID " + group.guid);
    apply(
        [&] {
            if (!machine_.updateGroup(group))
                throw std::invalid_argument("no group has the GUID " + group.guid);
        },
        [&] { return machine_.groupByGUID(group.guid) == group; },
        [this, before = *before] { machine_.updateGroup(before); });
}

void DirectoryChange::removeGroup(const std::string& guid) {
    auto before = machine_.groupByGUID(guid);
    if (!before)
        throw std::invalid_argument("no group has the GUID " + guid);
    apply(
        [&] {
            if (!machine_.removeGroup(guid))
                throw std::invalid_argument("no group has the GUID " + guid);
        },
        [&] { return !machine_.groupByGUID(guid); }, [this, before = *before] { machine_.addGroup(before); });
}

void DirectoryChange::makeFolder(const fs::path& folder) {
    // The outermost folder that is missing now is the one to remove again.
    fs::path outermostMade;
    std::error_code problem;
    // With /a present and /a/b/c wanted, the walk passes c and b and stops at /a, leaving /a/b as
    // the folder to remove. A root is its own parent, so without the break a missing root would
    // loop forever.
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
    // A folder that was already there leaves no undo entry, so it is not deleted.
    if (!outermostMade.empty())
        undo_.push_back([outermostMade] {
            std::error_code ignored;
            // Takes everything inside along, including what was put there after the step.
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
        // Popped whether the reversal worked or threw, so a failing one is not retried and the
        // older ones still run.
        undo_.pop_back();
    }
}

} // namespace pane
