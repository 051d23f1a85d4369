/*
 * Hashes shells and aliases over the same two members their equality compares, so equal rows hash
 * alike; a plain XOR would give 0 for every shell whose id equals its path.
 */
#include "advanced-options/AdvancedRows.h"

namespace pane {

namespace {
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace

std::size_t Shell::hashValue() const {
    return combine(std::hash<std::string>{}(id), std::hash<std::string>{}(path));
}

std::size_t Alias::hashValue() const {
    return combine(std::hash<std::int64_t>{}(id), std::hash<std::string>{}(value.peek()));
}

} // namespace pane
