#pragma once
// System control values by name (kept in the machine's "volumes" section) and
// the kernel-extension manager's bundles, whose resources hold media icons.

#include <cstdint>
#include <optional>
#include <string>

namespace pane {

namespace system_control {
// An 8-byte value; none when the name is unknown.
std::optional<std::int64_t> readInt64(const std::string& name);
} // namespace system_control

namespace kernel_extensions {
// The folder of the bundle with the identifier, a path of the simulated disk.
std::optional<std::string> bundlePath(const std::string& identifier);
// A resource of a bundle: "Contents/Resources/<name>" inside it, when it exists
// inside the machine's root folder.
std::optional<std::string> resourcePath(const std::string& bundle, const std::string& name);
// The platform's generic question-mark icon file.
inline constexpr const char* genericQuestionMarkIconPath = "/System/Library/Icons/GenericQuestionMark.png";
} // namespace kernel_extensions

} // namespace pane
