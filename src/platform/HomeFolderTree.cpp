/*
 * Resolves paths inside the machine's root and walks, measures, erases or removes the trees found
 * there. Work starts with locate, which opens the parent folder one component at a time; the other
 * functions then take that open folder plus a name, rather than a full path. Recursion opens each
 * subfolder relative to its parent in the same way, so links are not followed on the way down. The
 * device number passed along keeps the recursion out of other file systems.
 */
#include "platform/HomeFolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/Machine.h"

namespace pane::home_folders::detail {

namespace {
// O_NOFOLLOW covers only the last component of a path, which is why folders below the root are
// opened one name at a time.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an open folder, "." and ".." left out.
std::optional<std::vector<std::string>> namesIn(int folder, int& error) {
    // The stream takes over the descriptor it is given and closedir closes it. The copy leaves the
    // caller's folder open for work on its children.
    const int copy = dup(folder);
    DIR* stream = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!stream) {
        // Saved before close, which may change errno.
        error = errno;
        if (copy >= 0)
            close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(stream);
    return names;
}

// Overwrites the file in place, without truncating it, up to the size seen earlier.
int overwriteWithZeros(int parent, const std::string& name, off_t size) {
    Descriptor file(openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return errno;
    static const std::vector<char> zeros(65536, 0);
    off_t done = 0;
    while (done < size) {
        const auto chunk =
            static_cast<size_t>(std::min<off_t>(size - done, static_cast<off_t>(zeros.size())));
        // A write may be short, so the offset advances by what was really written. A file of
        // 150000 bytes takes pieces of 65536, 65536 and 18928 when none is short.
        const auto written = pwrite(file.get(), zeros.data(), chunk, done);
        if (written < 0)
            return errno;
        done += written;
    }
    // The zeros must reach the disk before the caller unlinks the file.
    return fsync(file.get()) == 0 ? 0 : errno;
}
} // namespace

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        // Without this both objects would close the same descriptor.
        other.fd_ = -1;
    }
    return *this;
}

std::optional<Located> locate(const Machine& machine, const std::string& path, int& error) {
    namespace fs = std::filesystem;
    // Set in advance for the returns below that reject the path itself; system failures replace
    // it.
    error = EINVAL;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path normal = fs::path(path).lexically_normal();
    // "/Users//ana" changes when normalized, and "/Users/ana/" and "/" have no last name, so all
    // three are rejected.
    if (normal.string() != path || !normal.has_filename() || normal.filename() == "..")
        return std::nullopt;
    Descriptor folder(open(machine.rootFolder().c_str(), folderFlags));
    if (!folder) {
        error = errno;
        return std::nullopt;
    }
    struct stat rootStatus {};
    if (fstat(folder.get(), &rootStatus) != 0) {
        error = errno;
        return std::nullopt;
    }
    // For "/Users/ana" this opens "Users" below the root and leaves "ana" as the leaf. For
    // "/Users" the loop doesn't run and the root itself is the parent.
    const auto parentPath = normal.parent_path().relative_path();
    for (const auto& part : parentPath) {
        if (part == "..")
            return std::nullopt;
        Descriptor next(openat(folder.get(), part.c_str(), folderFlags));
        if (!next) {
            error = errno;
            return std::nullopt;
        }
        folder = std::move(next);
    }
    error = 0;
    return Located{std::move(folder), normal.filename().string(), rootStatus.st_dev};
}

int walk(int parent, const std::string& name, const std::string& relative, dev_t device, const Visit& visit) {
    struct stat status {};
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (const int stop = visit(parent, name, relative, status))
        return stop;
    // A mount point has been visited by now but isn't entered, so an archive holds it as an empty
    // folder.
    if (!S_ISDIR(status.st_mode) || status.st_dev != device)
        return 0;
    Descriptor folder(openat(parent, name.c_str(), folderFlags));
    if (!folder)
        return errno;
    int error = 0;
    // The names are read in full first, so no directory stream stays open during the recursion.
    const auto names = namesIn(folder.get(), error);
    if (!names)
        return error;
    for (const auto& child : *names) {
        if (const int stop = walk(folder.get(), child, relative + "/" + child, device, visit))
            return stop;
    }
    return 0;
}

int removeTree(int parent, const std::string& name, dev_t device, bool erase) {
    struct stat status {};
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(status.st_mode)) {
        // A mount inside the home is another volume's business.
        if (status.st_dev != device)
            return EXDEV;
        Descriptor folder(openat(parent, name.c_str(), folderFlags));
        if (!folder)
            return errno;
        int first = 0;
        const auto names = namesIn(folder.get(), first);
        // An unreadable folder has no names to go through but is still tried below, which succeeds
        // if it is empty. The error in first is reported either way.
        for (const auto& child : names.value_or(std::vector<std::string>{})) {
            const int error = removeTree(folder.get(), child, device, erase);
            if (first == 0)
                first = error;
        }
        // A child left behind makes this fail as well; the child's error is kept because it came
        // first and tells the cause.
        if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && first == 0)
            first = errno;
        return first;
    }
    // A file with other links keeps its data for them: only this name goes.
    if (erase && S_ISREG(status.st_mode) && status.st_nlink == 1) {
        if (const int error = overwriteWithZeros(parent, name, status.st_size))
            return error;
    }
    return unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
}

std::int64_t treeSize(int parent, const std::string& name, dev_t device) {
    std::int64_t total = 0;
    walk(parent, name, name, device,
         [&](int, const std::string&, const std::string&, const struct stat& status) {
             // Folders' own sizes are left out, and a file with two names in the tree is counted
             // twice.
             if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
                 total += status.st_size;
             return 0;
         });
    return total;
}

} // namespace pane::home_folders::detail
