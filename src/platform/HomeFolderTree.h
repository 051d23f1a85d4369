#pragma once
// Walking a folder of the simulated disk without following links: the pieces
// the home-folder operations are made of. Internal to the platform.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pane {
class Machine;
}

namespace pane::home_folders::detail {

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// A path's last name and its parent folder, opened without following a link on
// the way; `device` is the root's file system.
struct Located {
    Descriptor parent;
    std::string leaf;
    dev_t device = 0;
};

// Finds a normalized absolute path inside the machine's root; none with an
// errno value in `error` (EINVAL for a path that is not normalized or is the
// root itself, ENOTDIR or ELOOP for a link on the way).
std::optional<Located> locate(const Machine& machine, const std::string& path, int& error);

// Removes `name` in `parent` and everything below it, staying on `device`. With
// `erase`, single-link regular files are overwritten with zeros and flushed
// first. 0 or the first errno value met (the walk goes on past it).
int removeTree(int parent, const std::string& name, dev_t device, bool erase);

// Each entry below `name` (itself first), depth first, links not followed;
// `relative` is the path from `name`'s parent. A non-zero answer of `visit`
// stops the walk and is returned.
using Visit = std::function<int(int parent, const std::string& name, const std::string& relative,
                                const struct stat& status)>;
int walk(int parent, const std::string& name, const std::string& relative, dev_t device, const Visit& visit);

// Archives `name` (as the folder `name`) into `target` as a gzip pax archive
// called `archiveName`: written under a temporary name, flushed, then renamed,
// so a failure leaves no archive. 0 or an errno value (EIO for the archiver's own).
int archiveTree(int parent, const std::string& name, dev_t device, int target,
                const std::string& archiveName);

// The bytes of the entries below `name`, on `device`.
std::int64_t treeSize(int parent, const std::string& name, dev_t device);

} // namespace pane::home_folders::detail
