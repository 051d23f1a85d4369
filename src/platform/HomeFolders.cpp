/*
 * Measures, moves, archives and deletes home folders on the current machine's disk. Paths are
 * resolved through locate to an open parent folder and a leaf name, and the work is done relative
 * to that folder. Writes first have the authorization accepted and end with a journal entry. The
 * disposals share startDisposal, which checks on the caller's thread and hands the work to a
 * global queue, or to the held list while tests are holding. That list and its flag are shared
 * state under heldMutex.
 */
#include "platform/HomeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/HomeFolderTree.h"
#include "platform/Machine.h"

namespace pane::home_folders {

namespace {
using detail::Descriptor;
using detail::Located;

constexpr const char* deletedUsersFolder = "/Users/Deleted Users";
constexpr int maximumArchiveNumber = 10000;

// The folders disposal never touches, whatever a record says.
bool isProtected(const std::string& path) {
    // Compares exact text; other spellings such as "/Users/" are turned away later by locate.
    return path == "/" || path == "/Users" || path == deletedUsersFolder;
}

std::optional<Located> locate(const std::string& path, int& error) {
    const auto machine = AccountAdministration::machine();
    if (!machine) {
        error = ENOENT;
        return std::nullopt;
    }
    return detail::locate(*machine, path, error);
}

// Describes the leaf itself, so a link is reported as a link and not as what it points to.
std::optional<struct stat> statusOf(const Located& located) {
    struct stat status {};
    if (fstatat(located.parent.get(), located.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

// The administrator the authorization names, journalled as `operation` when refused.
std::optional<std::string> accepted(const Authorization& authorization, const std::string& operation,
                                    const std::string& target) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto who = DirectoryAdministration(machine).administrator(authorization);
    if (!who) {
        // The name is left empty because no administrator was accepted.
        machine->journal().append({"", operation, target, who.error()});
        return std::nullopt;
    }
    return *who;
}

void journal(const std::string& who, const std::string& operation, const std::string& target,
             std::int64_t code) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    std::optional<PlatformError> error;
    // A code of 0 is journalled without an error, which marks success.
    if (code != 0)
        error =
            PlatformError{static_cast<int>(code), std::string("The home folder operation failed (errno ") +
                                                      std::to_string(code) + ")."};
    machine->journal().append({who, operation, target, error});
}

// Held operations for tests.
struct Held {
    // work does the disposal and returns its code; finish journals that code and calls the
    // completion. Keeping them apart lets a test supply a code without the work being done.
    std::function<std::int64_t()> work;
    std::function<void(std::int64_t)> finish;
};
std::mutex heldMutex;
bool holding = false;
std::deque<Held> held;

// Queues the work, or sets it aside while holding. The lock is released before anything is
// scheduled.
void start(std::function<std::int64_t()> work, std::function<void(std::int64_t)> finish) {
    {
        std::lock_guard lock(heldMutex);
        if (holding) {
            held.push_back({std::move(work), std::move(finish)});
            return;
        }
    }
    Scheduler::global().async([work = std::move(work), finish = std::move(finish)] { finish(work()); });
}

// A disposal of a home folder: checked, journalled, run on a global queue.
bool startDisposal(const Authorization& authorization, const std::string& operation, const std::string& home,
                   std::function<int(Located&, const struct stat&)> dispose, Completion completion) {
    // Refused before the authorization is looked at, and without a journal entry.
    if (isProtected(home))
        return false;
    // A refusal has already been journalled by accepted, so nothing is added here. On every return
    // of false the completion is dropped without being called.
    const auto who = accepted(authorization, operation, home);
    if (!who)
        return false;
    int error = 0;
    auto located = locate(home, error);
    const auto status = located ? statusOf(*located) : std::nullopt;
    if (!status || !S_ISDIR(status->st_mode)) {
        // After a successful locate the error is 0, so ENOTDIR is given in its place.
        journal(*who, operation, home, located ? ENOTDIR : error);
        return false;
    }
    // The queued work is stored in a std::function, which needs a copyable callable. Located can
    // only be moved, as it owns a descriptor, so it is shared instead. This also keeps the parent
    // folder open until the work is done.
    auto shared = std::make_shared<Located>(std::move(*located));
    auto finish = [who = *who, operation, home, completion = std::move(completion)](std::int64_t code) {
        // Journalled before the completion runs, so the completion already finds the entry.
        journal(who, operation, home, code);
        if (completion)
            completion(code);
    };
    // The status taken during the check goes along, and its device is the file system the disposal
    // stays on.
    start([shared, status = *status,
           dispose = std::move(dispose)]() -> std::int64_t { return dispose(*shared, status); },
          std::move(finish));
    return true;
}

// "/Users/Deleted Users", made when missing; a link there is refused.
std::optional<Descriptor> deletedUsers(int& error) {
    auto located = locate(deletedUsersFolder, error);
    if (!located)
        return std::nullopt;
    // An existing entry is fine at this point; the open below then fails if it is a link or not a
    // folder.
    if (mkdirat(located->parent.get(), located->leaf.c_str(), 0755) != 0 && errno != EEXIST) {
        error = errno;
        return std::nullopt;
    }
    Descriptor folder(openat(located->parent.get(), located->leaf.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        error = errno;
        return std::nullopt;
    }
    return folder;
}

// Tries "ana.tar.gz", "ana 1.tar.gz" and so on up to "ana 9999.tar.gz".
std::optional<std::string> freeArchiveName(int folder, const std::string& shortName) {
    for (int n = 0; n < maximumArchiveNumber; ++n) {
        const std::string name = shortName + (n == 0 ? std::string() : " " + std::to_string(n)) + ".tar.gz";
        struct stat status {};
        // Only ENOENT proves a name free; any other failure counts as taken.
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
    }
    return std::nullopt;
}

// The removal starts only after the archive is complete under its final name, so a failure before
// that leaves the home untouched.
int archiveThenRemove(Located& home, const struct stat& status, const std::string& shortName) {
    int error = 0;
    const auto folder = deletedUsers(error);
    if (!folder)
        return error;
    const auto name = freeArchiveName(folder->get(), shortName);
    if (!name)
        return EEXIST;
    // If someone takes the chosen name in the meantime, the rename inside fails with EEXIST and
    // the home stays.
    if (const int failed =
            detail::archiveTree(home.parent.get(), home.leaf, status.st_dev, folder->get(), *name))
        return failed;
    return detail::removeTree(home.parent.get(), home.leaf, status.st_dev, false);
}
} // namespace

// The size of a link or a file at the path itself is 0, since only a folder is measured.
std::int64_t folderSize(const std::string& path) {
    int error = 0;
    const auto located = locate(path, error);
    const auto status = located ? statusOf(*located) : std::nullopt;
    if (!status || !S_ISDIR(status->st_mode))
        return 0;
    return detail::treeSize(located->parent.get(), located->leaf, status->st_dev);
}

bool isFolder(const std::string& path) {
    int error = 0;
    const auto located = locate(path, error);
    const auto status = located ? statusOf(*located) : std::nullopt;
    return status && S_ISDIR(status->st_mode);
}

bool exists(const std::string& path) {
    int error = 0;
    const auto located = locate(path, error);
    // A path that locate rejects, for example one through a link, counts as not existing.
    return located && statusOf(*located).has_value();
}

// EPERM stands for a refused authorization or no machine; the finer reason goes to the journal
// when there is one.
std::int64_t removeFile(const Authorization& authorization, const std::string& path) {
    const auto who = accepted(authorization, "removeFile", path);
    if (!who)
        return EPERM;
    int error = 0;
    const auto located = locate(path, error);
    const auto status = located ? statusOf(*located) : std::nullopt;
    // Holds the reason when locate failed and 0 when it succeeded, so a successful unlink leaves
    // it at 0.
    std::int64_t code = error;
    if (located && !status)
        code = ENOENT;
    else if (status && S_ISDIR(status->st_mode))
        code = EISDIR;
    else if (status && unlinkat(located->parent.get(), located->leaf.c_str(), 0) != 0)
        code = errno;
    journal(*who, "removeFile", path, code);
    return code;
}

std::int64_t movePath(const Authorization& authorization, const std::string& from, const std::string& to) {
    const auto target = from + " -> " + to;
    // Only the source is checked against the protected folders; this refusal isn't journalled.
    if (isProtected(from))
        return EPERM;
    const auto who = accepted(authorization, "movePath", target);
    if (!who)
        return EPERM;
    int error = 0;
    const auto source = locate(from, error);
    // The destination is looked up only once the source's parent is open, so the error belongs to
    // the first path that failed.
    const auto destination = source ? locate(to, error) : std::nullopt;
    std::int64_t code = error;
    // One rename that fails with EEXIST when the target exists, so no separate check is needed
    // that another process could overtake. A missing source also shows up here.
    if (destination && renameat2(source->parent.get(), source->leaf.c_str(), destination->parent.get(),
                                 destination->leaf.c_str(), RENAME_NOREPLACE) != 0)
        code = errno;
    journal(*who, "movePath", target, code);
    return code;
}

bool removeFolder(const Authorization& authorization, const std::string& home, Completion completion) {
    return startDisposal(
        authorization, "removeHomeFolder", home,
        [](Located& located, const struct stat& status) {
            return detail::removeTree(located.parent.get(), located.leaf, status.st_dev, false);
        },
        std::move(completion));
}

// Differs from removeFolder only in the journalled name and the erase flag; the options are
// ignored.
bool eraseFolder(const Authorization& authorization, const std::string& home, int /*options*/,
                 Completion completion) {
    return startDisposal(
        authorization, "eraseHomeFolder", home,
        [](Located& located, const struct stat& status) {
            return detail::removeTree(located.parent.get(), located.leaf, status.st_dev, true);
        },
        std::move(completion));
}

bool archiveAndRemove(const Authorization& authorization, const std::string& home,
                      const std::string& shortName, Completion completion) {
    // The short name becomes a file name: a slash would lead into another folder, and a leading
    // dot would hide the archive. Such names are refused without a journal entry.
    if (shortName.empty() || shortName.find('/') != std::string::npos || shortName[0] == '.')
        return false;
    return startDisposal(
        authorization, "archiveHomeFolder", home,
        [shortName](Located& located, const struct stat& status) {
            return archiveThenRemove(located, status, shortName);
        },
        std::move(completion));
}

// Ending the hold affects later operations only; those already held wait for their own release.
void holdCompletionsForTesting(bool hold) {
    std::lock_guard lock(heldMutex);
    holding = hold;
}

std::size_t heldCompletionCountForTesting() {
    std::lock_guard lock(heldMutex);
    return held.size();
}

bool releaseHeldCompletionForTesting(std::optional<std::int64_t> code) {
    Held next;
    {
        std::lock_guard lock(heldMutex);
        if (held.empty())
            return false;
        // Taken out under the lock, so two releases can't get the same operation, and run outside
        // it.
        next = std::move(held.front());
        held.pop_front();
    }
    // With a picked code the work is skipped and the folder stays as it was, but finish still
    // journals the code and calls the completion.
    Scheduler::global().async([next = std::move(next), code] { next.finish(code ? *code : next.work()); });
    return true;
}

} // namespace pane::home_folders
