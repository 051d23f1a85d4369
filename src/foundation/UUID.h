#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pane {

class UUID {
public:
    UUID() = default;
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // Accepts the 8-4-4-4-12 hexadecimal form in either case.
    static std::optional<UUID> parse(std::string_view text);
    // A random (version 4) UUID.
    static UUID random();

    // Upper-case 8-4-4-4-12 form, as the directory writes GUIDs.
    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace pane
