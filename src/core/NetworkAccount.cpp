/*
 * Hashes a network account over the four fields its equality compares, so equal accounts hash
 * alike.
 */
#include "core/NetworkAccount.h"

namespace pane {

namespace {
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t NetworkAccount::hashValue() const {
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>{}(id));
    combine(seed, std::hash<std::string>{}(name));
    // The leading 1 or 0 sets an empty posixName apart from an absent one.
    if (posixName) {
        combine(seed, 1);
        combine(seed, std::hash<std::string>{}(*posixName));
    } else {
        combine(seed, 0);
    }
    combine(seed, static_cast<std::size_t>(type));
    return seed;
}

} // namespace pane
