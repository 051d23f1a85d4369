#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

namespace pane::atomic_file {

namespace fs = std::filesystem;

namespace {

std::function<void(const fs::path&)>& hook() {
    static std::function<void(const fs::path&)> installed;
    return installed;
}

[[noreturn]] void cannotSave(const fs::path& file, const std::string& problem) {
    throw std::runtime_error(fmt::format("{}: {}", file.string(), problem));
}

// A temporary file beside `file`, open for writing: ".<name>.XXXXXX".
int makeTemporary(const fs::path& file, fs::path& temporary) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // Built piece by piece: GCC 12 at -O3 warns falsely on "." + string.
    std::string hidden = ".";
    hidden += file.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        cannotSave(file, std::strerror(errno));
    temporary = pattern;
    return descriptor;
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

} // namespace

void write(const fs::path& file, std::string_view text) {
    fs::path temporary;
    const int descriptor = makeTemporary(file, temporary);
    auto problem = writeAll(descriptor, text, temporary);
    if (::close(descriptor) != 0 && !problem)
        problem = std::strerror(errno);
    if (!problem) {
        std::error_code error;
        fs::rename(temporary, file, error);
        if (!error)
            return;
        problem = error.message();
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    cannotSave(file, *problem);
}

void setHookForTesting(std::function<void(const fs::path&)> installed) {
    hook() = std::move(installed);
}

} // namespace pane::atomic_file
