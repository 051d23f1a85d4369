/*
 * Formats a byte count by dividing by 1000 until the rounded value fits its unit, then trims
 * trailing zeros; the sign is set aside first and put back at the end.
 */
#include "foundation/ByteCount.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace pane {

std::string formatByteCount(std::int64_t bytes) {
    if (bytes == 0)
        return "Zero KB";
    const bool negative = bytes < 0;
    // Converted before the sign is dropped, since the smallest 64-bit value has no positive
    // counterpart.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000)
        return fmt::format("{}{} {}", sign, static_cast<long long>(magnitude),
                           magnitude == 1 ? "byte" : "bytes");

    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    // Kilobytes show whole numbers, megabytes one decimal, larger units two.
    static constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
    double value = magnitude / 1000;
    std::size_t unit = 0;
    while (unit + 1 < units.size()) {
        const double scale = std::pow(10.0, decimals[unit]);
        // Tests the value as it will be rounded: 999600 bytes are 999.6 KB, which would print as
        // "1000 KB", so they become "1 MB".
        if (std::round(value * scale) / scale < 1000)
            break;
        value /= 1000;
        ++unit;
    }
    std::string text = fmt::format("{:.{}f}", value, decimals[unit]);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return fmt::format("{}{} {}", sign, text, units[unit]);
}

} // namespace pane
