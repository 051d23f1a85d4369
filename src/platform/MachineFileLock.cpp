#include "platform/MachineFileLock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

namespace pane {

namespace fs = std::filesystem;

namespace {

std::string holderOf(int descriptor) {
    char text[32] = {};
    const auto got = pread(descriptor, text, sizeof text - 1, 0);
    std::string pid(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.pop_back();
    return pid.empty() ? "unknown" : pid;
}

void writePid(int descriptor) {
    const std::string pid = fmt::format("{}\n", getpid());
    if (ftruncate(descriptor, 0) == 0 && pwrite(descriptor, pid.data(), pid.size(), 0) < 0) {
        // The pid is only for the message a second program prints; the lock holds without it.
    }
}

} // namespace

Result<MachineFileLock> MachineFileLock::acquire(const fs::path& machineFile) {
    std::error_code ignored;
    fs::path target = fs::weakly_canonical(machineFile, ignored);
    if (target.empty())
        target = machineFile;
    fs::path lockFile = target;
    lockFile += ".lock";
    // O_NOFOLLOW: a link planted at the lock's name is refused, not written through.
    const int descriptor = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        const int code = errno;
        return PlatformError{code, fmt::format("{}: cannot open its lock {}: {}", machineFile.string(),
                                               lockFile.string(), std::strerror(code))};
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        std::string message = code == EWOULDBLOCK
                                  ? fmt::format("{} is in use by another accounts-pane (pid {})",
                                                machineFile.string(), holderOf(descriptor))
                                  : fmt::format("{}: cannot lock {}: {}", machineFile.string(),
                                                lockFile.string(), std::strerror(code));
        close(descriptor);
        return PlatformError{code, std::move(message)};
    }
    writePid(descriptor);
    return MachineFileLock(descriptor, std::move(lockFile));
}

MachineFileLock::MachineFileLock(MachineFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), file_(std::move(other.file_)) {}

MachineFileLock& MachineFileLock::operator=(MachineFileLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        file_ = std::move(other.file_);
    }
    return *this;
}

MachineFileLock::~MachineFileLock() {
    // The lock file stays: removing it would let a third program lock a fresh
    // file while a second still waits on the old one.
    if (descriptor_ >= 0)
        close(descriptor_);
}

} // namespace pane
