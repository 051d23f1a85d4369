#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace pane::atomic_file {

namespace fs = std::filesystem;

namespace {

constexpr int mostLinks = 40;           // as the kernel's own limit on a chain of links
constexpr std::size_t uniqueLength = 6; // mkstemp's "XXXXXX"

std::function<void(const fs::path&)>& hook() {
    static std::function<void(const fs::path&)> installed;
    return installed;
}

[[noreturn]] void cannotSave(const fs::path& file, const std::string& problem) {
    throw std::runtime_error(fmt::format("{}: {}", file.string(), problem));
}

// The file that `file` names at the end of its chain of links (itself when it is
// none); nothing when the chain is too long or cannot be read.
std::optional<fs::path> followLinks(const fs::path& file) {
    fs::path target = file;
    for (int links = 0; links < mostLinks; ++links) {
        std::error_code error;
        const auto status = fs::symlink_status(target, error);
        if (status.type() == fs::file_type::not_found)
            return target;
        if (error)
            return std::nullopt;
        if (!fs::is_symlink(status))
            return target;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            return std::nullopt;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return std::nullopt;
}

fs::path resolved(const fs::path& file) {
    const auto target = followLinks(file);
    if (!target)
        cannotSave(file, "its symbolic link cannot be followed");
    return *target;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// ".<name>." and a unique part: the name a write gives its temporary.
std::string temporaryPrefix(const fs::path& file) {
    // Built piece by piece: GCC 12 at -O3 warns falsely on "." + string.
    std::string hidden = ".";
    hidden += file.filename().string();
    hidden += ".";
    return hidden;
}

// What the file to replace is, when there is one.
std::optional<struct stat> existing(const fs::path& file, const fs::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0)
        return status;
    if (errno != ENOENT)
        cannotSave(file, std::strerror(errno));
    return std::nullopt;
}

// A file with no write permission for anyone was made read-only on purpose: it
// is refused even for root, whom access(2) lets write anything.
void checkWritable(const fs::path& file, const fs::path& target, const struct stat& status) {
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        cannotSave(file, "the file is read-only");
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        cannotSave(file, std::strerror(errno));
}

// A temporary file beside `target`, open for writing.
int makeTemporary(const fs::path& file, const fs::path& target, fs::path& temporary) {
    std::string pattern =
        (folderOf(target) / (temporaryPrefix(target) + std::string(uniqueLength, 'X'))).string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        cannotSave(file, std::strerror(errno));
    temporary = pattern;
    return descriptor;
}

// The replacement keeps the old file's owner (where we may give it) and mode.
std::optional<std::string> takeOver(int descriptor, const struct stat& old) {
    struct stat mine {};
    if (::fstat(descriptor, &mine) != 0)
        return std::strerror(errno);
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away: the replacement stays ours.
    }
    if (::fchmod(descriptor, old.st_mode & 07777) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

// Writes everything and flushes it to the disk; the reason on a failure.
std::optional<std::string> writeAll(int descriptor, std::string_view text, const fs::path& temporary) {
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::strerror(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(descriptor) != 0)
        return std::strerror(errno);
    try {
        if (hook())
            hook()(temporary);
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

bool isUniquePart(std::string_view text) {
    if (text.size() != uniqueLength)
        return false;
    for (const char c : text)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

} // namespace

void write(const fs::path& file, std::string_view text) {
    const fs::path target = resolved(file);
    const auto old = existing(file, target);
    if (old)
        checkWritable(file, target, *old);
    fs::path temporary;
    const int descriptor = makeTemporary(file, target, temporary);
    auto problem = old ? takeOver(descriptor, *old) : std::nullopt;
    if (!problem)
        problem = writeAll(descriptor, text, temporary);
    if (::close(descriptor) != 0 && !problem)
        problem = std::strerror(errno);
    if (!problem) {
        std::error_code error;
        fs::rename(temporary, target, error);
        if (!error)
            return;
        problem = error.message();
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    cannotSave(file, *problem);
}

std::size_t removeStaleTemporaries(const fs::path& file) {
    const auto target = followLinks(file);
    if (!target)
        return 0;
    const std::string prefix = temporaryPrefix(*target);
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entries(folderOf(*target), error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix) || !isUniquePart(std::string_view(name).substr(prefix.size())))
            continue;
        // The entry itself, never what it would name: a link is left alone.
        std::error_code failed;
        if (fs::is_regular_file(entries->symlink_status(failed)) && fs::remove(entries->path(), failed))
            ++removed;
    }
    return removed;
}

void setHookForTesting(std::function<void(const fs::path&)> installed) {
    hook() = std::move(installed);
}

} // namespace pane::atomic_file
