#pragma once
// One program per machine file: an advisory lock on a file beside it
// ("NAME.lock"), held for as long as the lock object lives. Two programs on one
// file would overwrite each other's changes.

#include <filesystem>

#include "platform/Result.h"

namespace pane {

class MachineFileLock {
public:
    // Takes the lock of `machineFile` (through any symbolic link, so two paths to
    // one file share a lock); refused with the holder's pid when it is taken.
    static Result<MachineFileLock> acquire(const std::filesystem::path& machineFile);

    MachineFileLock(MachineFileLock&& other) noexcept;
    MachineFileLock& operator=(MachineFileLock&& other) noexcept;
    MachineFileLock(const MachineFileLock&) = delete;
    MachineFileLock& operator=(const MachineFileLock&) = delete;
    ~MachineFileLock();

    const std::filesystem::path& file() const { return file_; }

private:
    MachineFileLock(int descriptor, std::filesystem::path file)
        : descriptor_(descriptor), file_(std::move(file)) {}

    int descriptor_ = -1;
    std::filesystem::path file_;
};

} // namespace pane
